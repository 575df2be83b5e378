/*
 * Tests the model's word operations against the fixture's unit: the paper built from a word's
 * phonetic text, study, explore and listening results, and the study records of the book. SetUp
 * starts the fixture and empties the window's call list, so each assertion about calls sees only
 * what its own test caused. Results are checked in three places: the database rows (through
 * Stored, Count and Completions), the JSON documents the model serves, and the calls and log lines
 * it makes.
 */
#include "app/model/tests/ModelFixture.h"

namespace model_test {
namespace {

// Unit 101 of the demo course: words 1..7 and 60, no stored results.
class ModelWordTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Start may already have called the window; clearing afterwards lets CountOf and
        // Calls.back() count from zero.
        Start();
        Window().Calls.clear();
    }
    // A stored field of a word's record in unit 101.
    std::string Stored(const char* field, int wordId) {
        return Scalar(std::string("select ") + field + " from Word where UnitId = 101 and WordId = " +
                      std::to_string(wordId));
    }
};

TEST_F(ModelWordTest, PaperListsTheWordsOfThePhoneticText) {
    struct Row {
        const char* Phonetic;
        const char* Paper;
    };
    // Each row pairs a phonetic text with the whole expected paper. "a/x/b" lists only a, and
    // "/x/b/y/" lists no word at all. In the last row the backslash becomes a line break in the
    // vocabulary, and "take a" and "photo" are split into separate words.
    const Row rows[] = {
        {"", "[word]\r\n\r\n[keywords]\r\n[vocabulary]\r\n"},
        {"a/x/b/y/", "[word]\r\na\r\nb\r\n\r\n[keywords]\r\n[vocabulary]\r\na/x/b/y/"},
        {"a/x/b/y", "[word]\r\na\r\nb\r\n\r\n[keywords]\r\n[vocabulary]\r\na/x/b/y"},
        {"a/x/b", "[word]\r\na\r\n\r\n[keywords]\r\n[vocabulary]\r\na/x/b"},
        {"/x/b/y/", "[word]\r\n\r\n[keywords]\r\n[vocabulary]\r\n/x/b/y/"},
        {"take a\\photo/teɪk/b/y/\\",
         "[word]\r\ntake\r\na\r\nphoto\r\nb\r\n\r\n[keywords]\r\n[vocabulary]\r\ntake a\r\nphoto/teɪk/b/y/\r\n"},
    };
    // The first word of the current unit is changed in memory only; GenerateWordPaper finds it by
    // Id, so each row takes effect without saving.
    TWord& word = *Content().CurrentUnit->UnitContent.WordList.Items(0);
    for (const Row& row : rows) {
        word.Phonetic = row.Phonetic;
        // The earlier text must be replaced, not appended to.
        std::string paper = "left from before";
        Model().GenerateWordPaper(word.Id, paper);
        EXPECT_EQ(paper, row.Paper) << row.Phonetic;
    }
    std::string paper = "left from before";
    // An Id that is not in the unit empties the paper and writes one log line.
    Model().GenerateWordPaper(999, paper);
    EXPECT_EQ(paper, "");
    EXPECT_EQ(LogCount("TGxModel.GenerateWordPaper WordId[999]"), 1);
}

TEST_F(ModelWordTest, StudyResultsGoToTheModulesFieldAndCompleteOnceAtEightyPercent) {
    const std::string fourOfFive =
        R"({"Score":12,"ResultDetail":[{"Id":1,"Mastered":true},{"Id":2,"Mastered":"true"},{"Id":3,"Mastered":true},)"
        R"({"Id":4,"Mastered":false},{"Id":5,"Mastered":true},{"Id":999,"Mastered":false}],"Ignored":[1]})";
    // 4 of 6 items: below 80 per cent; the unknown word counts in the share but is not stored.
    Model().SaveWordStudyResult(fourOfFive, 2);
    // Ids 1, 2, 3 and 5 count as mastered (the text "true" too), so this is 4 of 6 items, about 67
    // per cent.
    EXPECT_EQ(Completions("WordFollowRead", 101), 0);
    const std::string fourOfFiveKnown =
        R"({"Score":12,"ResultDetail":[{"Id":1,"Mastered":true},{"Id":2,"Mastered":"true"},{"Id":3,"Mastered":true},)"
        R"({"Id":4,"Mastered":false},{"Id":5,"Mastered":true}]})";
    // 4 of 5 is exactly 80 per cent. Saving the same result twice still records one completion.
    Model().SaveWordStudyResult(fourOfFiveKnown, 2);
    Model().SaveWordStudyResult(fourOfFiveKnown, 2);
    EXPECT_EQ(Completions("WordFollowRead", 101), 1);
    // A JSON true is stored as "True", the text "true" unchanged, false as "False". Word 6 was
    // never in a result.
    EXPECT_EQ(Stored("Pronounce", 1), "True");
    EXPECT_EQ(Stored("Pronounce", 2), "true");
    EXPECT_EQ(Stored("Pronounce", 4), "False");
    EXPECT_EQ(Stored("Pronounce", 6), "");
    EXPECT_EQ(Count("Word", "WordId = 999"), 0);
    // Each of the three saves with score 12 added it once.
    EXPECT_EQ(Window().CountOf("AddRankScore"), 3);
    EXPECT_EQ(LogCount("TGxModel.SaveWordStudyResult Module[WordFollowRead]"), 3);
    EXPECT_EQ(LogCount("TGxModel.SaveWordStudyResult Score[12]"), 3);

    struct FieldRow {
        uint8_t Module;
        const char* Field;
    };
    // Module number and the field it writes: 3 to Meaning, 4 to Browse, 9 to Dictation.
    for (const FieldRow& row : {FieldRow{3, "Meaning"}, FieldRow{4, "Browse"}, FieldRow{9, "Dictation"}}) {
        Model().SaveWordStudyResult(R"({"ResultDetail":[{"Id":7,"Mastered":"M)" + std::to_string(row.Module) +
                                        R"("}]})",
                                    row.Module);
        EXPECT_EQ(Stored(row.Field, 7), "M" + std::to_string(row.Module)) << row.Field;
        // The text "M3" is stored as given but does not count as mastered: 0 of 1 item.
        EXPECT_EQ(Completions(StudyFunctionNames[row.Module], 101), 0) << "0 of 1 item mastered";
    }

    // A function that is no word function adds the score and may complete, but stores no result.
    Model().SaveWordStudyResult(R"({"Score":3,"ResultDetail":[{"Id":60,"Mastered":true}]})", 5);
    // Module 5 takes the single mastered item, 1 of 1, as complete.
    EXPECT_EQ(Completions("PassageExplore", 101), 1);
    for (const char* field : {"Pronounce", "Meaning", "Browse", "Dictation"}) EXPECT_EQ(Stored(field, 60), "");
    // The points reach the window as decimal text.
    EXPECT_EQ(Window().Calls.back().Text, "3");
}

TEST_F(ModelWordTest, ExploreCompletesWhenEveryWordWasSeen) {
    // The unit has 8 words (1..7 and 60), so a count of 7 does not complete it.
    Model().SaveWordExploreResult(R"({"Score":0,"Count":7})");
    EXPECT_EQ(Completions("WordExplore", 101), 0);
    Model().SaveWordExploreResult(R"({"Score":0,"Count":8})");
    // A count above the word total also completes, yet the completion is still recorded once.
    Model().SaveWordExploreResult(R"({"Score":5,"Count":12})");
    EXPECT_EQ(Completions("WordExplore", 101), 1);
    EXPECT_EQ(Window().CountOf("AddRankScore"), 1) << "a score of 0 adds nothing";
    EXPECT_EQ(LogCount("TWordExploreController.SaveExerciseResult Score[0]"), 2);
    Model().SaveWordExploreResult("no json");
    // A document that does not parse is logged as score 0.
    EXPECT_EQ(LogCount("TWordExploreController.SaveExerciseResult Score[0]"), 3);
    EXPECT_EQ(Count("Word"), 0) << "no word record is written";
}

TEST_F(ModelWordTest, ListeningRecordsEachGroupAndAllGroupsOnce) {
    const std::string result =
        R"({"Score":0,"GroupIndex":2,"Completeness":1,"AllCompleteness":1,)"
        R"("ResultDetail":[{"Id":1,"Mastered":true},{"Id":2,"Mastered":"no"}]})";
    Model().SaveWordListenResult(result);
    Model().SaveWordListenResult(result);
    // The group and the "all groups" mark -1 are each stored once, although the result was saved
    // twice.
    EXPECT_EQ(Scalar("select group_concat(Comment, ',') from StudyProgress where FunctionName = 'WordListen'"),
              "2,-1");
    EXPECT_EQ(JsonToText(Document(&TGxModel::GetWordListenContent)["GroupStates"]), "[2,-1]");
    // Unlike explore, listening calls the window even for a score of 0.
    EXPECT_EQ(Window().CountOf("AddRankScore"), 2);
    EXPECT_EQ(Window().Calls.back().Text, "0");
    // Dictation keeps "Mastered" the same way as Pronounce: true becomes "True", other text stays
    // unchanged.
    EXPECT_EQ(Stored("Dictation", 1), "True");
    EXPECT_EQ(Stored("Dictation", 2), "no");

    // Group 0 without "all": one more row; "-1" is already there.
    Model().SaveWordListenResult(R"({"GroupIndex":0,"Completeness":1,"AllCompleteness":1})");
    EXPECT_EQ(JsonToText(Document(&TGxModel::GetWordListenContent)["GroupStates"]), "[2,-1,0]");
    // Not a completion: the group is not recorded.
    Model().SaveWordListenResult(R"({"GroupIndex":3,"Completeness":0,"AllCompleteness":1})");
    Model().SaveWordListenResult(R"({"GroupIndex":-1,"Completeness":1,"AllCompleteness":1})");
    // Groups 2, -1 and 0; group 3 (completeness 0) and GroupIndex -1 add no row.
    EXPECT_EQ(Completions("WordListen", 101), 3);

    Window().Calls.clear();
    Model().SaveWordListenResult("{not json");
    EXPECT_TRUE(Window().Calls.empty()) << "no score for a result that does not parse";
    EXPECT_EQ(LogCount("TWordListenController.SaveExerciseResult Score["), 5);
}

TEST_F(ModelWordTest, StudyRecordsOfTheBookShowWhatIsStored) {
    // Changed in memory only, so the first document still shows no stored records.
    Records().WordStudyList->Items(0)->Pronounce = "True";  // in memory only
    TJsonValue doc = Document(&TGxModel::GetWordStudyRecords);
    EXPECT_EQ(doc["CurrentUnitId"], 101);
    ASSERT_EQ(doc["Units"].size(), 3u);
    EXPECT_EQ(doc["Units"][0]["WordStudyRecord"].size(), 0u);

    Model().SaveWordStudyResult(R"({"ResultDetail":[{"Id":2,"Mastered":false}]})", 2);
    doc = Document(&TGxModel::GetWordStudyRecords);
    const TJsonValue& stored = doc["Units"][0]["WordStudyRecord"];
    // One record for each of the unit's 8 words, although the result named only word 2.
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored[0]["Pronounce"], "True") << "saving writes every record of the unit";
    EXPECT_EQ(stored[1]["Pronounce"], "False");
    EXPECT_EQ(doc["Units"][1]["UnitHead"]["Id"], 102);
    EXPECT_EQ(doc["Units"][1]["WordStudyRecord"].size(), 0u);
    // One unmastered item completes nothing, so every word function stays at 0.
    EXPECT_EQ(JsonToText(Document(&TGxModel::GetWordCompleteness)["CompletenessInfo"]),
              R"({"WordExplore":0,"WordFollowRead":0,"WordChoose":0,"WordTranslate":0})");
}

}  // namespace
}  // namespace model_test
