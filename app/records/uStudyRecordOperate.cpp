/*
 * Opens and checks the learner's study-record database, hooks into the data manager's unit and
 * book changes, and keeps the current unit's word, passage and question records in memory. On a
 * unit change the three lists are cleared and rebuilt, one record per content item carrying the
 * unit's ids. Stored rows are then laid over those records, matched by word id, passage identity
 * or question id. The save methods write each list back in one transaction: they update records
 * whose DBFlag marks them stored and insert the rest. Every statement passes through Query or
 * Exec, which log failures under a tag naming the caller.
 */
#include "app/records/uStudyRecordOperate.h"

#include <filesystem>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/content/uSQLiteAccess.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

namespace {

std::string Int(int64_t value) { return std::to_string(value); }

int32_t FieldAsInt32(const TSQLiteTable& table, const char* name) {
    // The 64-bit field value is narrowed to int32_t.
    return static_cast<int32_t>(FieldAsIntegerByName(table, name));
}

float FieldAsFloat(const TSQLiteTable& table, const char* name) {
    return static_cast<float>(FieldAsDoubleByName(table, name));
}

// Why the file cannot hold the learner's records (not a database, or damaged); empty when it
// can. Only reads: a damaged file is left as it is, for whoever restores it.
std::string DatabaseDamage(const std::string& file) {
    // Failing to open the file or to run the check throws. The exception's message is then
    // reported as the damage.
    try {
        TSQLiteDatabase db(file);
        auto check = db.GetTable("PRAGMA quick_check");
        std::string findings;
        for (; !check->Eof(); check->Next()) findings += (findings.empty() ? "" : "; ") + check->FieldAsString(0);
        // A lone "ok" row gives an empty result. Two problem rows give "first; second".
        return findings == "ok" ? std::string() : findings;
    } catch (const std::exception& e) {
        return e.what();
    }
}

// " where BookId = <b> and UnitId = <u>" with the key condition appended by the caller.
std::string UnitCondition(int32_t bookId, int32_t unitId) {
    // For example, bookId 3 and unitId 7 give " where BookId = 3 and UnitId = 7". The caller then
    // appends " and WordId = ..." or a similar key condition.
    return " where BookId = " + Int(bookId) + " and UnitId = " + Int(unitId);
}

}  // namespace

TStudyRecordManager::TStudyRecordManager(TDirectoryStruct& directory, TDataManager& dataManager) {
    Directory = &directory;
    StudyRecordPath = directory.StudyRecordPath;
    StudyRecordDBFile = StudyRecordPath + "/" + StudyRecordDBName;
    // With the error_code overloads these checks do not throw. A filesystem error makes them
    // return false, which is reported as a missing path.
    std::error_code ec;
    if (!std::filesystem::is_directory(StudyRecordPath, ec))
        throw TResException("StudyRecordPath No Exists[" + StudyRecordPath + "]");
    if (!std::filesystem::exists(StudyRecordDBFile, ec))
        throw TResException("StudyRecordDBFile No Exists[" + StudyRecordDBFile + "]");
    // Studying on a damaged file would keep nothing; say which file, so that it can be restored.
    if (const std::string damage = DatabaseDamage(StudyRecordDBFile); !damage.empty()) {
        LogError("TStudyRecordManager.Create StudyRecordDBFile Damaged[%s] Error[%s]", {StudyRecordDBFile, damage});
        throw TResException("StudyRecordDBFile Damaged[" + StudyRecordDBFile + "]");
    }
    VirtualCharactersStudy = std::make_unique<TVirtualCharactersStudy>();
    // Failures while building the lists or attaching are rethrown as TResException, with the
    // original message appended.
    try {
        WordStudyList = std::make_unique<TWordStudyList>();
        PassageStudyList = std::make_unique<TPassageStudyList>();
        QuestionStudyList = std::make_unique<TQuestionStudyList>();
        // Attaching comes last, after the three lists exist, because the handlers it installs
        // clear and fill those lists.
        AttachDataManager(dataManager);
    } catch (const std::exception& e) {
        throw TResException(std::string("TStudyRecordManager.Create Exception ") + e.what());
    }
}

TStudyRecordManager::~TStudyRecordManager() = default;

void TStudyRecordManager::AttachDataManager(TDataManager& dataManager) {
    DataManager = &dataManager;
    // Both handlers capture this. The data manager must therefore not call them after this manager
    // is destroyed. Assigning them replaces whatever handlers were there before.
    dataManager.OnUnitChanged = [this](TUnit& unit) { UnitIndexChange(unit); };
    dataManager.OnBookChanged = [this](TBook& book) { BookIndexChange(book); };
}

void TStudyRecordManager::OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage) {
    LogError("%s SQLiteDB Execute Fail Error[%s] SQL[%s]", {tag, errorMessage, sql});
}

TSqlErrorEvent TStudyRecordManager::ErrorEvent() {
    // A fresh event is built for each Exec and Query call and routes SQL failures to OnSqlError.
    return [this](const std::string& tag, const std::string& sql, const std::string& message) {
        OnSqlError(tag, sql, message);
    };
}

bool TStudyRecordManager::Exec(TSQLiteDatabase& db, const std::string& sql, const std::string& tag) {
    // This returns ExecOnDb's success flag, which SaveRecords and ReplaceRows use to decide what
    // to mark or commit.
    return ExecOnDb(db, sql, tag, ErrorEvent(), ErrMsg);
}

std::unique_ptr<TSQLiteTable> TStudyRecordManager::Query(const std::string& sql, const std::string& tag) {
    // Each query opens the database by file name, not through a connection held by this manager.
    return OpenQuery(StudyRecordDBFile, sql, tag, ErrorEvent(), ErrMsg);
}

TStudyRecordManager::CurrentIds TStudyRecordManager::Current() const {
    // The current book and the current unit's UnitHead are dereferenced as they are, so both must
    // exist before any caller runs.
    const TBook& book = *DataManager->GetCurrentBook();
    const TUnitHead& unit = *DataManager->GetCurrentUnit().UnitHead;
    return {book.Id, book.BookHead.Code, unit.Id, unit.Code};
}

// ---- the unit's records -------------------------------------------------------------

void TStudyRecordManager::UnitIndexChange(TUnit& /*unit*/) {
    // DataManager is set only by AttachDataManager; before that, a unit change does nothing.
    if (DataManager == nullptr) return;
    // When a loader fails the later ones do not run; their lists must then be empty rather
    // than hold the previous unit's records, which a save would write under this unit's ids.
    WordStudyList->Clear();
    PassageStudyList->Clear();
    QuestionStudyList->Clear();
    try {
        GetCurrentUnitWordStudyRecord();
        GetCurrentUnitPassageStudyRecord();
        GetCurrentUnitQuestionStudyRecord();
    } catch (const std::exception& e) {
        // The error is logged and not passed on. Lists loaded before the failure keep their
        // records and the rest stay empty.
        LogError("TStudyRecordManager.UnitIndexChange Error[%s]", {e.what()});
    }
}

namespace {

// Builds one record per content item, in the content's order, each with the unit's ids and
// codes set in the order its paths need. A record that cannot be built is logged and dropped.
template <class Record, class List, class Items, class Fill, class LogFailure>
void BuildUnitRecords(List& list, const Items& items, const std::string& studyRecordPath, int32_t bookId,
                      const std::string& bookCode, int32_t unitId, const std::string& unitCode, Fill fill,
                      LogFailure logFailure) {
    // The list is cleared here as well, so each loader can also be called on its own.
    list.Clear();
    for (const auto* item : items) {
        try {
            auto record = std::make_unique<Record>(studyRecordPath);
            record->BookId = bookId;
            record->SetBookCode(bookCode);
            record->UnitId = unitId;
            record->SetUnitCode(unitCode);
            fill(*record, *item);
            list.Add(record.release());
        } catch (const std::exception& e) {
            logFailure(*item, e.what());
        }
    }
}

// Merges stored rows into the records; a row whose key matches no record of the unit is skipped,
// and of several rows with one key the last one read wins.
template <class List, class Find, class Copy>
void MergeStoredRows(List& list, TSQLiteTable* table, Find find, Copy copy) {
    if (!table) return;
    for (; !table->Eof(); table->Next()) {
        const int at = find(*table);
        // A negative index means the stored key matches no record of the unit, so the row is
        // skipped.
        if (at < 0) continue;
        auto& record = *list.Items(at);
        copy(record, *table);
        // The stored DBFlag comes across with the row. A record merged this way is therefore
        // updated, not inserted again, by the next save.
        record.DBFlag = FieldAsInt32(*table, "DBFlag");
        record.Reserve1 = FieldByName(*table, "Reserve1");
        record.Reserve2 = FieldByName(*table, "Reserve2");
        record.Reserve3 = FieldByName(*table, "Reserve3");
    }
}

}  // namespace

void TStudyRecordManager::GetCurrentUnitWordStudyRecord() {
    const CurrentIds ids = Current();
    BuildUnitRecords<TWordStudy>(
        *WordStudyList, DataManager->CurrentUnit->UnitContent.WordList, StudyRecordPath, ids.bookId, ids.bookCode,
        ids.unitId, ids.unitCode,
        [](TWordStudy& r, const TWord& word) {
            // WordId is the key that the merge and the update statement use to find this record.
            r.WordId = word.Id;
            r.SetText(word.Text);
            r.Labels = word.Label;
        },
        [&](const TWord& word, const char* error) {
            LogError("TStudyRecordManager.GetCurrentUnitWordStudyRecord UnitCode[%s] Word[%s] Error[%s]",
                     {ids.unitCode, word.Text, error});
        });
    // The stored rows are read after the build, so they overlay fresh records. Words with no
    // stored row keep their constructed defaults.
    auto table = Query(" select * from Word" + UnitCondition(ids.bookId, ids.unitId),
                       "TStudyRecordManager.GetCurrentUnitWordStudyRecord");
    MergeStoredRows(
        *WordStudyList, table.get(),
        [&](const TSQLiteTable& row) { return WordStudyList->IndexOfWordId(FieldAsInt32(row, "WordId")); },
        [](TWordStudy& r, const TSQLiteTable& row) {
            // Text, label and ids keep the content's values.
            r.Browse = FieldByName(row, "Browse");
            r.Pronounce = FieldByName(row, "Pronounce");
            r.Meaning = FieldByName(row, "Meaning");
            r.Dictation = FieldByName(row, "Dictation");
        });
}

void TStudyRecordManager::GetCurrentUnitPassageStudyRecord() {
    const CurrentIds ids = Current();
    BuildUnitRecords<TPassageStudy>(
        *PassageStudyList, DataManager->CurrentUnit->UnitContent.PassageList, StudyRecordPath, ids.bookId,
        ids.bookCode, ids.unitId, ids.unitCode,
        [](TPassageStudy& r, const TPassage& passage) {
            r.PassageId = passage.Id;
            // Identity, not PassageId, is the passage key for both the merge and the update.
            r.SetIdentity(passage.Identity);
            r.PassageType = passage.PassageType;
        },
        [&](const TPassage& passage, const char* error) {
            LogError("TStudyRecordManager.GetCurrentUnitPassageStudyRecord UnitCode[%s] Identity[%s] Error[%s]",
                     {ids.unitCode, passage.Identity, error});
        });
    // The query's tag reads "GetPassageStudyRecord", so log lines for this loader carry that name.
    auto table = Query(" select * from Passage" + UnitCondition(ids.bookId, ids.unitId),
                       "TStudyRecordManager.GetPassageStudyRecord");
    MergeStoredRows(
        *PassageStudyList, table.get(),
        [&](const TSQLiteTable& row) { return PassageStudyList->IndexOfIdentity(FieldByName(row, "Identity")); },
        [](TPassageStudy& r, const TSQLiteTable& row) {
            // The setter takes the last score; the stored extremes then replace what it widened.
            r.SetReadafterScore(FieldAsFloat(row, "ReadafterLastScore"));
            r.Readafter.Max = FieldAsFloat(row, "ReadafterMaxScore");
            r.Readafter.Min = FieldAsFloat(row, "ReadafterMinScore");
            r.SetReadaloudScore(FieldAsFloat(row, "ReadaloudLastScore"));
            r.Readaloud.Max = FieldAsFloat(row, "ReadaloudMaxScore");
            r.Readaloud.Min = FieldAsFloat(row, "ReadaloudMinScore");
            r.SetMemorizeScore(FieldAsFloat(row, "MemorizeLastScore"));
            r.Memorize.Max = FieldAsFloat(row, "MemorizeMaxScore");
            r.Memorize.Min = FieldAsFloat(row, "MemorizeMinScore");
        });
}

void TStudyRecordManager::GetCurrentUnitQuestionStudyRecord() {
    const CurrentIds ids = Current();
    BuildUnitRecords<TQuestionStudy>(
        *QuestionStudyList, DataManager->CurrentUnit->UnitContent.QuestionList, StudyRecordPath, ids.bookId,
        ids.bookCode, ids.unitId, ids.unitCode,
        [](TQuestionStudy& r, const TQuestion& question) {
            // QuestionId is the key for this list. Key starts as the content's value and is
            // replaced if a stored row matches.
            r.SetQuestionId(question.Id);
            r.Key = question.Key;
        },
        [&](const TQuestion& question, const char* error) {
            LogError("TStudyRecordManager.GetCurrentUnitQuestionStudyRecord UnitCode[%s] QuestionId[%s] Error[%s]",
                     {ids.unitCode, Int(question.Id), error});
        });
    auto table = Query(" select * from Question" + UnitCondition(ids.bookId, ids.unitId),
                       "TStudyRecordManager.GetCurrentUnitQuestionStudyRecord");
    MergeStoredRows(
        *QuestionStudyList, table.get(),
        [&](const TSQLiteTable& row) { return QuestionStudyList->IndexOfQuestionId(FieldAsInt32(row, "QuestionId")); },
        [](TQuestionStudy& r, const TSQLiteTable& row) {
            // A matching stored row replaces the content's Key with the stored one.
            r.Key = FieldByName(row, "Key");
            r.Answer = FieldByName(row, "Answer");
            r.IsRight = FieldByName(row, "IsRight");
        });
}

// ---- saving the unit's records --------------------------------------------------------

namespace {

// Writes every record of a list inside one transaction on one connection. A record is
// marked stored only once its insert has run, and unmarked again if the commit fails,
// so that a failed insert is retried by the next save instead of updating nothing.
template <class List, class Exec, class Update, class Insert>
void SaveRecords(const std::string& dbFile, List& list, Exec exec, Update updateSql, Insert insertSql) {
    // All of the list's statements share this single connection and transaction.
    TSQLiteDatabase db(dbFile);
    db.BeginTransaction();
    std::vector<int32_t*> inserted;
    for (int i = 0; i < list.Count(); ++i) {
        auto& record = *list.Items(i);
        // A stored record is updated by unit and key, and the update's result is not checked. Any
        // other record is inserted, and its flag changes only when that insert succeeds.
        if (record.DBFlag == DBFLAG_STORED) {
            exec(db, updateSql(record));
        } else if (exec(db, insertSql(record))) {
            record.DBFlag = DBFLAG_STORED;
            // The flag's address is kept so that a failed commit can undo the mark. The list must
            // not change while this runs.
            inserted.push_back(&record.DBFlag);
        }
    }
    try {
        db.Commit();
    } catch (...) {
        // Each record inserted in this transaction goes back to DBFLAG_NEW. The next save will
        // then insert it again rather than update a row that was never committed.
        for (int32_t* flag : inserted) *flag = DBFLAG_NEW;
        // The commit error is rethrown to the save method's caller after the flags are restored.
        throw;
    }
}

}  // namespace

void TStudyRecordManager::SaveWordStudyRecord() {
    static const std::string tag = "TStudyRecordManager.SaveWordStudyRecord";
    // The update condition uses the current unit's ids, while the insert writes each record's own
    // BookId and UnitId.
    const CurrentIds ids = Current();
    SaveRecords(
        StudyRecordDBFile, *WordStudyList, [&](TSQLiteDatabase& db, const std::string& sql) { return Exec(db, sql, tag); },
        [&](const TWordStudy& r) {
            // The text, label and ids are left unchanged; only the study fields and reserves are
            // rewritten.
            return " update Word set Browse = " + SqlText(r.Browse) + ", Pronounce = " + SqlText(r.Pronounce) +
                   ", Meaning = " + SqlText(r.Meaning) + ", Dictation = " + SqlText(r.Dictation) +
                   ", Reserve1 = " + SqlText(r.Reserve1) + ", Reserve2 = " + SqlText(r.Reserve2) +
                   ", Reserve3 = " + SqlText(r.Reserve3) + UnitCondition(ids.bookId, ids.unitId) +
                   " and WordId = " + Int(r.WordId);
        },
        [&](const TWordStudy& r) {
            // The row is written with DBFLAG_STORED. A later load reads that flag back, so the row
            // is then updated rather than inserted.
            return " insert into Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Browse, Pronounce,"
                   " Meaning, Dictation, DBFlag, Reserve1, Reserve2, Reserve3) values (" +
                   SqlText(r.Text()) + ", " + SqlText(r.Labels) + ", " + Int(r.BookId) + ", " + SqlText(r.BookCode()) +
                   ", " + Int(r.UnitId) + ", " + SqlText(r.UnitCode()) + ", " + Int(r.WordId) + ", " +
                   SqlText(r.Browse) + ", " + SqlText(r.Pronounce) + ", " + SqlText(r.Meaning) + ", " +
                   SqlText(r.Dictation) + ", " + Int(DBFLAG_STORED) + ", " + SqlText(r.Reserve1) + ", " +
                   SqlText(r.Reserve2) + ", " + SqlText(r.Reserve3) + ")";
        });
}

namespace {

std::string ScoreList(const TPassageStudy& r, const char* separator) {
    // The order is Readafter, Readaloud, Memorize, each with Last, Max and Min, which matches the
    // insert's column list.
    const TScoreTriple* triples[] = {&r.Readafter, &r.Readaloud, &r.Memorize};
    static const char* const names[] = {"Readafter", "Readaloud", "Memorize"};
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const std::pair<const char*, float> scores[] = {
            {"LastScore", triples[i]->Last}, {"MaxScore", triples[i]->Max}, {"MinScore", triples[i]->Min}};
        for (const auto& [suffix, value] : scores) {
            if (!out.empty()) out += ", ";
            // Widened to double, so the written form is the widened value.
            if (separator) out += std::string(names[i]) + suffix + separator;
            out += SqlFloat(static_cast<double>(value));
        }
    }
    return out;
}

}  // namespace

void TStudyRecordManager::SavePassageStudyRecord() {
    static const std::string tag = "TStudyRecordManager.SavePassageStudyRecord";
    const CurrentIds ids = Current();
    SaveRecords(
        StudyRecordDBFile, *PassageStudyList,
        [&](TSQLiteDatabase& db, const std::string& sql) { return Exec(db, sql, tag); },
        [&](const TPassageStudy& r) {
            // The nine score columns are set from ScoreList's "name = value" pairs, followed by
            // the reserves and the unit and Identity condition.
            return " update Passage set " + ScoreList(r, " = ") + ", Reserve1 = " + SqlText(r.Reserve1) +
                   ", Reserve2 = " + SqlText(r.Reserve2) + ", Reserve3 = " + SqlText(r.Reserve3) +
                   UnitCondition(ids.bookId, ids.unitId) + " and Identity = " + SqlText(r.Identity());
        },
        [&](const TPassageStudy& r) {
            return " insert into Passage (BookId, BookCode, UnitId, UnitCode, PassageId, Identity, PassageType,"
                   " ReadafterLastScore, ReadafterMaxScore, ReadafterMinScore, ReadaloudLastScore, ReadaloudMaxScore,"
                   " ReadaloudMinScore, MemorizeLastScore, MemorizeMaxScore, MemorizeMinScore, DBFlag, Reserve1,"
                   " Reserve2, Reserve3) values (" +
                   Int(r.BookId) + ", " + SqlText(r.BookCode()) + ", " + Int(r.UnitId) + ", " + SqlText(r.UnitCode()) +
                   ", " + Int(r.PassageId) + ", " + SqlText(r.Identity()) + ", " + SqlText(r.PassageType) + ", " +
                   ScoreList(r, nullptr) + ", " + Int(DBFLAG_STORED) + ", " + SqlText(r.Reserve1) + ", " +
                   SqlText(r.Reserve2) + ", " + SqlText(r.Reserve3) + ")";
        });
}

void TStudyRecordManager::SaveQuestionRecord() {
    static const std::string tag = "TStudyRecordManager.SaveQuestionRecord";
    const CurrentIds ids = Current();
    SaveRecords(
        StudyRecordDBFile, *QuestionStudyList,
        [&](TSQLiteDatabase& db, const std::string& sql) { return Exec(db, sql, tag); },
        [&](const TQuestionStudy& r) {
            // The row is found by unit and QuestionId. Key is rewritten too, since it can differ
            // from the content.
            return " update Question set Key = " + SqlText(r.Key) + ", Answer = " + SqlText(r.Answer) +
                   ", IsRight = " + SqlText(r.IsRight) + ", Reserve1 = " + SqlText(r.Reserve1) +
                   ", Reserve2 = " + SqlText(r.Reserve2) + ", Reserve3 = " + SqlText(r.Reserve3) +
                   UnitCondition(ids.bookId, ids.unitId) + " and QuestionId = " + Int(r.QuestionId());
        },
        [&](const TQuestionStudy& r) {
            return " insert into Question (BookId, BookCode, UnitId, UnitCode, QuestionId, Key, Answer, IsRight,"
                   " DBFlag, Reserve1, Reserve2, Reserve3) values (" +
                   Int(r.BookId) + ", " + SqlText(r.BookCode()) + ", " + Int(r.UnitId) + ", " + SqlText(r.UnitCode()) +
                   ", " + Int(r.QuestionId()) + ", " + SqlText(r.Key) + ", " + SqlText(r.Answer) + ", " +
                   SqlText(r.IsRight) + ", " + Int(DBFLAG_STORED) + ", " + SqlText(r.Reserve1) + ", " +
                   SqlText(r.Reserve2) + ", " + SqlText(r.Reserve3) + ")";
        });
}

std::unique_ptr<TWordStudyList> TStudyRecordManager::GetWordStudyRecord(int32_t bookId, int32_t unitId) {
    auto list = std::make_unique<TWordStudyList>();
    // Unlike the unit loaders, this reads stored rows alone, ordered by the Id column, for any
    // book and unit.
    auto table = Query(" select * from Word" + UnitCondition(bookId, unitId) + " order by Id ",
                       "TStudyRecordManager.GetWordStudyRecord");
    if (!table) return list;
    for (; !table->Eof(); table->Next()) {
        // Every field, including the ids, codes, text and DBFlag, comes from the stored row, not
        // from the content.
        auto r = std::make_unique<TWordStudy>(StudyRecordPath);
        r->BookId = FieldAsInt32(*table, "BookId");
        r->SetBookCode(FieldByName(*table, "BookCode"));
        r->UnitId = FieldAsInt32(*table, "UnitId");
        r->SetUnitCode(FieldByName(*table, "UnitCode"));
        r->WordId = FieldAsInt32(*table, "WordId");
        r->SetText(FieldByName(*table, "Text"));
        r->Labels = FieldByName(*table, "Label");
        r->Browse = FieldByName(*table, "Browse");
        r->Pronounce = FieldByName(*table, "Pronounce");
        r->Meaning = FieldByName(*table, "Meaning");
        r->Dictation = FieldByName(*table, "Dictation");
        r->DBFlag = FieldAsInt32(*table, "DBFlag");
        r->Reserve1 = FieldByName(*table, "Reserve1");
        r->Reserve2 = FieldByName(*table, "Reserve2");
        r->Reserve3 = FieldByName(*table, "Reserve3");
        list->Add(r.release());
    }
    return list;
}
