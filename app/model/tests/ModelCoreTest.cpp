/*
 * Tests the model's core operations on a fresh copy of the demo installation built by the fixture.
 * They cover scale calibration read from the configuration file, the rank information and points
 * handed to the main window, and how grade, publisher, book and unit selections move the current
 * position. They also cover the shared objects and the host logger with its per-module budget.
 * Each test calls Start to build the store and the model, and some reset and restart them so that
 * a changed database or configuration file is read again. Results are checked in memory, in the
 * study-record database and in the log.
 */
#include <cmath>
#include <functional>
#include <optional>

#include "app/model/tests/ModelFixture.h"
#include "shared/foundation/uModuleLog.h"

namespace model_test {
namespace {

using ModelCoreTest = ModelTest;

// An integer score passed to AdjustScore and the value it must return.
struct ScoreCase {
    int32_t Score;
    int32_t Expected;
};
struct Score5Case {
    float Score;
    float Expected;
};
// A calibration scenario: the configuration file to write (or remove), the Scale and Offset the
// model must then hold, and score pairs checked through AdjustScore and AdjustScore5.
struct CalibrationRow {
    const char* Name;
    std::optional<std::string> Config;  // nullopt: no configuration file
    float Scale;
    float Offset;
    std::vector<ScoreCase> Scores;
    std::vector<Score5Case> Scores5;
};

// Wraps a Scale value in the XML the model reads, so each row varies only this text; for example
// "1.2:5" means scale 1.2 and offset 5.
std::string ScaleConfig(const std::string& value) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><config><sysparams><Scale>" + value +
           "</Scale></sysparams></config>";
}

// With scale 1.2 and offset 5, 50 gives 50*1.2+5 = 65, while 80 gives 101 and is capped to 98.
// With no file, 99 and 100 both give 98 and 5.0 gives 4.9, yet -40 passes unchanged, so only the
// top is capped. A part that does not parse keeps its default (scale 1, offset 0) while the other
// part still applies: "abc:2" turns 50 into 52.
TEST_F(ModelCoreTest, CalibrationComesFromTheConfigurationAndCapsTheScores) {
    const CalibrationRow rows[] = {
        {"no file", std::nullopt, 1.0f, 0.0f,
         {{0, 0}, {80, 80}, {100, 98}, {99, 98}, {-40, -40}},
         {{3.7f, 3.0f}, {5.0f, 4.9f}, {0.0000005f, 0.0000005f}, {0.000001f, 0.000001f}, {-1.0f, -1.0f}, {0.0f, 0.0f}}},
        {"scale and offset", ScaleConfig("1.2:5"), 1.2f, 5.0f,
         {{80, 98}, {50, 65}, {0, 0}},
         {{3.0f, 3.0f}, {4.0f, 4.9f}}},
        {"no colon keeps the defaults", ScaleConfig("0.9"), 1.0f, 0.0f, {{50, 50}}, {}},
        {"scale that is not a number", ScaleConfig("abc:2"), 1.0f, 2.0f, {{50, 52}}, {}},
        {"offset that is not a number", ScaleConfig("1.5:x"), 1.5f, 0.0f, {{50, 75}}, {}},
        // 0.7 as a single lies just below 0.7.
        {"single scale truncates", ScaleConfig("0.7:0"), 0.7f, 0.0f, {{100, 69}}, {}},
        {"negative offset", ScaleConfig("1:-30"), 1.0f, -30.0f, {{10, -20}}, {{1.0f, -0.0f}}},
        {"not a number at all", ScaleConfig("nan:inf"), 1.0f, 0.0f, {{60, 60}}, {}},
        {"file that is not XML", std::string("<config><sysparams>"), 1.0f, 0.0f, {{60, 60}}, {}},
    };
    for (const CalibrationRow& row : rows) {
        SCOPED_TRACE(row.Name);
        if (row.Config)
            WriteFile(ConfigFile(), *row.Config);
        else
            fs::remove(ConfigFile());
        // The model is destroyed before the store it was given, the same order as TearDown, and
        // both are rebuilt so that Init reads the file just written.
        model_.reset();
        store_.reset();
        Start();
        EXPECT_EQ(Model().Scale, row.Scale);
        EXPECT_EQ(Model().Offset, row.Offset);
        for (const ScoreCase& c : row.Scores) EXPECT_EQ(Model().AdjustScore(c.Score), c.Expected) << c.Score;
        for (const Score5Case& c : row.Scores5) EXPECT_EQ(Model().AdjustScore5(c.Score), c.Expected) << c.Score;
    }
    // Across all rows, malformed values fall back quietly and none of them writes a scale read
    // error to the log.
    EXPECT_EQ(LogCount("Read Scale Error"), 0);
    // A NaN score comes back as NaN rather than being capped.
    EXPECT_TRUE(std::isnan(Model().AdjustScore5(std::nanf(""))));
}

// Before Init, a model already knows its configuration path but has scale 0 and no shared objects.
// GxModel hands out the same non-null instance on every call.
TEST_F(ModelCoreTest, ConfigurationFileIsTheProgramPathWithConfigAppended) {
    TGxModel model;
    EXPECT_EQ(model.ConfigFile, talvic::process::ProgramPath() + ".config");
    EXPECT_EQ(model.Scale, 0.0f);
    EXPECT_EQ(model.GetSharedObject(0), nullptr);
    EXPECT_TRUE(model.BeforeStart());
    ASSERT_NE(GxModel(), nullptr);
    EXPECT_EQ(GxModel(), GxModel());
}

// Init sends the demo learner's total of 185, with the rank and character lists, in a single
// SetRankInfo call and logs that text once. A later AddScore(5) shows up as 190 in the
// ReceiveRankScore that SendRankScore sends.
TEST_F(ModelCoreTest, InitHandsTheRankInformationToTheWindowOnce) {
    AddLearner();
    Start();
    ASSERT_EQ(Window().Calls.size(), 1u);
    EXPECT_EQ(Window().Calls[0].Name, "SetRankInfo");
    const std::string text = Window().Calls[0].Text;
    EXPECT_EQ(text, "{\"Score2Add\":-1,\"TotalScore\":185,\"RankList\":" +
                        JsonToText(Content().VirtualTitleList->ToJSON()) + ",\"VirtualCharactersList\":" +
                        JsonToText(Content().VirtualCharactersList->ToJSON()) + "}");
    EXPECT_EQ(LogCount(text), 1);

    Model().AddScore(5);
    Model().SendRankScore();
    EXPECT_EQ(Window().Calls.back().Name, "ReceiveRankScore");
    EXPECT_EQ(JsonParse(Window().Calls.back().Text)["TotalScore"], 190);
    EXPECT_EQ(LogCount(Window().Calls.back().Text), 1);
}

// Each selection resets the whole position below it. A grade change falls back to the first
// publisher only when the current one is missing for that grade. Every selection except SelectUnit
// sends exactly one ReceiveRankScore.
TEST_F(ModelCoreTest, SelectionsSendTheRankScoreExceptSelectUnitAndKeepThePublisherWhenTheyCan) {
    // Grade 2 keeps one publisher (2) only; grade 1 gets a second publisher (2) with book 4, whose
    // one unit has no content.
    ExecScript(TextbookDb(), "delete from book where PublisherId = 1 and gradeId = 2");
    ExecScript(TextbookDb(), "insert into book values (4, 'G8A_QH', 'Grade 7 Reader', '七年级全册', 1, 2, 'cover.png', 1)");
    ExecScript(BookDb("G8A_QH"), "insert into Unit values (401, 'Unit1', 'Unit 1', 'Reader', 1, '读本', 4, 1)");
    Start();
    Window().Calls.clear();
    struct Step {
        const char* Name;
        void (TGxModel::*Select)(int32_t);
        int32_t Id;
        int32_t Grade, Publisher, Book, Unit;
        int Sent;
    };
    const Step steps[] = {
        {"grade 2 lacks publisher 1: its first", &TGxModel::SelectGrade, 2, 2, 2, 3, 301, 1},
        {"grade 1 has publisher 2: kept", &TGxModel::SelectGrade, 1, 1, 2, 4, 401, 1},
        {"publisher", &TGxModel::SelectPublisher, 1, 1, 1, 1, 101, 1},
        {"book", &TGxModel::SelectBook, 2, 1, 1, 2, 201, 1},
        {"unit sends nothing", &TGxModel::SelectUnit, 203, 1, 1, 2, 203, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        // Setting the passage index to 5 before each selection shows that the selection resets it
        // to the new unit's first required passage.
        Records().PassageStudyList->CurrentPassageIndex = 5;
        const size_t before = Window().Calls.size();
        (Model().*step.Select)(step.Id);
        EXPECT_EQ(Content().GetCurrentGrade().Id, step.Grade);
        EXPECT_EQ(Content().GetCurrentPublisher().Id, step.Publisher);
        EXPECT_EQ(Content().GetCurrentBook()->Id, step.Book);
        EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, step.Unit);
        EXPECT_EQ(Window().Calls.size() - before, static_cast<size_t>(step.Sent));
        if (step.Sent) {
            EXPECT_EQ(Window().Calls.back().Name, "ReceiveRankScore");
        }
        EXPECT_EQ(Records().PassageStudyList->CurrentPassageIndex,
                  Content().CurrentUnit->UnitContent.PassageList.IndexOfFirstRequired());
    }
}

// A book announced before its units are delivered: selecting it leaves no unit current, so
// nothing of the previous book is carried over and nothing is stored under it.
TEST_F(ModelCoreTest, ABookWithoutUnitsHasNoCurrentUnitAndStoresNothing) {
    AddLearner();
    ExecScript(TextbookDb(),
               "insert into book values (6, 'G8A_QH', 'Grade 8 Book B', '八年级下册', 2, 2, 'cover.png', 2)");
    Start();
    Window().Calls.clear();
    // Book 6 has a book row but no Unit rows, so the selection leaves UnitIndex at -1 and
    // CurrentUnit null while still sending the rank score, here 0.
    Model().SelectBook(6);
    EXPECT_EQ(Content().GetCurrentBook()->Id, 6);
    EXPECT_EQ(Content().UnitIndex, -1);
    EXPECT_EQ(Content().CurrentUnit, nullptr);
    EXPECT_EQ(Records().WordStudyList->Count() + Records().PassageStudyList->Count() +
                  Records().QuestionStudyList->Count(), 0);
    EXPECT_EQ(Records().PassageStudyList->CurrentPassageIndex, -1);
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, 0) << "book 3's points carried over";
    ASSERT_EQ(Window().CountOf("ReceiveRankScore"), 1);
    EXPECT_EQ(JsonParse(Window().Calls.back().Text)["TotalScore"], 0);
    // The course selection still serves the learner, who can choose another book.
    const TJsonValue units = Document(&TGxModel::GetCourseSelectContent)["UnitHeadInfo"];
    EXPECT_EQ(units["UnitIndex"], -1);
    EXPECT_TRUE(units["UnitHeadList"].empty());

    // Each of these operations saves to or reads from the current unit, and here it throws
    // EListError instead of writing rows under book 6.
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"word result",
         [&] { Model().SaveWordStudyResult(R"({"Score":5,"ResultDetail":[{"Id":41,"Mastered":true}]})", 2); }},
        {"passage result", [&] { Model().SavePassageStudyResult(R"({"Score":5})"); }},
        {"passage completeness",
         [&] { Model().SavePassageStudyCompleteness(R"({"Completeness":1,"RealScore":80})", 8); }},
        {"question result", [&] { Model().SaveQuestionStudyResult(R"({"Score":0,"ResultDetail":[]})", 0); }},
        {"character settings", [&] { Model().SaveCharacterSettings(R"({"CustomNickName":"x"})"); }},
        {"points", [&] { Model().AddScore(5); }},
        {"preview (stores the position)", [&] { std::string json; Model().GetCoursePreviewContent(json); }},
        {"word document", [&] { std::string json; Model().GetWordContent(json); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        EXPECT_THROW(save(), EListError);
    }
    for (const char* table : {"Word", "Passage", "Question", "StudyProgress", "virtualcharacters"})
        EXPECT_EQ(Count(table, "BookId = 6"), 0) << table;
    // The stored position stays at the last book that had units.
    EXPECT_EQ(Scalar("select BookId || '/' || UnitId from Progress"), "3/301");
    EXPECT_EQ(Window().CountOf("AddRankScore"), 0);

    // Back in a book with units, the learner's state is that book's again.
    Model().SelectBook(3);
    EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, 301);
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, 185);
}

// AddScore announces every value, including 0 and negatives, and keeps one virtualcharacters row
// per book. The stored total of 195 is the demo's 185 plus 15, 0 and -5.
TEST_F(ModelCoreTest, AddScoreSavesTheCharacterAndTellsTheRankMovieWhateverThePoints) {
    AddLearner();
    Start();
    Window().Calls.clear();
    for (int32_t points : {15, 0, -5}) Model().AddScore(points);
    ASSERT_EQ(Window().Calls.size(), 3u);
    EXPECT_EQ(Window().Calls[0].Text, "15");
    EXPECT_EQ(Window().Calls[1].Text, "0");
    EXPECT_EQ(Window().Calls[2].Text, "-5");
    EXPECT_EQ(Window().CountOf("AddRankScore"), 3);
    EXPECT_EQ(Records().VirtualCharactersStudy->AddedScore, -5);
    EXPECT_EQ(Count("virtualcharacters", "BookId = 3"), 1);
    EXPECT_EQ(Scalar("select TotalScore || ',' || LastScore from virtualcharacters where BookId = 3"), "195,10");
}

// A page may send any points: a total held at its bound stays there, stored, and says so.
TEST_F(ModelCoreTest, AddScoreHoldsTheTotalsAtTheirBoundsInsteadOfWrapping) {
    AddLearner();
    Start();
    Model().AddScore(INT32_MAX);
    Model().AddScore(INT32_MAX);
    EXPECT_EQ(Scalar("select TotalScore || ',' || LastScore from virtualcharacters where BookId = 3"),
              std::to_string(INT32_MAX) + "," + std::to_string(INT32_MAX));
    EXPECT_EQ(LogCount("out of range: held at [2147483647]"), 3);  // LastScore once, TotalScore twice
    // Starting from the upper bound, -10 moves the totals down normally. The two INT32_MIN
    // additions then push below the lower bound, and both totals are held there.
    Model().AddScore(-10);
    Model().AddScore(INT32_MIN);
    Model().AddScore(INT32_MIN);
    EXPECT_EQ(Scalar("select TotalScore || ',' || LastScore from virtualcharacters where BookId = 3"),
              std::to_string(INT32_MIN) + "," + std::to_string(INT32_MIN));
}

// Kind 0 is the window's speech manager, kind 1 is the store, and any other kind gives null.
TEST_F(ModelCoreTest, SharedObjectsAndTheRecordingVolume) {
    Start();
    EXPECT_EQ(Model().GetSharedObject(0), &Window().Speech);
    EXPECT_EQ(Model().GetSharedObject(1), &Store());
    for (uint8_t kind : {2, 5, 255}) EXPECT_EQ(Model().GetSharedObject(kind), nullptr) << int(kind);

    // The second volume replaces the first in the Dictionary table instead of adding a row.
    // Reserved35 is only called to show that it returns.
    Model().SetLastRecVolume(63);
    Model().SetLastRecVolume(-1);
    EXPECT_EQ(Store().GetDictionary("LastRecVolume"), "-1");
    EXPECT_EQ(Scalar("select Value from Dictionary where Key = 'LastRecVolume'"), "-1");
    EXPECT_EQ(Count("Dictionary", "Key = 'LastRecVolume'"), 1);
    Model().Reserved35();
}

// The count argument is the index of the last argument used, not their number: 2 formats all
// three, 0 formats only the first, and -1 with null formats none.
TEST_F(ModelCoreTest, LogOperationsPassFormatAndArgumentsToTheHostLogger) {
    Start();
    // All four levels are switched on so that the verbose line is written too.
    GlobalLogger()->Cfg.Level = LogLevelError | LogLevelWarning | LogLevelInfo | LogLevelVerbose;
    const TVarRec args[] = {TVarRec(42), TVarRec("quizpad"), TVarRec(u"宽")};
    Model().LogError("Error %d in %s %s", args, 2);
    Model().LogWarning("Warning %d", args, 0);
    Model().LogInfo("Info plain", nullptr, -1);
    Model().LogVerbose("Verbose %s", args + 1, 0);
    const std::string log = LogText();
    for (const char* line : {"[ERR][", "] Error 42 in quizpad 宽\r\n", "[WAN][", "] Warning 42\r\n", "[INF][",
                             "] Info plain\r\n", "[VBS][", "] Verbose quizpad\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    // A format that does not fit its arguments is the caller's error, as with the logger itself.
    EXPECT_THROW(Model().LogInfo("%d", args + 1, 0), EConvertError);
}

// What a module makes the program write is bounded: a line is cut, and past its budget a module
// writes one line that says so and nothing more until the next module shows. The program's
// own lines are written all the same.
TEST_F(ModelCoreTest, AModulesLinesAreCutAndEndWithItsBudget) {
    Start();
    ModuleLogNextModule("/m/flood/flood.htm");
    // The text is three times the line limit, so the written line must be cut to the limit and end
    // with the original length.
    const std::string page(3 * kModuleLineLimit, 'x');
    const TVarRec text(page);
    Model().LogInfo("%s", &text, 0);
    const std::string cut = std::string(kModuleLineLimit, 'x') + "... [cut, " + std::to_string(page.size()) + " bytes]\r\n";
    EXPECT_NE(LogText().find("] " + cut), std::string::npos) << "the line was not cut";

    // This writes ten more full-length lines than the budget can hold, so the budget is certainly
    // exhausted.
    const size_t lines = kModuleLogBudget / kModuleLineLimit + 10;
    for (size_t i = 0; i < lines; ++i) Model().LogWarning("%s", &text, 0);
    ::LogInfo("the program's own line");
    const std::string log = LogText();
    // After the drop, the file stays within the budget plus 64 KiB of slack for cut markers, line
    // headers and the program's own lines.
    EXPECT_LT(log.size(), kModuleLogBudget + 64 * 1024);
    EXPECT_EQ(LogCount("Module [/m/flood/flood.htm] has written 1048576 bytes of log lines: its further lines are dropped"), 1);
    EXPECT_EQ(LogCount("the program's own line"), 1);

    // Naming a new module starts a new budget, so its line is written again.
    ModuleLogNextModule("/m/next/next.htm");
    Model().LogError("next module's line", nullptr, -1);
    EXPECT_EQ(LogCount("next module's line"), 1);
}

// After moving to grade 1's unit 101, LoadStudyProgress returns to the stored book 3, unit 301,
// with its 185 points. It tells the rank movie with exactly one ReceiveRankScore.
TEST_F(ModelCoreTest, LoadStudyProgressRestoresTheStoredPosition) {
    AddLearner();
    Start();
    Model().SelectGrade(1);
    EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, 101);
    const size_t calls = Window().Calls.size();
    Model().LoadStudyProgress();
    EXPECT_FALSE(Records().IsFirstStudy);
    EXPECT_EQ(Content().GetCurrentBook()->Id, 3);
    EXPECT_EQ(Content().CurrentUnit->UnitHead->Id, 301);
    EXPECT_EQ(Records().VirtualCharactersStudy->TotalScore, 185);
    // The rank movie showed the points of grade 1's book: it learns the restored book's.
    ASSERT_EQ(Window().Calls.size(), calls + 1);
    EXPECT_EQ(Window().Calls.back().Name, "ReceiveRankScore");
    EXPECT_EQ(JsonParse(Window().Calls.back().Text)["TotalScore"], 185);
}

}  // namespace
}  // namespace model_test
