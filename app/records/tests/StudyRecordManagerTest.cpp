/*
 * Checks how the study-record manager opens its database and how it builds, loads and saves the
 * word, passage and question records of a unit. The fixture's Store() constructs the store, so the
 * first tests call it to provoke the resource errors for a missing folder, a missing file and a
 * damaged file. The other tests select units with Select, change records, call the Save methods
 * and read the Word, Question and Passage tables directly. They check the DBFlag that decides
 * between insert and update, the book-unit-key scope of every write and the logging of failed
 * statements.
 */
#include "app/records/tests/RecordsFixture.h"

namespace records_test {
namespace {

using StudyRecordManagerTest = RecordsTest;

// Each case names what is missing: the file when only the file is gone, the folder when the whole
// folder is gone. So the folder is checked before the file.
TEST_F(StudyRecordManagerTest, MissingFolderOrDatabaseRaisesResourceError) {
    const std::string folder = layout_->StudyRecordPath;
    const std::string dbFile = folder + "/studyrecord.db3";

    fs::remove(dbFile);
    try {
        Store();
        FAIL() << "no error";
    } catch (const TResException& e) {
        EXPECT_EQ(std::string(e.what()), "Resource Exception StudyRecordDBFile No Exists[" + dbFile + "]");
    }

    fs::remove_all(folder);
    try {
        Store();
        FAIL() << "no error";
    } catch (const TResException& e) {
        EXPECT_EQ(std::string(e.what()), "Resource Exception StudyRecordPath No Exists[" + folder + "]");
    }
    // Nothing was created on the way.
    EXPECT_FALSE(fs::exists(folder));
}

// Studying on a damaged file would keep nothing: it is refused as a missing one is, named in
// the log with the reason, and left exactly as it was for whoever restores it.
TEST_F(StudyRecordManagerTest, ADamagedDatabaseRaisesResourceErrorAndStaysAsItWas) {
    const std::string dbFile = StudyRecordDb();
    std::string demo;
    {
        std::ifstream in(dbFile, std::ios::binary);
        demo.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Bytes 16 and 17 of an SQLite file header hold the page size as a big-endian 16-bit number;
    // for example 0x10 0x00 gives 4096.
    const size_t pageSize = (static_cast<unsigned char>(demo[16]) << 8) | static_cast<unsigned char>(demo[17]);
    // The file must be longer than two pages so that the second page can be overwritten while data
    // still follows it.
    ASSERT_GT(demo.size(), 2 * pageSize);
    std::string brokenPage = demo;
    // Only the second page is overwritten with a repeated byte. The first page, with its header,
    // stays intact, so the damage lies inside a table page rather than in the header.
    brokenPage.replace(pageSize, pageSize, std::string(pageSize, '\x55'));
    const struct {
        const char* Name;
        std::string Bytes;
    } rows[] = {
        {"not a database", std::string(3000, 'x')},
        {"a table's page overwritten", brokenPage},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row replaces the whole file with its own bytes before the store is built.
        std::ofstream(dbFile, std::ios::binary | std::ios::trunc) << row.Bytes;
        // The log accumulates across rows, so the count is taken before the attempt and compared
        // with the count after it.
        const int logged = LogCount("TStudyRecordManager.Create StudyRecordDBFile Damaged[" + dbFile + "] Error[");
        try {
            Store();
            FAIL() << "no error";
        } catch (const TResException& e) {
            EXPECT_EQ(std::string(e.what()), "Resource Exception StudyRecordDBFile Damaged[" + dbFile + "]");
        }
        EXPECT_EQ(LogCount("TStudyRecordManager.Create StudyRecordDBFile Damaged[" + dbFile + "] Error["), logged + 1);
        // An empty Error[] in the log would mean no reason was named.
        EXPECT_EQ(LogCount("] Error[]"), 0) << "a reason is named";
        // Byte-for-byte comparison confirms that the failed open left the file as written.
        std::ifstream in(dbFile, std::ios::binary);
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == row.Bytes) << "the file was changed";
    }
}

// Before any selection the lists are empty. A selection builds one record per word, passage and
// question of the unit, in the content's order, and each record is DBFLAG_NEW until it is saved.
TEST_F(StudyRecordManagerTest, UnitSelectionBuildsOneRecordPerContentItem) {
    EXPECT_EQ(Records().WordStudyList->Count(), 0);
    Select(0, 0);
    const TUnitContent& content = Content().CurrentUnit->UnitContent;
    ASSERT_GT(content.WordList.Count(), 0);
    ASSERT_EQ(Records().WordStudyList->Count(), content.WordList.Count());
    ASSERT_EQ(Records().PassageStudyList->Count(), content.PassageList.Count());
    ASSERT_EQ(Records().QuestionStudyList->Count(), content.QuestionList.Count());

    const TWordStudy& word = *Records().WordStudyList->Items(0);
    EXPECT_EQ(word.WordId, content.WordList.Items(0)->Id);
    EXPECT_EQ(word.Text(), content.WordList.Items(0)->Text);
    EXPECT_EQ(word.Labels, content.WordList.Items(0)->Label);
    EXPECT_EQ(word.BookId, 1);
    EXPECT_EQ(word.UnitId, 101);
    EXPECT_EQ(word.DBFlag, DBFLAG_NEW);
    // The recording path is the study-record folder, then the book code, the unit code and the
    // word's text with .wav appended.
    EXPECT_EQ(word.RecordFile(), layout_->StudyRecordPath + "/G7A_CG/Unit1/" + word.Text() + ".wav");

    const TPassageStudy& passage = *Records().PassageStudyList->Items(0);
    EXPECT_EQ(passage.Identity(), content.PassageList.Items(0)->Identity);
    EXPECT_EQ(passage.PassageType, content.PassageList.Items(0)->PassageType);
    EXPECT_EQ(Records().PassageStudyList->IndexOfFirstRequired(), content.PassageList.IndexOfFirstRequired());

    const TQuestionStudy& question = *Records().QuestionStudyList->Items(0);
    EXPECT_EQ(question.QuestionId(), content.QuestionList.Items(0)->Id);
    EXPECT_EQ(question.Key, content.QuestionList.Items(0)->Key);
}

// The first save inserts every word of the unit and marks each one DBFLAG_STORED. Later saves
// update those rows, and selecting the unit again merges the stored fields into fresh records.
TEST_F(StudyRecordManagerTest, FirstSaveInsertsLaterSavesUpdateAndReloadMergesRows) {
    Select(0, 0);
    TWordStudyList& words = *Records().WordStudyList;
    const int n = words.Count();
    words.Items(0)->Pronounce = "true";
    words.Items(1)->Reserve2 = "kept";
    Records().SaveWordStudyRecord();
    EXPECT_EQ(Count("Word"), n);
    // Every inserted row carries DBFlag 1 and the book and unit ids of the selection.
    EXPECT_EQ(Count("Word", "DBFlag = 1 and BookId = 1 and UnitId = 101"), n);
    for (int i = 0; i < n; ++i) EXPECT_EQ(words.Items(i)->DBFlag, DBFLAG_STORED);

    words.Items(0)->Pronounce = "false";
    words.Items(0)->Dictation = "true";
    Records().SaveWordStudyRecord();
    EXPECT_EQ(Count("Word"), n) << "the second save updates";

    // Saving another unit adds its own rows. Switching back rebuilds the list from the content and
    // fills it from this unit's stored rows.
    Select(0, 1);
    Records().SaveWordStudyRecord();  // another unit's rows
    Select(0, 0);
    ASSERT_EQ(words.Count(), n);
    EXPECT_EQ(words.Items(0)->DBFlag, DBFLAG_STORED);
    EXPECT_EQ(words.Items(0)->Pronounce, "false");
    EXPECT_EQ(words.Items(0)->Dictation, "true");
    EXPECT_EQ(words.Items(1)->Reserve2, "kept");
    // A field that was never set stays empty after the reload.
    EXPECT_EQ(words.Items(1)->Pronounce, "");
}

// Rows with the same key in another unit, or with the same unit id in another book, must be
// neither read as this unit's records nor changed by its saves.
TEST_F(StudyRecordManagerTest, UpdatesTouchOnlyTheRowsOfTheCurrentBookUnitAndKey) {
    Select(0, 0);
    const std::string wordId = std::to_string(Records().WordStudyList->Items(0)->WordId);
    const std::string questionId = std::to_string(Records().QuestionStudyList->Items(0)->QuestionId());
    const std::string identity = Records().PassageStudyList->Items(0)->Identity();
    for (const char* owner : {"1, 102", "2, 101"}) {  // another unit of the book, the same unit id in another book
        Sql(std::string("insert into Word (BookId, UnitId, WordId, Browse, DBFlag) values (") + owner + ", " + wordId +
            ", 'foreign', 1)");
        Sql(std::string("insert into Question (BookId, UnitId, QuestionId, Answer, DBFlag) values (") + owner + ", " +
            questionId + ", 'foreign', 1)");
        Sql(std::string("insert into Passage (BookId, UnitId, Identity, Reserve1, DBFlag) values (") + owner + ", '" +
            identity + "', 'foreign', 1)");
    }
    Select(0, 1);
    Select(0, 0);
    // The first records are still new after the reload, so none of the foreign rows was matched to
    // them.
    EXPECT_EQ(Records().WordStudyList->Items(0)->DBFlag, DBFLAG_NEW);
    for (int pass = 0; pass < 2; ++pass) {  // insert, then update
        Records().WordStudyList->Items(0)->Browse = "mine";
        Records().QuestionStudyList->Items(0)->Answer = "mine";
        Records().PassageStudyList->Items(0)->Reserve1 = "mine";
        Records().SaveWordStudyRecord();
        Records().SaveQuestionRecord();
        Records().SavePassageStudyRecord();
    }
    // Both foreign rows of each table keep their value, and exactly one row per table holds
    // 'mine'.
    EXPECT_EQ(Count("Word", "Browse = 'foreign'"), 2);
    EXPECT_EQ(Count("Question", "Answer = 'foreign'"), 2);
    EXPECT_EQ(Count("Passage", "Reserve1 = 'foreign'"), 2);
    EXPECT_EQ(Count("Word", "Browse = 'mine' and BookId = 1 and UnitId = 101 and WordId = " + wordId), 1);
    EXPECT_EQ(Count("Question", "Answer = 'mine'"), 1);
    EXPECT_EQ(Count("Passage", "Reserve1 = 'mine'"), 1);
}

// Loading starts from the content's items and only fills records whose key a stored row matches,
// so stray rows never show up in the lists.
TEST_F(StudyRecordManagerTest, StoredRowsOutsideTheUnitsContentAreIgnored) {
    Select(0, 0);
    const int32_t firstId = Records().WordStudyList->Items(0)->WordId;
    const int32_t lastQuestion = Records().QuestionStudyList->Items(0)->QuestionId();
    // A word taken out of the unit, two rows of one key (the later one wins), a question of
    // another unit's id.
    Sql("insert into Word (Text, BookId, UnitId, WordId, Browse, DBFlag) values ('gone', 1, 101, 99999, 'x', 1)");
    Sql("insert into Word (Text, BookId, UnitId, WordId, Browse, DBFlag) values ('a', 1, 101, " +
        std::to_string(firstId) + ", 'first', 1)");
    Sql("insert into Word (Text, BookId, UnitId, WordId, Browse, DBFlag) values ('a', 1, 101, " +
        std::to_string(firstId) + ", 'second', 1)");
    Sql("insert into Question (BookId, UnitId, QuestionId, Answer, DBFlag) values (1, 101, 77777, 'x', 1)");
    Sql("insert into Question (BookId, UnitId, QuestionId, Key, Answer, IsRight, DBFlag) values (1, 101, " +
        std::to_string(lastQuestion) + ", 'K', 'my answer', 'TRUE', 1)");
    Sql("insert into Passage (BookId, UnitId, Identity, ReadaloudLastScore, ReadaloudMaxScore, ReadaloudMinScore,"
        " DBFlag) values (1, 101, 'G7A_CG_U1_P1', 70, 85.5, -2, 1)");

    Select(0, 1);
    Select(0, 0);
    const TWordStudyList& words = *Records().WordStudyList;
    EXPECT_EQ(words.IndexOfWordId(99999), -1);
    EXPECT_EQ(words.Items(0)->Browse, "second");
    EXPECT_EQ(words.Items(0)->DBFlag, DBFLAG_STORED);
    EXPECT_EQ(words.Items(0)->Text(), Content().CurrentUnit->UnitContent.WordList.Items(0)->Text)
        << "the text stays the content's";
    // The second word has no stored row, so it stays new.
    EXPECT_EQ(words.Items(1)->DBFlag, DBFLAG_NEW);

    const TQuestionStudy& question = *Records().QuestionStudyList->Items(0);
    // The stored Key and answer fields replace the content's values for that question.
    EXPECT_EQ(question.Key, "K");
    EXPECT_EQ(question.Answer, "my answer");
    EXPECT_EQ(question.IsRight, "TRUE");
    EXPECT_EQ(Records().QuestionStudyList->IndexOfQuestionId(77777), -1);

    const int at = Records().PassageStudyList->IndexOfIdentity("G7A_CG_U1_P1");
    ASSERT_GE(at, 0);
    const TPassageStudy& passage = *Records().PassageStudyList->Items(at);
    // Scores are read as numbers: 85.5 stays a fraction and the negative minimum is kept.
    EXPECT_EQ(passage.Readaloud.Last, 70);
    EXPECT_EQ(passage.Readaloud.Max, 85.5f);
    EXPECT_EQ(passage.Readaloud.Min, -2);
    EXPECT_EQ(passage.DBFlag, DBFLAG_STORED);
}

// Two saves update the same rows: the readaloud triple ends with Last 60 and Max 72.5, while
// memorize was set only once, to 80.
TEST_F(StudyRecordManagerTest, PassageAndQuestionSavesWriteTheirFieldsByKey) {
    Select(0, 0);
    TPassageStudy& passage = *Records().PassageStudyList->Items(0);
    passage.SetReadaloudScore(72.5f);
    passage.SetMemorizeScore(80);
    Records().SavePassageStudyRecord();
    passage.SetReadaloudScore(60);
    Records().SavePassageStudyRecord();
    EXPECT_EQ(Count("Passage"), Records().PassageStudyList->Count());
    const std::string where = "Identity = '" + passage.Identity() + "' and BookId = 1 and UnitId = 101";
    // The columns hold reals, so they concatenate as 60.0 rather than 60.
    EXPECT_EQ(Scalar("select ReadaloudLastScore || ',' || ReadaloudMaxScore || ',' || MemorizeMaxScore"
                     " from Passage where " + where),
              "60.0,72.5,80.0");

    TQuestionStudy& question = *Records().QuestionStudyList->Items(1);
    question.IsRight = "FALSE";
    Records().SaveQuestionRecord();
    question.IsRight = "TRUE";
    question.Answer = "B";
    Records().SaveQuestionRecord();
    EXPECT_EQ(Count("Question"), Records().QuestionStudyList->Count());
    // IsRight and Answer both hold the values from the second save.
    EXPECT_EQ(Scalar("select IsRight || Answer from Question where QuestionId = " +
                     std::to_string(question.QuestionId())),
              "TRUEB");

    // Scores survive the reload through the setters.
    Select(0, 1);
    Select(0, 0);
    const TPassageStudy& again = *Records().PassageStudyList->Items(0);
    EXPECT_EQ(again.Readaloud.Last, 60);
    EXPECT_EQ(again.Readaloud.Max, 72.5f);
    EXPECT_EQ(again.Memorize.Last, 80);
}

// The trigger refuses only the second word's insert. The save logs that statement and goes on, so
// every other word is stored.
TEST_F(StudyRecordManagerTest, AFailingStatementIsLoggedAndSkippedAndTheRestCommitted) {
    Select(0, 0);
    TWordStudyList& words = *Records().WordStudyList;
    const int32_t refused = words.Items(1)->WordId;
    Sql("create trigger refuse before insert on Word when NEW.WordId = " + std::to_string(refused) +
        " begin select raise(abort, 'refused by test'); end");
    for (int i = 0; i < words.Count(); ++i) words.Items(i)->Meaning = "m" + std::to_string(i);
    Records().SaveWordStudyRecord();

    EXPECT_EQ(Count("Word"), words.Count() - 1);
    EXPECT_EQ(LogCount("TStudyRecordManager.SaveWordStudyRecord SQLiteDB Execute Fail Error["), 1);
    EXPECT_EQ(LogCount("refused by test"), 1);
    // The log quotes the failing statement itself, with its leading space.
    EXPECT_EQ(LogCount("SQL[ insert into Word"), 1);
    // The refused record is still new, so a later save stores it instead of updating nothing.
    EXPECT_EQ(words.Items(1)->DBFlag, DBFLAG_NEW);
    // Records whose insert succeeded become stored, but the refused one does not.
    EXPECT_EQ(words.Items(0)->DBFlag, DBFLAG_STORED);

    // With the trigger dropped, the same save inserts the remaining record with the value set
    // before.
    Sql("drop trigger refuse");
    Records().SaveWordStudyRecord();
    EXPECT_EQ(Count("Word"), words.Count());
    EXPECT_EQ(Scalar("select Meaning from Word where WordId = " + std::to_string(refused)), "m1");
}

// GetWordStudyRecord reads any unit's stored rows directly, not through the content, in Id order.
// So the row inserted later with Id 0 comes first.
TEST_F(StudyRecordManagerTest, StoredWordRecordsOfAnyUnitComeInRowOrder) {
    EXPECT_EQ(Records().GetWordStudyRecord(1, 102)->Count(), 0);
    Sql("insert into Word (Text, Label, BookId, BookCode, UnitId, UnitCode, WordId, Dictation, DBFlag)"
        " values ('second', 'n.', 1, 'G7A_CG', 102, 'Unit2', 9, 'TRUE', 1)");
    Sql("insert into Word (Id, Text, BookId, BookCode, UnitId, UnitCode, WordId, DBFlag)"
        " values (0, 'first', 1, 'G7A_CG', 102, 'Unit2', 8, 1)");
    // This row belongs to unit 103 and must not appear in unit 102's list.
    Sql("insert into Word (Text, BookId, UnitId, WordId) values ('other unit', 1, 103, 15)");
    auto list = Records().GetWordStudyRecord(1, 102);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->Text(), "first");
    EXPECT_EQ(list->Items(1)->Text(), "second");
    EXPECT_EQ(list->Items(1)->Labels, "n.");
    EXPECT_EQ(list->Items(1)->Dictation, "TRUE");
    // The path is built from the row's own book and unit codes.
    EXPECT_EQ(list->Items(1)->RecordFile(), layout_->StudyRecordPath + "/G7A_CG/Unit2/second.wav");
}

// When the word query fails, the words are still built from the content and all stay new, and the
// failure is logged once.
TEST_F(StudyRecordManagerTest, FailedQueryLeavesRecordsNewAndIsLogged) {
    Select(0, 0);
    Sql("alter table Word rename to WordAway");
    Select(0, 1);
    EXPECT_GT(Records().WordStudyList->Count(), 0);
    for (int i = 0; i < Records().WordStudyList->Count(); ++i)
        EXPECT_EQ(Records().WordStudyList->Items(i)->DBFlag, DBFLAG_NEW);
    EXPECT_EQ(LogCount("TStudyRecordManager.GetCurrentUnitWordStudyRecord SQLiteDB Execute Fail Error["), 1);
    // The passage and question records are still rebuilt.
    EXPECT_EQ(Records().QuestionStudyList->Count(), Content().CurrentUnit->UnitContent.QuestionList.Count());
}

// A stored row that the word loader cannot read stops the whole unit change. It is logged with its
// reason, and the passage and question lists are left empty rather than holding the old unit's
// records.
TEST_F(StudyRecordManagerTest, ALoaderFailureIsLoggedAndLeavesNoRecordsOfTheOldUnit) {
    Select(0, 0);
    ASSERT_GT(Records().PassageStudyList->Count(), 0);
    Sql("insert into Word (BookId, UnitId, WordId) values (1, 102, 8)");
    Sql("alter table Word drop column Browse");  // a stored row the word loader cannot read
    // Changing the content's unit index starts the manager's unit-change handling, whose errors
    // are logged under UnitIndexChange.
    Content().SetUnitIndex(1);
    EXPECT_EQ(LogCount("TStudyRecordManager.UnitIndexChange Error[Field not found in dataset: Browse]"), 1);
    EXPECT_EQ(Records().PassageStudyList->Count(), 0);
    EXPECT_EQ(Records().QuestionStudyList->Count(), 0);
}

}  // namespace
}  // namespace records_test
