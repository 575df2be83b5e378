// The study-record manager's course position, character state and completions.
#include <ctime>

#include "app/content/uDataOperate.h"
#include "app/records/uStudyRecordOperate.h"
#include "shared/foundation/uGlobvar.h"

namespace {

// The present local time as "yyyy-MM-dd hh:mm:ss" (24-hour clock).
std::string LocalDateTimeText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r writes into the caller's local struct, not into a buffer shared between calls,
    // so concurrent callers do not overwrite each other's result.
    localtime_r(&now, &local);
    char buf[32];
    // The format gives 19 characters plus the terminator, well inside the 32-byte buffer, so
    // strftime never runs out of room here.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

std::string IntText(int64_t value) { return std::to_string(value); }

// Ids go in as plain decimal text and only the function name is quoted through SqlText; the
// leading space lets the result follow a table name directly. For example, bookId 3 and unitId 7
// give " where BookId = 3 and UnitId = 7 and FunctionName = " followed by the quoted name.
std::string FunctionCondition(int32_t bookId, int32_t unitId, const std::string& functionName) {
    return " where BookId = " + IntText(bookId) + " and UnitId = " + IntText(unitId) + " and FunctionName = " +
           SqlText(functionName);
}

}  // namespace

// ---- course position --------------------------------------------------------------------

void TStudyRecordManager::GetStudyProgress() {
    IsFirstStudy = false;
    auto table = Query(" select * from Progress", "TStudyRecordManager.GetStudyProgress");
    // A failed query and an empty Progress table are treated alike: neither holds a position, so
    // the learner counts as studying for the first time.
    const bool stored = table && table->RowCount() > 0;
    IsFirstStudy = !stored;
    TDataManager& dm = *DataManager;
    // A stored id that the content no longer has falls back to the first entry at that level
    // and below, as a first study would select.
    bool fallback = !stored;
    // Once fallback is set, every later level returns 0 without reading the table. Because
    // fallback starts true when nothing is stored, the table is never dereferenced in that case.
    // For example, a stored grade found at index 2 and a stored publisher id that is gone give
    // grade 2, publisher 0, book 0 and unit 0, whatever book and unit ids were stored.
    auto pick = [&](const char* column, auto lookup) {
        if (fallback) return 0;
        const int at = lookup(static_cast<int32_t>(FieldAsIntegerByName(*table, column)));
        if (at >= 0) return at;
        fallback = true;
        return 0;
    };
    // The levels are set from the top down. The unit lookup reads GetCurrentBook() only after
    // SetBookIndex has run on the line before.
    dm.SetGradeIndex(pick("GradeId", [&](int32_t id) { return dm.IndexOfGrade(id); }));
    dm.SetPublisherIndex(pick("PublisherId", [&](int32_t id) { return dm.IndexOfPublisher(id); }));
    // A missing BookList is handled like an unknown id: it returns -1 and starts the fallback.
    dm.SetBookIndex(pick("BookId", [&](int32_t id) { return dm.BookList ? dm.BookList->IndexOfId(id) : -1; }));
    dm.SetUnitIndex(pick("UnitId", [&](int32_t id) { return dm.GetCurrentBook()->UnitHeadList.IndexOfId(id); }));
}

void TStudyRecordManager::SaveStudyProgress() {
    static const std::string tag = "TStudyRecordManager.SaveStudyProgress";
    TDataManager& dm = *DataManager;
    // Only the book and unit come through Current(); the grade and publisher ids are read from the
    // data manager directly.
    const CurrentIds ids = Current();
    const std::string insert = " insert into Progress (GradeId, PublisherId, BookId, UnitId, DateTime) values (" +
                               IntText(dm.GetCurrentGrade().Id) + ", " + IntText(dm.GetCurrentPublisher().Id) + ", " +
                               IntText(ids.bookId) + ", " + IntText(ids.unitId) + ", " + SqlText(LocalDateTimeText()) + ")";
    // Progress keeps only the latest position. The delete removes every row and the insert adds
    // the single new one.
    ReplaceRows("delete from Progress", insert, tag);
}

// Deletes and inserts in one transaction. When the insert fails the delete is rolled back
// too, so a failed save never leaves the learner without the row it replaced.
void TStudyRecordManager::ReplaceRows(const std::string& deleteSql, const std::string& insertSql,
                                      const std::string& tag) {
    TSQLiteDatabase db(StudyRecordDBFile);
    db.BeginTransaction();
    Exec(db, deleteSql, tag);
    // Only the insert's outcome decides between commit and rollback; the delete's result is not
    // looked at.
    if (Exec(db, insertSql, tag))
        db.Commit();
    else
        db.Rollback();
}

// ---- character state ------------------------------------------------------------------

void TStudyRecordManager::BookIndexChange(TBook& /*book*/) {
    // The character state is reloaded for the new book before the unit check, so it follows the
    // book even when the book has no units.
    GetVirtualCharactersStudyRecord();
    // A book without units: the previous unit's records are no records of this book.
    if (!DataManager->CurrentUnit) {
        WordStudyList->Clear();
        PassageStudyList->Clear();
        QuestionStudyList->Clear();
    }
}

void TStudyRecordManager::GetVirtualCharactersStudyRecord() {
    // The state is created here when it is missing, so this loader also works on its own.
    if (!VirtualCharactersStudy) VirtualCharactersStudy = std::make_unique<TVirtualCharactersStudy>();
    TVirtualCharactersStudy& state = *VirtualCharactersStudy;
    auto table = Query(" select * from virtualcharacters where BookId = " + IntText(DataManager->GetCurrentBook()->Id),
                       "TStudyRecordManager.GetVirtualCharactersStudyRecord");
    // LastScore is never read back from the table; every load starts it at 0, in both branches.
    state.LastScore = 0;
    // The fields come from the table's current row, which is the first one returned.
    if (table && table->RowCount() > 0) {
        state.Id = static_cast<int32_t>(FieldAsIntegerByName(*table, "Id"));
        state.VirtualCharactersId = static_cast<int32_t>(FieldAsIntegerByName(*table, "VirtualCharactersId"));
        state.TotalScore = static_cast<int32_t>(FieldAsIntegerByName(*table, "TotalScore"));
        state.Gender = FieldByName(*table, "Gender");
        state.StandardNickName = FieldByName(*table, "StandardNickName");
        state.CustomNickName = FieldByName(*table, "CustomNickName");
        return;
    }
    // With no stored row, Id is -1. The character defaults to the first one in the content's list,
    // or to -1 when that list is missing or empty.
    const TVirtualCharactersList* characters = DataManager->VirtualCharactersList.get();
    state.Id = -1;
    state.VirtualCharactersId = characters && characters->Count() > 0 ? characters->Items(0)->Id : -1;
    state.TotalScore = 0;
    state.Gender.clear();
    state.StandardNickName.clear();
    state.CustomNickName.clear();
}

void TStudyRecordManager::SaveVirtualCharactersStudyRecord() {
    Current();  // as every save, refused while no unit is current
    const std::string bookId = IntText(DataManager->GetCurrentBook()->Id);
    const TVirtualCharactersStudy& s = *VirtualCharactersStudy;
    // The book's row is replaced whole. Id is not among the inserted columns.
    ReplaceRows("delete from virtualcharacters where BookId = " + bookId,
                " insert into virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore, Gender,"
                " StandardNickName, CustomNickName) values (" +
                    bookId + ", " + IntText(s.VirtualCharactersId) + ", " + IntText(s.LastScore) + ", " + IntText(s.TotalScore) +
                    ", " + SqlText(s.Gender) + ", " + SqlText(s.StandardNickName) + ", " +
                    SqlText(s.CustomNickName) + ")",
                "TStudyRecordManager.SaveVirtualCharactersStudyRecord");
}

// ---- completions ----------------------------------------------------------------------

int32_t TStudyRecordManager::GetFunStudyCompleteTimes(int32_t bookId, int32_t unitId,
                                                      const std::string& functionName) {
    // count(*) without group by always yields one row, with 0 when nothing matches. The row check
    // therefore guards only against a failed query.
    auto table = Query(" select count(*) as times from StudyProgress" +
                           FunctionCondition(bookId, unitId, functionName),
                       "TStudyRecordManager.GetFunStudyCompleteTimes");
    if (!table || table->RowCount() == 0) return 0;
    return static_cast<int32_t>(FieldAsIntegerByName(*table, "times"));
}

std::vector<int32_t> TStudyRecordManager::GetFunStudyCompleteTimes(int32_t bookId, int32_t unitId,
                                                                   const std::vector<std::string>& functionNames) {
    // The result lines up index by index with functionNames. Names with no completions keep 0; for
    // example, {"A", "B"} with stored rows only for "B" gives {0, n}.
    std::vector<int32_t> times(functionNames.size(), 0);
    // An empty request returns at once, with no query built.
    if (functionNames.empty()) return times;
    std::string names;
    // Each name is quoted by SqlText and the names are joined with ", ", e.g. "A" and "B" become
    // the two quoted texts separated by a comma.
    for (const std::string& name : functionNames) names += (names.empty() ? "" : ", ") + SqlText(name);
    auto table = Query(" select FunctionName, count(*) as times from StudyProgress where BookId = " + IntText(bookId) +
                           " and UnitId = " + IntText(unitId) + " and FunctionName in (" + names +
                           ") group by FunctionName",
                       "TStudyRecordManager.GetFunStudyCompleteTimes");
    if (!table) return times;
    for (; !table->Eof(); table->Next()) {
        const std::string name = FieldByName(*table, "FunctionName");
        // The inner loop does not stop at the first match, so a name listed twice gets the same
        // count at both positions.
        for (size_t i = 0; i < functionNames.size(); ++i)
            if (functionNames[i] == name) times[i] = static_cast<int32_t>(FieldAsIntegerByName(*table, "times"));
    }
    return times;
}

int32_t TStudyRecordManager::GetCurrentUnitFunStudyCompleteTimes(const std::string& functionName) {
    // Current() needs a current book and unit.
    const CurrentIds ids = Current();
    return GetFunStudyCompleteTimes(ids.bookId, ids.unitId, functionName);
}

void TStudyRecordManager::SaveFuncStudyComplete(const std::string& functionName, const std::string& comment) {
    const CurrentIds ids = Current();
    TSQLiteDatabase db(StudyRecordDBFile);
    db.BeginTransaction();
    // Every completion is a new row with PassTimes 1. GetFunStudyCompleteTimes therefore counts
    // rows rather than summing PassTimes.
    Exec(db,
         " insert into StudyProgress (BookId, BookCode, UnitId, UnitCode, FunctionName, PassTimes, Comment,"
         " DateTime) values (" +
             IntText(ids.bookId) + ", " + SqlText(ids.bookCode) + ", " + IntText(ids.unitId) + ", " + SqlText(ids.unitCode) +
             ", " + SqlText(functionName) + ", 1, " + SqlText(comment) + ", " + SqlText(LocalDateTimeText()) + ")",
         "TStudyRecordManager.SaveFuncStudyComplete");
    db.Commit();
}

std::unique_ptr<TFunCompleteStudyList> TStudyRecordManager::GetFunCompleteStudyList(int32_t bookId, int32_t unitId,
                                                                                    const std::string& functionName) {
    // A list is always returned; it is empty when the query fails or finds nothing.
    auto list = std::make_unique<TFunCompleteStudyList>();
    auto table = Query(" select Id, FunctionName, PassTimes, Comment, DateTime from StudyProgress" +
                           FunctionCondition(bookId, unitId, functionName),
                       "TStudyRecordManager.GetFunCompleteStudyList");
    if (!table) return list;
    for (; !table->Eof(); table->Next()) {
        auto item = std::make_unique<TFunCompleteStudy>();
        item->Id = static_cast<int32_t>(FieldAsIntegerByName(*table, "Id"));
        item->FunctionName = FieldByName(*table, "FunctionName");
        item->PassTimes = static_cast<int32_t>(FieldAsIntegerByName(*table, "PassTimes"));
        item->Comment = FieldByName(*table, "Comment");
        item->DateTime = FieldByName(*table, "DateTime");
        // release() gives up the unique_ptr's hold, so the record passes to the list's Add and is
        // not destroyed at the end of the iteration.
        list->Add(item.release());
    }
    return list;
}

std::unique_ptr<TFunCompleteStudyList> TStudyRecordManager::GetCurrentUnitFunCompleteStudyList(
    const std::string& functionName) {
    // This is shorthand for GetFunCompleteStudyList on the current book and unit.
    const CurrentIds ids = Current();
    return GetFunCompleteStudyList(ids.bookId, ids.unitId, functionName);
}
