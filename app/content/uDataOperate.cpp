/*
 * Loads textbook content from SQLite files and keeps the current selection. TDataManager walks
 * grade, publisher, book and unit in turn. Each Set…Index stores the index, refills the next level
 * from the textbook database or the book's own database, then raises OnBookChanged or
 * OnUnitChanged. Words are read once into AllWordList with an id index, and unit word lists point
 * into it. Every query goes through Query, which logs failures via OnSqlError and yields no table,
 * so a failed query reads as no rows.
 */
#include "app/content/uDataOperate.h"

#include "app/content/uSQLiteAccess.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace fs = std::filesystem;

namespace {

// Statement texts hold only integer placeholders.
std::string Sql(const char* format, int32_t a) {
    // snprintf cuts results at 511 bytes; each format in this file is far shorter.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, a);
    return buffer;
}

std::string Sql(const char* format, int32_t a, int32_t b) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

int32_t IntField(const TSQLiteTable& table, const char* name) {
    return static_cast<int32_t>(FieldAsIntegerByName(table, name));
}

// Reads with the UTF-8 check on; only the spell column is read raw.
std::string TextField(const TSQLiteTable& table, const char* name) {
    return FieldByName(table, name, true);
}

// A failed query, already logged, and a query without rows are both treated as no data.
bool HasRows(const std::unique_ptr<TSQLiteTable>& table) {
    return table && table->RowCount() > 0;
}

// The "Text" column of the current row for a log line, empty when it cannot be read.
std::string RowText(const TSQLiteTable& table) {
    // Called inside catch blocks, so a failure to read the column must not throw again.
    try {
        return TextField(table, "Text");
    } catch (const std::exception&) {
        return {};
    }
}

// Piece `number` (1-based) of the pieces; EListError when outside.
const std::string& Piece(const std::vector<std::string>& pieces, int number) {
    // The thrown index is number - 1, so the message shows the same 0-based index Items would.
    if (number < 1 || number > static_cast<int>(pieces.size())) throw EListError(number - 1);
    return pieces[static_cast<std::size_t>(number - 1)];
}

// The whole trimmed text must be a decimal integer, otherwise the result is 1. "3" gives 3, and ""
// or "2a" give 1. "-2" gives -2, which Piece then rejects.
int32_t ParseIndexOrOne(const std::string& text) {
    std::string trimmed = TrimControl(text);
    int32_t value = 0;
    auto result = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || result.ec != std::errc() || result.ptr != trimmed.data() + trimmed.size()) return 1;
    return value;
}

// Errors go into an ignored error_code. create_directory makes one level only, so a missing parent
// leaves the folder uncreated without an exception.
void MakeFolderIfMissing(const std::string& path) {
    std::error_code ignored;
    if (!fs::exists(path, ignored)) fs::create_directory(path, ignored);
}

}  // namespace

// Throws TResNoExistsException when the textbook folder or its database file is missing, before
// any query runs. Any exception from the initial loads is rethrown as TResGetException. Failed
// queries only log and leave their lists empty.
TDataManager::TDataManager(TDirectoryStruct* directory) : Directory(directory) {
    TextBookPath = Directory->TextBookPath;
    StudyRecordPath = Directory->StudyRecordPath;
    TextBookDBFile = TextBookPath + "/" + TextBookDBName;
    std::error_code error;
    if (!fs::is_directory(TextBookPath, error)) throw TResNoExistsException("TextBookPath[" + TextBookPath + "]");
    if (!fs::exists(TextBookDBFile, error)) throw TResNoExistsException("TextBookDBFile[" + TextBookDBFile + "]");
    try {
        GetGradeList();
        GetVirtualCharactersList();
        GetVirtualTitleList();
    } catch (const std::exception& e) {
        throw TResGetException(e.what());
    }
}

TDataManager::~TDataManager() {
    // The current unit refers to words of AllWordList: release it first.
    CurrentUnit.reset();
    BookList.reset();
    VirtualCharactersList.reset();
    VirtualTitleList.reset();
    AllWordList.reset();
}

// The shared unit-load connection serves only the book database, and only during a load; all other
// calls open their file through OpenQuery. ErrMsg receives the outcome text of the last statement.
std::unique_ptr<TSQLiteTable> TDataManager::Query(const std::string& dbFile, const std::string& sql,
                                                  const std::string& tag) {
    auto onError = [this](const std::string& t, const std::string& s, const std::string& m) { OnSqlError(t, s, m); };
    if (unitLoadDb_ && dbFile == BookDBFile) return QueryOnDb(*unitLoadDb_, sql, tag, onError, ErrMsg);
    return OpenQuery(dbFile, sql, tag, onError, ErrMsg);
}

std::string TDataManager::ThemeDBFile() const {
    return Directory->ThemePath + "/" + ThemeDBName;
}

void TDataManager::OnSqlError(const std::string& tag, const std::string& sql, const std::string& errorMessage) {
    LogError("%s SQLiteDB Execute Fail Error[%s] SQL[%s]", {tag, errorMessage, sql});
}

// Cleared first, so a failed query leaves the list empty rather than stale.
void TDataManager::GetGradeList() {
    GradeList.clear();
    auto table = Query(TextBookDBFile, "select * from grade order by id", "TDataManager.GetGradeList");
    if (!HasRows(table)) return;
    for (; !table->Eof(); table->Next()) GradeList.push_back(TItemEx{IntField(*table, "Id"), TextField(*table, "Name")});
}

// Lists only publishers that have at least one book in the grade, ordered by id.
void TDataManager::GetPublisherList(int32_t gradeId) {
    PublisherList.clear();
    auto table = Query(TextBookDBFile,
                       Sql(" select * from  publisher where id in (select publisherid from book where gradeid = %d "
                           "group by publisherid) order by id",
                           gradeId),
                       "TDataManager.GetPublisherList");
    if (!HasRows(table)) return;
    PublisherList.reserve(static_cast<std::size_t>(table->RowCount()));
    for (; !table->Eof(); table->Next()) PublisherList.push_back(TItemEx{IntField(*table, "Id"), TextField(*table, "Name")});
}

// The cover path joins the textbook folder, the book code and the stored file name: code B1 and
// file c.jpg give <TextBookPath>/B1/c.jpg.
void TDataManager::GetBookList(int32_t gradeId, int32_t publisherId) {
    if (!BookList) BookList = std::make_unique<TBookList>();
    BookList->Clear();
    auto table = Query(TextBookDBFile,
                       Sql(" select * from book where gradeid = %d and publisherid = %d order by SerialNumber",
                           gradeId, publisherId),
                       "TDataManager.GetBookList");
    if (!HasRows(table)) return;
    for (; !table->Eof(); table->Next()) {
        auto book = std::make_unique<TBook>();
        book->Id = IntField(*table, "id");
        TBookHead& head = book->BookHead;
        head.Code = TextField(*table, "code");
        head.Title = TextField(*table, "title");
        head.Volume = TextField(*table, "volume");
        head.Grade = IntField(*table, "gradeId");
        head.Publisher = IntField(*table, "PublisherId");
        head.CoverPictureFile = TextBookPath + "/" + head.Code + "/" + TextField(*table, "CoverPicture");
        head.SerialNumber = IntField(*table, "SerialNumber");
        BookList->Add(book.release());
    }
}

// An out-of-range index is still stored. It empties only the publishers; the book list and
// PublisherIndex stay as they are.
void TDataManager::SetGradeIndex(int32_t index) {
    GradeIndex = index;
    if (index < 0 || index >= static_cast<int32_t>(GradeList.size())) {
        PublisherList.clear();
        return;
    }
    GetPublisherList(GetCurrentGrade().Id);
}

// Books are reloaded only when both the grade index and the publisher index are valid; otherwise
// the list is emptied.
void TDataManager::SetPublisherIndex(int32_t index) {
    PublisherIndex = index;
    if (GradeIndex < 0 || GradeIndex >= static_cast<int32_t>(GradeList.size()) || index < 0 ||
        index >= static_cast<int32_t>(PublisherList.size())) {
        if (!BookList) BookList = std::make_unique<TBookList>();
        BookList->Clear();
        return;
    }
    GetBookList(GetCurrentGrade().Id, GetCurrentPublisher().Id);
}

// GetCurrentBook throws EListError for a missing list or a bad index, before anything but
// BookIndex has changed. Otherwise the unit headers are rebuilt in Sort then Code order, and
// BookPath and BookDBFile are set for later unit loads. When headers exist, UnitIndex and the
// current unit are kept as they were.
void TDataManager::SetBookIndex(int32_t index) {
    BookIndex = index;
    TBook* book = GetCurrentBook();
    book->UnitHeadList.Clear();
    BookPath = TextBookPath + "/" + book->BookHead.Code;
    BookDBFile = BookPath + "/" + BookDBName;
    auto table = Query(BookDBFile, Sql(" select * from Unit where BookId = %d  order by Sort,Code", book->Id),
                       "TDataManager.SetBookIndex");
    if (!HasRows(table)) {
        // A book whose units are not delivered yet: no unit of another book may stay current,
        // or its records would be saved under this book.
        UnitIndex = -1;
        CurrentUnit.reset();
        UnitPath.clear();
        if (OnBookChanged) OnBookChanged(*book);
        return;
    }
    for (; !table->Eof(); table->Next()) {
        auto head = std::make_unique<TUnitHead>();
        head->Id = IntField(*table, "Id");
        head->Code = TextField(*table, "Code");
        head->Name = TextField(*table, "Name");
        head->Title = TextField(*table, "Title");
        head->UnitIndex = IntField(*table, "UnitIndex");
        head->TitleTranslate = TextField(*table, "TitleTranslate");
        // A title equal to the name after TrimControl is emptied.
        if (TrimControl(head->Name) == TrimControl(head->Title)) head->Title.clear();
        book->UnitHeadList.Add(head.release());
    }
    // The book's study-record folder is made here, because MakeFolderIfMissing makes one level and
    // unit folders go inside it. A failure is logged, and the book is still announced.
    std::string folder;
    try {
        folder = StudyRecordPath + "/" + book->BookHead.Code;
        MakeFolderIfMissing(folder);
    } catch (const std::exception& e) {
        LogError("%s Create BookPath[%s] Fail Error[%s]", {"TDataManager.SetBookIndex", folder, e.what()});
    }
    if (OnBookChanged) OnBookChanged(*book);
}

// Load errors are logged, not thrown. If no current unit exists afterwards, UnitIndex becomes -1
// and OnUnitChanged is not raised.
void TDataManager::SetUnitIndex(int32_t index) {
    UnitIndex = index;
    try {
        LoadCurrentUnit();
    } catch (const std::exception& e) {
        LogError("TDataManager.SetUnitIndex Error[%s]", {e.what()});
    }
    std::string folder;
    try {
        TBook* book = GetCurrentBook();
        // Items throws EListError for an index outside the book's units; the log then shows folder
        // still empty.
        folder = StudyRecordPath + "/" + book->BookHead.Code + "/" + book->UnitHeadList.Items(UnitIndex)->Code;
        MakeFolderIfMissing(folder);
    } catch (const std::exception& e) {
        LogError("%s Create UnitPath[%s] Fail Error[%s]", {"TDataManager.SetUnitIndex", folder, e.what()});
    }
    if (!CurrentUnit) {
        UnitIndex = -1;  // no such unit, and none was current
        return;
    }
    if (OnUnitChanged) OnUnitChanged(*CurrentUnit);
}

// Out of range gives a value-initialized TItemEx instead of throwing, unlike GetCurrentBook.
TItemEx TDataManager::GetCurrentGrade() const {
    if (GradeIndex < 0 || GradeIndex >= static_cast<int32_t>(GradeList.size())) return {};
    return GradeList[static_cast<std::size_t>(GradeIndex)];
}

TItemEx TDataManager::GetCurrentPublisher() const {
    if (PublisherIndex < 0 || PublisherIndex >= static_cast<int32_t>(PublisherList.size())) return {};
    return PublisherList[static_cast<std::size_t>(PublisherIndex)];
}

TBook* TDataManager::GetCurrentBook() const {
    if (!BookList) throw EListError(BookIndex);
    return BookList->Items(BookIndex);
}

TUnit& TDataManager::GetCurrentUnit() const {
    if (!CurrentUnit) throw EListError(UnitIndex);
    return *CurrentUnit;
}

// Linear search: the first match wins, and -1 means none.
int32_t TDataManager::IndexOfGrade(int32_t id) const {
    for (std::size_t i = 0; i < GradeList.size(); ++i)
        if (GradeList[i].Id == id) return static_cast<int32_t>(i);
    return -1;
}

int32_t TDataManager::IndexOfPublisher(int32_t id) const {
    for (std::size_t i = 0; i < PublisherList.size(); ++i)
        if (PublisherList[i].Id == id) return static_cast<int32_t>(i);
    return -1;
}

void TDataManager::LoadCurrentUnit() {
    // The header first: an index outside the book's units makes no current unit where there is none.
    std::unique_ptr<TUnitHead> selected = GetCurrentBook()->UnitHeadList.Items(UnitIndex)->Clone();
    // One TUnit object is reused from unit to unit; only its header and content lists are
    // replaced.
    if (!CurrentUnit) CurrentUnit = std::make_unique<TUnit>();
    CurrentUnit->SetUnitHead(std::move(selected));
    if (TrimControl(BookDBFile).empty()) return;
    const TUnitHead& head = *CurrentUnit->UnitHead;
    UnitPath = BookPath + "/" + head.Code;
    // The loaders share one connection and read one snapshot: a new connection per query
    // would parse the schema and read the pages again each time.
    TSQLiteDatabase db(AnsiToUtf8(BookDBFile));
    db.BeginTransaction();
    // Query routes book-database statements to this connection only while unitLoadDb_ is set.
    unitLoadDb_ = &db;
    // Release is declared after db, so it is destroyed first and clears unitLoadDb_ before db goes
    // away. This holds on a normal return and when a loader throws.
    struct Release {
        TSQLiteDatabase*& connection;
        ~Release() { connection = nullptr; }
    } release{unitLoadDb_};
    GetPassageList(head.Id);
    GetWordList(head.Id);
    GetQuestionList(head.Id);
    GetKnowledgeList(head.Id);
}

// Passages come from two sources. The unit's own rows have files under UnitPath and are typed by
// Classify. The outside-reading rows linked to the unit have files under
// OutsideReadingPath/<Identity>, are typed PassageCategoryNames[1], and keep the default Id. A
// failed second query keeps the passages already read.
void TDataManager::GetPassageList(int32_t unitId) {
    TPassageList& list = CurrentUnit->UnitContent.PassageList;
    list.Clear();
    auto table = Query(BookDBFile, Sql(" select * from passage where UnitId = %d order by Classify ", unitId),
                       "TDataManager.GetPassageList GetPassage");
    if (!HasRows(table)) return;
    // File columns are joined to the folder even when empty: folder "/u" and an empty AudioFile
    // give "/u/".
    auto read = [](const TSQLiteTable& row, TPassage& passage, const std::string& folder) {
        passage.Identity = TextField(row, "Identity");
        passage.Title = TextField(row, "Title");
        passage.Text = TextField(row, "Content");
        passage.Classify = TextField(row, "Classify");
        passage.Translate = TextField(row, "ContentTranslate");
        passage.AudioFile = folder + "/" + TextField(row, "AudioFile");
        passage.PhoneticFile = folder + "/" + TextField(row, "PhoneticFile");
        passage.SyncopateFile = folder + "/" + TextField(row, "SyncopateFile");
        passage.WordCount = IntField(row, "WordCount");
        passage.TextTranselate = TextField(row, "TitleTranslate");
    };
    for (; !table->Eof(); table->Next()) {
        auto passage = std::make_unique<TPassage>();
        passage->Id = IntField(*table, "Id");
        read(*table, *passage, UnitPath);
        passage->PassageType = TextField(*table, "Classify");
        list.Add(passage.release());
    }
    auto outside = Query(BookDBFile,
                         Sql(" select * from  OutsideReadingList where Identity in (select OutsideReadingIdentity from "
                             "OutsideReading where Unitid = %d) ",
                             unitId),
                         "TDataManager.GetPassageList GetOutsideReading");
    if (!HasRows(outside)) return;
    for (; !outside->Eof(); outside->Next()) {
        auto passage = std::make_unique<TPassage>();
        std::string identity = TextField(*outside, "Identity");
        read(*outside, *passage, Directory->OutsideReadingPath + "/" + identity);
        passage->PassageType = PassageCategoryNames[1];
        list.Add(passage.release());
    }
}

// The unit list only points at words owned by AllWordList. A row whose WordId has no loaded word
// is skipped without a log line.
void TDataManager::GetWordList(int32_t unitId) {
    TWordList& list = CurrentUnit->UnitContent.WordList;
    list.Clear();
    auto table = Query(BookDBFile, Sql(" select * from word where UnitId = %d ", unitId), "TDataManager.GetWordList");
    if (!HasRows(table)) return;
    TWordList* all = GetAllWordList();
    for (; !table->Eof(); table->Next()) {
        auto found = allWordIndex_.find(IntField(*table, "WordId"));
        if (found != allWordIndex_.end()) list.Add(all->Items(found->second));
    }
}

void TDataManager::GetQuestionList(int32_t unitId) {
    TQuestionList& list = CurrentUnit->UnitContent.QuestionList;
    list.Clear();
    auto table =
        Query(BookDBFile, Sql(" select * from question where UnitId = %d ", unitId), "TDataManager.GetQuestionList");
    if (!HasRows(table)) return;
    for (; !table->Eof(); table->Next()) {
        auto question = std::make_unique<TQuestion>();
        question->Id = IntField(*table, "Id");
        question->Types = TextField(*table, "type");
        question->Text = TextField(*table, "text");
        question->Option = TextField(*table, "Option");
        question->Key = TextField(*table, "key");
        list.Add(question.release());
    }
}

void TDataManager::GetKnowledgeList(int32_t unitId) {
    TKnowledgeList& list = CurrentUnit->UnitContent.KnowledgeList;
    list.Clear();
    auto table =
        Query(BookDBFile, Sql(" select * from Knowledge where UnitId = %d ", unitId), "TDataManager.GetKnowledgeList");
    if (!HasRows(table)) return;
    for (; !table->Eof(); table->Next()) {
        auto knowledge = std::make_unique<TKnowledge>();
        knowledge->Id = IntField(*table, "Id");
        knowledge->Title = TextField(*table, "title");
        knowledge->Text = TextField(*table, "text");
        list.Add(knowledge.release());
    }
}

// Built once: later calls return the cached list, even one left empty by a failed query. A row
// that fails to read is logged and left out, so AllWordList holds only fully read words.
TWordList* TDataManager::GetAllWordList() {
    if (AllWordList) return AllWordList.get();
    AllWordList = std::make_unique<TWordList>(true);
    auto table = Query(TextBookDBFile, " select * from word ", "TDataManager.GetAllWordList");
    if (!HasRows(table)) return AllWordList.get();
    for (; !table->Eof(); table->Next()) {
        try {
            auto word = std::make_unique<TWord>();
            // Each word builds its translation choice through this manager's
            // GetWordTranslateSelect.
            word->OnGetWordTranslateSelect = [this](TWord& w) { return GetWordTranslateSelect(w); };
            word->Id = IntField(*table, "Id");
            word->Text = TextField(*table, "Text");
            word->Label = TextField(*table, "Label");
            word->Flag = IntField(*table, "flag");
            // Spell is read without the UTF-8 check, so its bytes stay as stored.
            word->Spell = FieldByName(*table, "spell", false);
            word->Property = TextField(*table, "Property");
            word->Translate = TextField(*table, "Translate");
            word->AudioFile = Directory->WordAudioPath + "/" + TextField(*table, "AudioFile");
            word->Phonetic = TextField(*table, "Phonetic");
            word->Period = TextField(*table, "Period");
            word->Level = TextField(*table, "Level");
            word->Classify = TextField(*table, "Classify");
            try {
                // BaseTransIndex picks a 1-based piece of the backslash-separated Translate.
                // "猫\\猫咪" with index 2 gives "猫咪", and a blank index gives "猫". Index 5 makes
                // Piece throw, which is logged and falls back to the whole Translate. With no
                // pieces, BaseTranslate stays empty.
                int32_t number = ParseIndexOrOne(TextField(*table, "BaseTransIndex"));
                std::vector<std::string> pieces = SplitString(word->Translate, '\\');
                if (!pieces.empty()) word->BaseTranslate = Piece(pieces, number);
            } catch (const std::exception& e) {
                LogError("TDataManager.GetAllWordList BaseTranslate Error Word[%s] Error[%s]",
                         {RowText(*table), e.what()});
                word->BaseTranslate = word->Translate;
            }
            word->ExampleTranslateBaseIndex = IntField(*table, "ExampleTranslateBaseIndex");
            std::string example = TextField(*table, "Example");
            // Texts, translations and audio files are parallel backslash lists matched by
            // position. An empty translation or audio column is skipped. A shorter non-empty one
            // makes Piece throw, and the outer catch then drops the whole word.
            if (!TrimControl(example).empty()) {
                std::vector<std::string> texts = SplitString(example, '\\');
                std::vector<std::string> translations = SplitString(TextField(*table, "ExampleTranslate"), '\\');
                std::vector<std::string> audios = SplitString(TextField(*table, "ExampleAudio"), '\\');
                for (std::size_t i = 0; i < texts.size(); ++i) {
                    auto item = std::make_unique<TWordExample>();
                    const int number = static_cast<int>(i) + 1;
                    item->Text = texts[i];
                    if (!translations.empty()) item->Translate = Piece(translations, number);
                    if (!audios.empty()) {
                        const std::string& audio = Piece(audios, number);
                        std::size_t mark = audio.find("_example_");
                        // The folder is the text before "_example_": "cat_example_1.mp3" lands in
                        // WordExamplePath/cat/. Without the marker, the folder part is empty.
                        std::string folder = mark == std::string::npos ? std::string() : audio.substr(0, mark);
                        item->AudioFile = Directory->WordExamplePath + "/" + folder + "/" + audio;
                    }
                    word->WordExampleList.Add(item.release());
                }
            }
            int32_t id = word->Id;
            int index = AllWordList->Add(word.release());
            // emplace keeps an existing entry, so a repeated id maps to the first word that has
            // it.
            allWordIndex_.emplace(id, index);
        } catch (const std::exception& e) {
            LogError("TDataManager.GetAllWordList Word[%s] Error[%s]", {RowText(*table), e.what()});
        }
    }
    return AllWordList.get();
}

// Shared by both theme lists. The item type comes from what Items returns, and it needs Id, Score,
// Name and Path. A missing theme database gives an empty list without a log line, and a bad row is
// logged and skipped.
template <class TList>
void TDataManager::LoadThemeList(std::unique_ptr<TList>& list, const char* sql, const char* tag,
                                 const std::string& folder) {
    if (!list) list = std::make_unique<TList>();
    list->Clear();
    std::error_code error;
    if (!fs::exists(ThemeDBFile(), error)) return;  // the theme is optional
    auto table = Query(ThemeDBFile(), sql, tag);
    if (!HasRows(table)) return;
    for (; !table->Eof(); table->Next()) {
        try {
            auto item = std::make_unique<std::remove_pointer_t<decltype(list->Items(0))>>();
            item->Id = IntField(*table, "Id");
            item->Score = IntField(*table, "Score");
            item->Name = TextField(*table, "Name");
            item->Path = folder + "/" + item->Name;
            list->Add(item.release());
        } catch (const std::exception& e) {
            LogError(std::string(tag) + " Error[%s]", {e.what()});
        }
    }
}

void TDataManager::GetVirtualCharactersList() {
    LoadThemeList(VirtualCharactersList, " select * from virtualcharacters order by Score",
                  "TDataManager.GetVirtualCharactersList", Directory->VirtualCharactersPath);
}

void TDataManager::GetVirtualTitleList() {
    LoadThemeList(VirtualTitleList, " select * from VirtualTitle ", "TDataManager.GetVirtualTitleList",
                  Directory->VirtualTitlePath);
}

// The book is found by id, so any loaded book can be summarised, not only the current one. An
// unknown id, or no book list, throws EListError. A count query that fails or returns no row
// leaves its counter as constructed.
std::unique_ptr<TUnitSummaryInfo> TDataManager::GetUnitSummaryInfo(int32_t bookId, int32_t unitId) {
    auto info = std::make_unique<TUnitSummaryInfo>();
    if (!BookList) throw EListError(-1);
    TBook* book = BookList->Items(BookList->IndexOfId(bookId));
    const std::string dbFile = TextBookPath + "/" + book->BookHead.Code + "/" + BookDBName;
    // The type name is spliced into the format, so %d stays its only placeholder.
    const std::string choice = std::string(" select count(*) as sl from question where UnitId = %d and type = '") +
                               QuestionTypeNames[0] + "'";
    const std::string fill = std::string(" select count(*) as sl from question where UnitId = %d and type = '") +
                             QuestionTypeNames[1] + "'";
    struct Count {
        int32_t* field;
        std::string format;
        const char* tag;
    } counts[] = {
        {&info->WordCount, " select count(*) as sl from word where UnitId = %d ", "TDataManager.GetUnitSummaryInfo WordCount"},
        {&info->PassageCount, " select count(*) as sl from passage where UnitId = %d ",
         "TDataManager.GetUnitSummaryInfo PassageCount"},
        {&info->ChoiceQuestionCount, choice, "TDataManager.GetUnitSummaryInfo ChorceQuestionCount"},
        {&info->FillQuestionCount, fill, "TDataManager.GetUnitSummaryInfo FillQuestionCount"},
        {&info->KnowledgeCount, " select count(*) as sl from knowledge where UnitId = %d ",
         "TDataManager.GetUnitSummaryInfo KnowledgeCount"},
    };
    for (const Count& count : counts) {
        auto table = Query(dbFile, Sql(count.format.c_str(), unitId), count.tag);
        if (HasRows(table)) *count.field = IntField(*table, "sl");
    }
    return info;
}

// Words sharing the BaseTranslate, the word itself included, are not counted.
int32_t TDataManager::CountDifferentBaseTranslate(const TWord& word, const TWordList& list) const {
    int32_t count = 0;
    for (TWord* other : list)
        if (other->BaseTranslate != word.BaseTranslate) ++count;
    return count;
}

// Builds a multiple-choice set of BaseTranslate texts. The pool is the word's Level2 classify
// group. If that group holds fewer than WrongOptionCount words of another meaning, the pool
// becomes the Level1 group, and if that is also short, the Level2 group of "其它\\". It then draws
// min(WrongOptionCount, n - 1) other-meaning words and puts the word's own meaning at a random
// key. For example, three picks P1..P3 with key 2 give "P1\\Base\\P2\\P3" and key "2".
std::unique_ptr<TWordTranslateSelect> TDataManager::GetWordTranslateSelect(TWord& word) {
    auto result = std::make_unique<TWordTranslateSelect>();
    try {
        // A word without a base meaning gets the empty result.
        if (TrimControl(word.BaseTranslate).empty()) return result;
        TWordList* all = GetAllWordList();
        TWordList* pool = &all->GetWordListByClassify(word.Classify, "Level2");
        if (CountDifferentBaseTranslate(word, *pool) < WrongOptionCount) {
            pool = &all->GetWordListByClassify(word.Classify, "Level1");
            if (CountDifferentBaseTranslate(word, *pool) < WrongOptionCount)
                pool = &all->GetWordListByClassify("其它\\", "Level2");
        }
        const int32_t n = pool->Count();
        int32_t key = 1;
        int32_t options = 0;
        std::vector<const TWord*> picks;
        if (n >= 2) {
            const int32_t wrong = n - 1 >= WrongOptionCount ? WrongOptionCount : n - 1;
            // Draw among the words of another meaning directly: the same outcome as redrawing
            // until no pick shares the word's meaning, and it always ends.
            std::vector<const TWord*> others;
            for (TWord* candidate : *pool)
                if (candidate->BaseTranslate != word.BaseTranslate) others.push_back(candidate);
            // When fewer other-meaning words exist than wanted, no options are made: Selecting
            // ends up empty, and the key is "1".
            if (static_cast<int32_t>(others.size()) >= wrong) {
                for (int32_t position : RandomDistinct(1, static_cast<int32_t>(others.size()), wrong))
                    picks.push_back(others[static_cast<std::size_t>(position - 1)]);
                options = wrong + 1;
                key = RandomRange(1, options);
            }
        }
        std::string joined;
        std::size_t next = 0;
        // Each option gets a leading backslash; the picks fill every position except key, in draw
        // order.
        for (int32_t position = 1; position <= options; ++position) {
            joined += '\\';
            joined += position == key ? word.BaseTranslate : picks[next++]->BaseTranslate;
        }
        // Drops the separator before the first option; an empty result stays empty.
        if (!TrimControl(joined).empty()) joined.erase(0, 1);
        result->Selecting = joined;
        result->Selectingkey = std::to_string(key);
    } catch (const std::exception& e) {
        LogError("TDataManager.GetWordTranslateSelect Error [%s]", {e.what()});
    }
    return result;
}
