/*
 * Tests the course documents the model builds: the preview's effect on the stored position and the
 * first-study flag, the unit report's counts and weighted total, and how character settings sent
 * by a page are applied. Each test starts the model on the demo course, sets study records
 * directly through the record manager or the book database, and parses the document the model
 * writes.
 */
#include <functional>

#include "app/model/tests/ModelFixture.h"

namespace model_test {
namespace {

using ModelCourseTest = ModelTest;

// Without the demo learner there is no stored position, so the first-study flag is set. The first
// preview stores book 1, unit 101, clears the flag and shows the hint bubble, which later previews
// do not show.
TEST_F(ModelCourseTest, PreviewStoresThePositionShowsTheHintOnceAndEndsTheFirstStudy) {
    Start();
    EXPECT_EQ(Document(&TGxModel::GetCourseSelectContent)["IsFirstStudy"], 1);
    EXPECT_EQ(Count("Progress"), 0);

    const TJsonValue first = Document(&TGxModel::GetCoursePreviewContent);
    EXPECT_EQ(first["DisplayHintBubble"], 1);
    EXPECT_EQ(first["StartMicprobe"], 1);
    EXPECT_EQ(Scalar("select BookId || ',' || UnitId from Progress"), "1,101");
    EXPECT_EQ(Document(&TGxModel::GetCourseSelectContent)["IsFirstStudy"], 0);

    Model().SelectUnit(102);
    const TJsonValue second = Document(&TGxModel::GetCoursePreviewContent);
    EXPECT_EQ(second["DisplayHintBubble"], 0);
    EXPECT_EQ(second["StartMicprobe"], 1);
    EXPECT_EQ(second["UnitHead"]["Id"], 102);
    EXPECT_EQ(Count("Progress"), 1);
    EXPECT_EQ(Scalar("select BookId || ',' || UnitId from Progress"), "1,102");
    EXPECT_EQ(LogCount("TGxModel.GetCoursePreviewContent Content["), 0) << "verbose lines are off by default";
}

// Unit 101: 8 words, choice questions 1001 and 1002, fill-in question 1003, compulsory passage first.
struct ReportRow {
    const char* Name;
    std::function<void(TStudyRecordManager&)> Results;
    int32_t TotalScore;
};

// Gives all four word exercises the same result text.
void AllFour(TWordStudy& word, const std::string& result) {
    word.Pronounce = word.Browse = word.Meaning = word.Dictation = result;
}

// Result texts are compared without regard to case, so "tRuE" counts and "yes" does not. The
// fill-in question is left out of QuestionTotal, so unit 101 reports 2 of its 3 questions. Halves
// round to the even number.
TEST_F(ModelCourseTest, ReportCountsResultsAndWeighsTheTotal) {
    const ReportRow rows[] = {
        {"mixed case, fill-in and read-after left out",
         [](TStudyRecordManager& r) {
             for (int i = 0; i < 4; ++i) AllFour(*r.WordStudyList->Items(i), i % 2 ? "tRuE" : "TRUE");
             AllFour(*r.WordStudyList->Items(4), "yes");
             AllFour(*r.WordStudyList->Items(5), "false");
             r.QuestionStudyList->Items(0)->IsRight = "True";
             r.QuestionStudyList->Items(1)->IsRight = "FALSE";
             r.QuestionStudyList->Items(2)->IsRight = "True";  // fill-in
             r.PassageStudyList->Items(0)->SetReadaloudScore(80);
             r.PassageStudyList->Items(0)->SetMemorizeScore(70);
             r.PassageStudyList->Items(0)->SetReadafterScore(90);
         },
         50},  // (200 + 50 + 150) / 8
        {"62.5 rounds to the even 62",
         [](TStudyRecordManager& r) {
             for (int i = 0; i < 4; ++i) AllFour(*r.WordStudyList->Items(i), "True");
             r.QuestionStudyList->Items(0)->IsRight = "True";
             r.PassageStudyList->Items(0)->SetReadaloudScore(125);
             r.PassageStudyList->Items(0)->SetMemorizeScore(125);
         },
         62},
        {"63.5 rounds to the even 64",
         [](TStudyRecordManager& r) {
             for (int i = 0; i < 4; ++i) AllFour(*r.WordStudyList->Items(i), "True");
             r.QuestionStudyList->Items(0)->IsRight = "True";
             r.PassageStudyList->Items(0)->SetReadaloudScore(129);
             r.PassageStudyList->Items(0)->SetMemorizeScore(129);
         },
         64},
    };
    Start();
    for (const ReportRow& row : rows) {
        SCOPED_TRACE(row.Name);
        Model().SelectUnit(101);  // fresh records
        row.Results(Records());
        const TJsonValue report = Document(&TGxModel::GetUnitReportContent);
        EXPECT_EQ(report["TotalScore"], row.TotalScore);
        EXPECT_EQ(report["WordTotal"], 8);
        EXPECT_EQ(report["QuestionTotal"], 2);
        EXPECT_EQ(report["QuestionCount"], 2);
    }
    // The last row's records are still current: four mastered words and a readaloud score of 129,
    // with read-after never set, so it reads 0.
    const TJsonValue report = Document(&TGxModel::GetUnitReportContent);
    EXPECT_EQ(report["FollowReadMastered"], 4);
    EXPECT_EQ(report["FollowReadFailed"], 0);
    EXPECT_EQ(report["ReadaloudLastScore"], 129);
    EXPECT_EQ(report["ReadafterLastScore"], 0);
}

// A word marked False counts once in each of its four failed lists. A part the unit lacks gives
// null scores instead of 0: unit 105 has no passage, and unit 104 has nothing at all.
TEST_F(ModelCourseTest, ReportMarksMissingPartsAndFailures) {
    AddEmptyUnit();
    // Unit 105: two words and nothing else.
    ExecScript(BookDb("G7A_CG"),
               "insert into Unit values (105, 'Unit5', 'Unit 5', 'Words', 5, '单词', 1, 5);"
               "insert into word (WordId, UnitId) values (1, 105); insert into word (WordId, UnitId) values (2, 105);");
    Start();
    Model().SelectUnit(101);
    AllFour(*Records().WordStudyList->Items(0), "False");
    Records().QuestionStudyList->Items(1)->IsRight = "false";
    TJsonValue report = Document(&TGxModel::GetUnitReportContent);
    for (const char* key : {"FollowReadFailed", "TranslateReadFailed", "MeaningSelectFailed", "WordListenFailed",
                            "QuestionFailed"})
        EXPECT_EQ(report[key], 1) << key;
    EXPECT_EQ(report["TotalScore"], 0);

    Model().SelectUnit(105);
    report = Document(&TGxModel::GetUnitReportContent);
    EXPECT_EQ(report["WordTotal"], 2);
    EXPECT_EQ(report["TotalScore"], 0);
    EXPECT_TRUE(report["MemorizeLastScore"].is_null());

    Model().SelectUnit(104);
    report = Document(&TGxModel::GetUnitReportContent);
    EXPECT_EQ(report["WordTotal"], 0);
    EXPECT_EQ(report["TotalScore"], 0);
    for (const char* key : {"ReadafterMaxScore", "ReadaloudMaxScore", "MemorizeMaxScore", "ReadafterLastScore",
                            "ReadaloudLastScore", "MemorizeLastScore"})
        EXPECT_TRUE(report[key].is_null()) << key;
}

// Only fields of the right type are applied. A number given as text, null, a number for the
// nickname, a document that does not parse and a top-level array all leave the row as it was, and
// CharacterId 0 leaves the demo's 3 in place. An empty nickname is stored as empty.
TEST_F(ModelCourseTest, CharacterSettingsStoreWhatTheDocumentGives) {
    AddLearner();
    Start();
    const size_t calls = Window().Calls.size();
    struct Step {
        const char* Json;
        const char* Stored;  // character, gender, nickname as stored afterwards
    };
    const Step steps[] = {
        {R"({"CustomNickName":"小雪","Gender":"男","CharacterId":0,"Extra":1})", "3|男|小雪"},
        {R"({"CharacterId":2})", "2|男|小雪"},
        {R"({"CustomNickName":7,"Gender":null,"CharacterId":"1"})", "2|男|小雪"},
        {"not json", "2|男|小雪"},
        {R"(["CharacterId",1])", "2|男|小雪"},
        {R"({"CustomNickName":"","Gender":"女"})", "2|女|"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Json);
        Model().SaveCharacterSettings(step.Json);
        EXPECT_EQ(Scalar("select VirtualCharactersId || '|' || Gender || '|' || CustomNickName from virtualcharacters"
                         " where BookId = 3"),
                  step.Stored);
        EXPECT_EQ(Count("virtualcharacters"), 1);
    }
    EXPECT_EQ(Window().Calls.size(), calls) << "the rank movie is not told";
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, 185);
    EXPECT_EQ(Document(&TGxModel::GetOrnShopContent)["VirtualCharactersStudy"]["VirtualCharactersId"], 2);
    EXPECT_EQ(Document(&TGxModel::GetUnitReportContent)["VirtualCharacter"]["Name"], "Tom");

    // A character the theme does not list.
    Model().SaveCharacterSettings(R"({"CharacterId":99})");
    // An id the theme does not list is still stored, but the character then comes out as an empty
    // object.
    EXPECT_EQ(JsonToText(Document(&TGxModel::GetQuestions)["VirtualCharacter"]), "{}");
}

}  // namespace
}  // namespace model_test
