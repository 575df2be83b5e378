/*
 * Tests the passage documents and files the model serves for the current unit, and how passage and
 * question results sent by pages are stored and scored. Passage files are looked up in the unit's
 * textbook folder, and most tests change those files or the book database before Start so that the
 * model reads the changed state. Until a passage is current, the file lookups follow the
 * compulsory passage; GetPassageContent is what makes a passage current.
 */
#include "app/model/tests/ModelFixture.h"

#include <algorithm>

namespace model_test {
namespace {

// Unit 101 of the demo course: passages 1001 (compulsory), 1002 (further) and the outside
// reading OR001; choice questions 1001, 1002 and the fill-in question 1003.
using ModelPassageTest = ModelTest;

// Folder of unit 101's passage files inside the fixture's copy of the demo installation.
fs::path UnitFolder(const fs::path& root) { return root / "textbook" / "G7A_CG" / "Unit1"; }

// The file getters serve the compulsory passage even when it is second in the list, yet leave the
// index at -1; only GetPassageContent sets it, here to 1. Once an index is set, the getters follow
// it even when it is out of range, and then return empty.
TEST_F(ModelPassageTest, WithTheCompulsoryPassageSecondTheFilesFollowItUntilAPassageIsCurrent) {
    // Passages are listed by category: the further one now comes first.
    ExecScript(BookDb("G7A_CG"), "update passage set Classify = '专题内容' where Id = 1002");
    Start();
    ASSERT_EQ(Records().PassageStudyList->CurrentPassageIndex, -1);
    std::string file = "left from before";
    Model().GetPassageContentFile(file);
    EXPECT_EQ(file, (UnitFolder(root_) / "G7A_CG_U1_P1.json").string());
    Model().GetPassageScriptFile(file);
    EXPECT_EQ(file, (UnitFolder(root_) / "G7A_CG_U1_P1.txt").string());
    Model().GetPassageScriptText(file);
    EXPECT_EQ(file, "") << "the script text has no fallback";
    EXPECT_EQ(Records().PassageStudyList->CurrentPassageIndex, -1);

    const TJsonValue doc = Document(&TGxModel::GetPassageContent);
    EXPECT_EQ(doc["CurrentIndex"], 1);
    EXPECT_EQ(Records().PassageStudyList->CurrentPassageIndex, 1);
    EXPECT_EQ(doc["Passages"].size(), 3u);
    EXPECT_FALSE(doc["Passages"][0].contains("TTSJson"));
    EXPECT_EQ(doc["Passages"][2]["Passage"]["Identity"], "OR001");
    // The outside reading uses the record folder of the unit's first passage record.
    EXPECT_EQ(doc["Passages"][2]["RecordDir"], Records().PassageStudyList->Items(0)->UnitRecordPath());

    EXPECT_EQ(doc["Passages"][0]["Passage"]["Id"], 1002);
    Model().SetCurrentPassageIndex(0);
    Model().GetPassageContentFile(file);
    EXPECT_EQ(file, (UnitFolder(root_) / "G7A_CG_U1_P2.json").string());
    Model().SetCurrentPassageIndex(7);  // unchecked; nothing to serve there
    Model().GetPassageScriptFile(file);
    EXPECT_EQ(file, "");
}

// The passage documents hand the page the modules folder: the window lets the page read it.
TEST_F(ModelPassageTest, HandingTheModulesFolderGrantsItToTheShownModule) {
    Start();
    Model().SelectUnit(101);
    for (auto operation : {&TGxModel::GetPassageContent, &TGxModel::GetReadPassageContent}) {
        Window().Calls.clear();
        const TJsonValue doc = Document(operation);
        ASSERT_EQ(Window().CountOf("GrantModuleFolder"), 1);
        const auto granted = std::ranges::find(Window().Calls, "GrantModuleFolder", &TTestWindow::TCall::Name);
        EXPECT_EQ(granted->Text, doc["Passages"][0]["ModulesDir"]);
    }
}

// Unit 101 has three passages, but only two entries come back: an empty object, then the outside
// reading with its TTSJson. A single error line names passage 1001, and the read controller still
// starts.
TEST_F(ModelPassageTest, AContentFileThatIsNotAnObjectCostsOnlyItsEntry) {
    fs::remove(UnitFolder(root_) / "G7A_CG_U1_P1.json");
    WriteFile(UnitFolder(root_) / "G7A_CG_U1_P2.json", "[1, 2]");
    Start();
    Model().SelectUnit(101);
    const TJsonValue doc = Document(&TGxModel::GetReadPassageContent);
    ASSERT_EQ(doc["Passages"].size(), 2u);
    EXPECT_EQ(JsonToText(doc["Passages"][0]), "{}");
    EXPECT_EQ(doc["Passages"][1]["Passage"]["Identity"], "OR001");
    EXPECT_TRUE(doc["Passages"][1]["TTSJson"].is_object());
    EXPECT_EQ(doc["CurrentPassageIndex"], 0);
    EXPECT_EQ(LogCount("[ERR]"), 1);
    EXPECT_EQ(LogCount("Parse passage error PassageId[1001]"), 1);
    EXPECT_EQ(LogCount("TReadPassageController.Start"), 1);
}

// For a unit with no content, every document list is empty and every text getter clears its output
// rather than leaving the earlier text.
TEST_F(ModelPassageTest, UnitWithoutContentGivesEmptyListsAndTexts) {
    AddEmptyUnit();
    Start();
    Model().SelectUnit(104);
    const TJsonValue doc = Document(&TGxModel::GetPassageContent);
    EXPECT_EQ(JsonToText(doc["Passages"]), "[]");
    EXPECT_EQ(doc["CurrentIndex"], -1);
    for (auto operation : {&TGxModel::GetRecordPath, &TGxModel::GetPassageContentFile, &TGxModel::GetPassageScriptFile,
                           &TGxModel::GetPassageScriptText}) {
        std::string text = "left from before";
        (Model().*operation)(text);
        EXPECT_EQ(text, "");
    }
    EXPECT_EQ(JsonToText(Document(&TGxModel::GetKnowledgeContent)["KnowledgeList"]), "[]");
}

// Unit 105 has only a question record, which is enough to give it a record folder named after the
// unit.
TEST_F(ModelPassageTest, RecordPathComesFromTheFirstKindOfRecordTheUnitHas) {
    // Unit 105 holds one question and nothing else.
    ExecScript(BookDb("G7A_CG"), "insert into Unit values (105, 'Unit5', 'Unit 5', 'Quiz', 5, '测验', 1, 5);"
                                 "insert into question values (1050, '选择题', 'Q?', 'A\\B', 'A', 105);");
    Start();
    std::string path;
    Model().GetRecordPath(path);
    EXPECT_EQ(path, root_.string() + "/studyrecord/G7A_CG/Unit1");
    Model().SelectUnit(105);
    Model().GetRecordPath(path);
    EXPECT_EQ(path, root_.string() + "/studyrecord/G7A_CG/Unit5");
}

// CRLF, LF and a lone CR each become CRLF, and a last line without an ending gets one. A missing
// file gives an empty text and writes one log line.
TEST_F(ModelPassageTest, ScriptTextEndsEveryLineWithCrLf) {
    Start();
    Model().SelectUnit(101);
    const fs::path script = UnitFolder(root_) / "G7A_CG_U1_P1.txt";
    struct Row {
        const char* File;
        const char* Text;
    };
    for (const Row& row : {Row{"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"}, Row{"[title]\n\nx\n", "[title]\r\n\r\nx\r\n"},
                           Row{"", ""}}) {
        WriteFile(script, row.File);
        std::string text = "left from before";
        Model().GetPassageScriptText(text);
        EXPECT_EQ(text, row.Text);
    }
    fs::remove(script);
    std::string text = "left from before";
    Model().GetPassageScriptText(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(LogCount("TGxModel.GetPassageScriptText Read Fail File["), 1);
}

// Module 8 counts as a recite with the memorize score, 7 as a read with the readaloud score, and 6
// as a sentence follow-read whose score is ignored. Repeating a completion adds no row, a negative
// score is not stored, and a score is stored even without completion. The stored memorize maximum
// stays at 85 while the last memorize score falls to 60.
TEST_F(ModelPassageTest, PassageCompletenessCountsOnlyForTheCompulsoryPassage) {
    Start();
    Model().SelectUnit(101);
    struct Step {
        const char* Name;
        int32_t Current;
        uint8_t Module;
        const char* Json;
        int64_t Recite, Read, FollowRead;  // completion rows afterwards
        float ReadaloudLast, MemorizeLast;
    };
    const Step steps[] = {
        {"further passage current", 1, 8, R"({"Completeness":1,"RealScore":85})", 0, 0, 0, 0, 0},
        {"recite with score", 0, 8, R"({"Completeness":1,"RealScore":85})", 1, 0, 0, 0, 85},
        {"recited again", 0, 8, R"({"Completeness":1,"RealScore":60})", 1, 0, 0, 0, 60},
        {"follow-read reads no score", 0, 6, R"({"Completeness":1,"RealScore":50})", 1, 0, 1, 0, 60},
        {"no score below 0", 0, 7, R"({"Completeness":1,"RealScore":-1})", 1, 1, 1, 0, 60},
        {"score without completion", 0, 7, R"({"Completeness":0,"RealScore":90})", 1, 1, 1, 90, 60},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        Model().SetCurrentPassageIndex(step.Current);
        Model().SavePassageStudyCompleteness(step.Json, step.Module);
        EXPECT_EQ(Completions("PassageRecite", 101), step.Recite);
        EXPECT_EQ(Completions("PassageRead", 101), step.Read);
        EXPECT_EQ(Completions("SentenceFollowRead", 101), step.FollowRead);
        const TPassageStudy& record = *Records().PassageStudyList->Items(0);
        EXPECT_EQ(record.Readaloud.Last, step.ReadaloudLast);
        EXPECT_EQ(record.Memorize.Last, step.MemorizeLast);
    }
    EXPECT_EQ(Scalar("select ReadaloudLastScore || ',' || MemorizeLastScore || ',' || MemorizeMaxScore from Passage"
                     " where PassageId = 1001"),
              "90.0,60.0,85.0");
    EXPECT_EQ(LogCount("TGxModel.SavePassageStudyCompleteness("), 6);
}

// Only the positive score in an object is announced: 0 and a bare number are not. Both objects are
// logged, and nothing is written to the Passage table.
TEST_F(ModelPassageTest, PassageResultOnlyAddsItsScore) {
    Start();
    Window().Calls.clear();
    Model().SavePassageStudyResult(R"({"Score":7})");
    Model().SavePassageStudyResult(R"({"Score":0})");
    Model().SavePassageStudyResult("7");
    ASSERT_EQ(Window().Calls.size(), 1u);
    EXPECT_EQ(Window().Calls[0].Text, "7");
    EXPECT_EQ(LogCount("TGxModel.SavePassageStudyResult Score["), 2);
    EXPECT_EQ(Count("Passage"), 0);
}

// Question id 77 is not in the unit and is ignored. The IsRight text is stored exactly as the page
// sent it, so "true" stays lower case. Quizpad completes once all three questions, the fill-in
// included, are mastered. The four announced scores are 20, 5, 5 and 0.
TEST_F(ModelPassageTest, QuestionResultsAreStoredAndQuizpadCompletesWhenAllAreMastered) {
    Start();
    Window().Calls.clear();
    Model().SaveQuestionStudyResult(
        R"({"Score":20,"ResultDetail":[{"Id":1001,"Mastered":true},{"Id":1002,"Mastered":false},{"Id":77,"Mastered":true}]})",
        0);
    EXPECT_EQ(Completions("Quizpad", 101), 0);
    EXPECT_EQ(Scalar("select group_concat(QuestionId || '=' || IsRight, ',') from Question"),
              "1001=True,1002=False,1003=");
    Model().SaveQuestionStudyResult(R"({"Score":5,"ResultDetail":[{"Id":1002,"Mastered":"true"}]})", 0);
    Model().SaveQuestionStudyResult(R"({"Score":5,"ResultDetail":[{"Id":1003,"Mastered":"true"}]})", 0);
    EXPECT_EQ(Completions("Quizpad", 101), 1);
    EXPECT_EQ(Scalar("select IsRight from Question where QuestionId = 1002"), "true");

    // A result that does not parse still adds (and announces) a score of 0.
    Model().SaveQuestionStudyResult("{", 0);
    ASSERT_EQ(Window().Calls.size(), 4u);
    EXPECT_EQ(Window().Calls[0].Text, "20");
    EXPECT_EQ(Window().Calls[3].Text, "0");
    EXPECT_EQ(LogCount("TGxModel.SaveQuestionStudyResult Score[0]"), 1);
}

}  // namespace
}  // namespace model_test
