/*
 * Exercises the study-record manager's saved position, its per-book character state and completion
 * counts, and the store's dictionary, using a fixture that builds content and a study-record
 * database. Each test sets the content selection through Select and then reads Records(),
 * Content() or Store(). After Restart the position and the dictionary cache are gone, so whatever
 * a test checks afterwards was read back from the files. Sql, Count and Scalar work on the
 * database directly, and LogCount counts matching log text.
 */
#include "app/records/tests/RecordsFixture.h"

#include <regex>

namespace records_test {
namespace {

using StudyProgressTest = RecordsTest;

// With an empty Progress table, every level starts at index 0 and IsFirstStudy is set. The word
// records are built for that first unit as soon as the position is read.
TEST_F(StudyProgressTest, PositionIsFirstStudyUntilSavedThenRestoredAfterRestart) {
    Records().GetStudyProgress();
    EXPECT_TRUE(Records().IsFirstStudy);
    EXPECT_EQ(Content().GradeIndex, 0);
    EXPECT_EQ(Content().PublisherIndex, 0);
    EXPECT_EQ(Content().BookIndex, 0);
    EXPECT_EQ(Content().UnitIndex, 0);
    EXPECT_GT(Records().WordStudyList->Count(), 0) << "the unit's records follow the selection";

    Select(1, 2);  // book G7B_CG, third unit
    Records().SaveStudyProgress();
    // The second save must replace the single Progress row, not add a second one.
    Records().SaveStudyProgress();
    EXPECT_EQ(Count("Progress"), 1);
    // The row stores ids rather than indexes: grade 1, publisher 1, book 2 and unit 203 for the
    // selection above.
    EXPECT_EQ(Scalar("select GradeId || ',' || PublisherId || ',' || BookId || ',' || UnitId from Progress"),
              "1,1,2,203");
    // The time is written as year-month-day hours:minutes:seconds, which is 19 characters.
    EXPECT_TRUE(std::regex_match(Scalar("select DateTime from Progress"),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));

    Restart();
    // After a restart nothing is selected until the stored position is read back.
    EXPECT_EQ(Content().BookIndex, -1);
    Records().GetStudyProgress();
    EXPECT_FALSE(Records().IsFirstStudy);
    EXPECT_EQ(Content().GetCurrentBook()->Id, 2);
    EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, 203);
    // The word records are rebuilt for the restored unit, not for the first one.
    EXPECT_EQ(Records().WordStudyList->Items(0)->UnitId, 203);
}

TEST_F(StudyProgressTest, StoredPositionThatTheContentLostFallsBackToFirstEntries) {
    // Grade and publisher still exist, the book does not.
    Sql("insert into Progress values (1, 1, 999, 999, '2012-09-03 14:05:09')");
    Records().GetStudyProgress();
    // Any stored row counts as an earlier study, even when its ids no longer match the content.
    // The selection then falls back to index 0, which is unit 101.
    EXPECT_FALSE(Records().IsFirstStudy);
    EXPECT_EQ(Content().BookIndex, 0);
    EXPECT_EQ(Content().UnitIndex, 0);
    EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, 101);
}

// Character state is loaded for the selected book on each selection. A book with no row gets Id
// -1, the content's first character and zero scores.
TEST_F(StudyProgressTest, CharacterStateFollowsTheBook) {
    Sql("insert into virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore, Gender,"
        " StandardNickName, CustomNickName) values (2, 3, 35, 120, 'girl', 'Panda', 'O''Brien')");
    Select(0, 0);
    const TVirtualCharactersStudy& state = *Records().VirtualCharactersStudy;
    EXPECT_EQ(state.Id, -1);
    EXPECT_EQ(state.VirtualCharactersId, Content().VirtualCharactersList->Items(0)->Id);
    EXPECT_EQ(state.TotalScore, 0);

    Select(1, 0);
    // Book 2 has the inserted row, so its Id is positive and its other fields come from that row.
    // LastScore is the exception: it is not read and starts at 0.
    EXPECT_GT(state.Id, 0);
    EXPECT_EQ(state.VirtualCharactersId, 3);
    EXPECT_EQ(state.LastScore, 0) << "the stored last score is not read";
    EXPECT_EQ(state.TotalScore, 120);
    // The doubled quote in the SQL literal reads back as one apostrophe.
    EXPECT_EQ(state.CustomNickName, "O'Brien");

    // Adding 7 and then 1 gives a LastScore of 8 and a TotalScore of 120 + 8 = 128. Each save
    // replaces the book's row, so book 2 still has exactly one row.
    Records().VirtualCharactersStudy->AddScore(7);
    Records().SaveVirtualCharactersStudyRecord();
    Records().VirtualCharactersStudy->AddScore(1);
    Records().SaveVirtualCharactersStudyRecord();
    Select(0, 0);
    Records().SaveVirtualCharactersStudyRecord();  // book 1 gets its first row
    EXPECT_EQ(Count("virtualcharacters", "BookId = 2"), 1);
    EXPECT_EQ(Count("virtualcharacters", "BookId = 1"), 1);
    EXPECT_EQ(Scalar("select LastScore || ',' || TotalScore || ',' || CustomNickName from virtualcharacters"
                     " where BookId = 2"),
              "8,128,O'Brien");

    // Selecting book 2 again reads the stored total of 128, but LastScore starts again at 0.
    Select(1, 1);
    EXPECT_EQ(state.TotalScore, 128);
    EXPECT_EQ(state.LastScore, 0);
}

// Without the theme database there is no character list, so both ids stay -1.
TEST_F(StudyProgressTest, CharacterWithoutThemeHasNoCharacter) {
    fs::remove(layout_->ThemePath + "/theme.db3");
    Select(0, 0);
    EXPECT_EQ(Records().VirtualCharactersStudy->Id, -1);
    EXPECT_EQ(Records().VirtualCharactersStudy->VirtualCharactersId, -1);
}

// The stored total must still read 50 after the refused insert, not 55 and not missing, and the
// failure is logged once.
TEST_F(StudyProgressTest, AFailedReplacementKeepsTheStoredRow) {
    Select(0, 0);
    Records().VirtualCharactersStudy->AddScore(50);
    Records().SaveVirtualCharactersStudyRecord();
    Sql("create trigger refuse before insert on virtualcharacters begin select raise(abort, 'disk trouble'); end");
    Records().VirtualCharactersStudy->AddScore(5);
    Records().SaveVirtualCharactersStudyRecord();
    EXPECT_EQ(LogCount("TStudyRecordManager.SaveVirtualCharactersStudyRecord SQLiteDB Execute Fail Error["), 1);
    EXPECT_EQ(Scalar("select TotalScore from virtualcharacters where BookId = 1"), "50");
}

// A refused delete is logged with the error text in brackets, followed by the statement and a CR
// LF. The full log is printed if the check fails.
TEST_F(StudyProgressTest, AFailedDeleteIsLoggedWithItsStatement) {
    Select(0, 0);
    Records().SaveVirtualCharactersStudyRecord();
    Sql("create trigger refuse before delete on virtualcharacters begin select raise(abort, 'disk trouble'); end");
    Records().SaveVirtualCharactersStudyRecord();
    EXPECT_EQ(LogCount("disk trouble] SQL[delete from virtualcharacters where BookId = 1]\r\n"), 1) << LogText();
}

// Each SaveFuncStudyComplete adds a row for the current unit. Counts and lists are filtered by
// book, unit and function name.
TEST_F(StudyProgressTest, CompletionsAreCountedAndListedPerUnitAndFunction) {
    Select(0, 0);
    EXPECT_EQ(Records().GetCurrentUnitFunStudyCompleteTimes("Quizpad"), 0);
    Records().SaveFuncStudyComplete("Quizpad", "");
    Records().SaveFuncStudyComplete("Quizpad", "it's done");
    Records().SaveFuncStudyComplete("WordListen", "2");
    EXPECT_EQ(Records().GetCurrentUnitFunStudyCompleteTimes("Quizpad"), 2);
    // Unit 102 has no completions, because all three saves were made while unit 101 was selected.
    EXPECT_EQ(Records().GetFunStudyCompleteTimes(1, 102, "Quizpad"), 0);
    EXPECT_EQ(Records().GetFunStudyCompleteTimes(1, 101, "WordListen"), 1);

    auto list = Records().GetCurrentUnitFunCompleteStudyList("Quizpad");
    ASSERT_EQ(list->Count(), 2);
    // Each saved completion is listed with PassTimes 1, and its comment is kept as given,
    // apostrophe included.
    EXPECT_EQ(list->Items(0)->PassTimes, 1);
    EXPECT_EQ(list->Items(1)->PassTimes, 1);
    EXPECT_EQ(list->Items(1)->Comment, "it's done");
    EXPECT_EQ(list->Items(1)->FunctionName, "Quizpad");
    // 19 characters, the same date-time form as in the Progress row.
    EXPECT_EQ(list->Items(1)->DateTime.size(), 19u);
    // Rows carry the book and unit codes of the selection as well as its ids.
    EXPECT_EQ(Scalar("select BookCode || '/' || UnitCode from StudyProgress limit 1"), "G7A_CG/Unit1");
    EXPECT_EQ(Records().GetFunCompleteStudyList(1, 102, "Quizpad")->Count(), 0);
}

// A missing key reads as empty and is logged on every miss. It is not cached, so a later write or
// stored row can still be seen.
TEST_F(StudyProgressTest, DictionaryCachesReadsAndWritesOneRowPerKey) {
    TGlobalResource& store = Store();
    EXPECT_TRUE(store.DisplayHintBubble);
    EXPECT_EQ(store.GetDictionary("LastRecVolume"), "");
    EXPECT_EQ(store.GetDictionary("LastRecVolume"), "");
    EXPECT_EQ(LogCount("TGlobalResource.GetDictionary: Get None Dictionary!"), 2);
    EXPECT_EQ(store.DictionaryCache.count("LastRecVolume"), 0u);

    store.SetDictionary("LastRecVolume", "35");
    // The second set on the same key updates its row and the new key inserts one, giving two rows
    // in total.
    store.SetDictionary("LastRecVolume", " 42 ");
    store.SetDictionary("O'Key", "it's");
    EXPECT_EQ(Count("Dictionary"), 2);
    // SetDictionary caches the value untrimmed; only a value read from the database is trimmed.
    EXPECT_EQ(store.GetDictionary("LastRecVolume"), " 42 ") << "the cache keeps what was written";
    EXPECT_EQ(store.GetDictionary("O'Key"), "it's");

    // Once cached, a key is answered without the database.
    Sql("update Dictionary set Value = 'changed behind its back'");
    EXPECT_EQ(store.GetDictionary("O'Key"), "it's");

    // The restart drops the cache, so the next reads go to the database.
    Restart();
    EXPECT_EQ(Store().GetDictionary("LastRecVolume"), "changed behind its back");
    Sql("update Dictionary set Value = ' 42 ' where Key = 'O''Key'");
    EXPECT_EQ(Store().GetDictionary("O'Key"), "42") << "read from the database, trimmed";
}

}  // namespace
}  // namespace records_test
