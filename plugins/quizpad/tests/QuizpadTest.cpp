// The quizpad plug-in bound as the host binds it: its commands against a recording model, and
// end to end against the real model on a copy of the demo course.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugins/dispatcher/tests/DemoModuleFixture.h"
#include "plugins/dispatcher/tests/ScriptPluginHost.h"

namespace {

using plugintest::TPluginHost;

// The plug-in library under test, bound afresh for each command row and checked for its exports.
const std::string kLibrary = hosttest::FixtureLibrary("quizpad");

// The first document holds directives of the log format: they must reach the log as text.
const std::string kQuestions = R"({"Questions":[{"Id":1,"Type":"选择题","Text":"100% %s %d"}]})";
// What the recording model hands out for the second GetQuestions, so a second entry can be told
// from the first.
const std::string kFreshQuestions = R"({"Questions":[]})";
// Mastered is text here; the controller passes the document to the model unparsed, so any JSON
// text serves.
const std::string kAnswer = R"({"Score":5,"ResultDetail":[{"Id":1,"Mastered":"真"}]})";

using TCalls = std::vector<std::pair<std::u16string, std::vector<TVariantValue>>>;

// One row of the command table: the calls made on a fresh host, and what the model and the movie
// must have seen.
struct TCommandCase {
    const char* Row;
    TCalls Calls;
    std::vector<std::string> Model;  // what the model was asked, in order
    std::vector<std::string> Movie;  // what reached the movie
};

// One entry as the model records it: the start log, the question read, then the document logged
// whole, with its "%s" and "%d" kept as text.
const std::vector<std::string> kEntry = {"INF TQuizpadController.Start", "GetQuestions", "INF " + kQuestions};
const std::string kSent = "call receivequestions=" + kQuestions;

// Appends then to a copy of first, so rows can extend kEntry without changing it.
std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// In the answer rows the log shows SaveQuestionStudyResult(0): 0 is the study function the
// controller stores under, and the second argument 7 is ignored because only the first argument is
// read.
const TCommandCase kCommandCases[] = {
    {"entry sends the questions and logs them whole", {{u"EnterQuizpad", {TVariantValue("")}}}, kEntry, {kSent}},
    {"every entry reads the questions afresh",
     {{u"EnterQuizpad", {TVariantValue("")}}, {u"EnterQuizpad", {TVariantValue("")}}},
     Join(kEntry, {"INF TQuizpadController.Start", "GetQuestions", "INF " + kFreshQuestions}),
     {kSent, "call receivequestions=" + kFreshQuestions}},
    {"answers are saved for the quizpad function",
     {{u"EnterQuizpad", {TVariantValue("")}}, {u"ExerciseResult", {TVariantValue(kAnswer), TVariantValue(7)}}},
     Join(kEntry, {"INF TQuizpadController.SaveExerciseResult", "SaveQuestionStudyResult(0) " + kAnswer}),
     {kSent}},
    {"a wide-text answer arrives as the same narrow text",
     {{u"EnterQuizpad", {TVariantValue("")}},
      {u"ExerciseResult", {TVariantValue(talvic::text::Utf8ToUtf16(kAnswer).value())}}},
     Join(kEntry, {"INF TQuizpadController.SaveExerciseResult", "SaveQuestionStudyResult(0) " + kAnswer}),
     {kSent}},
    {"an answer without argument is ignored",
     {{u"EnterQuizpad", {TVariantValue("")}}, {u"ExerciseResult", {}}},
     kEntry,
     {kSent}},
    {"leaving only logs", {{u"EnterQuizpad", {TVariantValue("")}}, {u"LeaveQuizpad", {TVariantValue("")}}},
     Join(kEntry, {"INF TQuizpadController.Stop"}), {kSent}},
    {"before the first entry nothing reaches the model",
     {{u"ExerciseResult", {TVariantValue(kAnswer)}}, {u"LeaveQuizpad", {TVariantValue("")}}},
     {},
     {}},
    {"names that differ in case or spacing do nothing",
     {{u"enterquizpad", {TVariantValue("")}},
      {u"ENTERQUIZPAD", {TVariantValue("")}},
      {u"EnterQuizPad", {TVariantValue("")}},
      {u"EnterQuizpad ", {TVariantValue("")}},
      {u"exerciseResult", {TVariantValue(kAnswer)}},
      {u"leaveQuizpad", {TVariantValue("")}}},
     {},
     {}},
    {"other names do nothing", {{u"EnterLexdrill", {TVariantValue("")}}, {u"", {TVariantValue("")}}}, {}, {}},
};

TEST(Quizpad, Commands) {
    for (const TCommandCase& row : kCommandCases) {
        SCOPED_TRACE(row.Row);
        TPluginHost host(kLibrary);
        ASSERT_TRUE(host.Bound);
        // The model gives kQuestions to the first GetQuestions and kFreshQuestions to the next, as
        // the second row expects.
        host.Model.Questions = {kQuestions, kFreshQuestions};
        for (const auto& [name, args] : row.Calls) host.Call(name, args);
        // Model calls are compared as a whole sequence, so an extra or reordered call fails the
        // row.
        EXPECT_EQ(host.Model.Calls, row.Model);
        EXPECT_EQ(host.Movie(), row.Movie);
    }
}

TEST(Quizpad, ExportsOnlyTheScriptPluginContract) {
    // The library's defined exports must match the script-plugin contract's list exactly, no more
    // and no fewer.
    EXPECT_EQ(plugintest::DefinedExports(kLibrary), plugintest::kScriptPluginExports);
}

class QuizpadOnDemo : public plugintest::DemoModuleTest {};

// The movie gets the model's own question document; an answer through the plug-in is stored,
// completes the function and shows in the unit report.
TEST_F(QuizpadOnDemo, QuestionsComeFromTheModelAndAnswersReachTheReport) {
    Open("quizpad");
    Call(u"EnterQuizpad");
    std::string questions;
    // The expected text comes from the model itself, so the test holds whatever document the demo
    // course yields.
    Model().GetQuestions(questions);
    ASSERT_NE(questions.find("My hobby is ___ the piano."), std::string::npos);
    EXPECT_EQ(Movie(), std::vector<std::string>{"call receivequestions=" + questions});
    EXPECT_EQ(LogCount("TQuizpadController.Start"), 1);
    // The document shows up in the log exactly once, whole.
    EXPECT_EQ(LogCount(questions), 1);

    const TJsonValue before = Document(&TGxModel::GetUnitReportContent);
    EXPECT_EQ(before["QuestionMastered"], 1);
    EXPECT_EQ(before["QuestionFailed"], 1);

    const std::string answer =
        R"({"Score":30,"ResultDetail":[{"Id":3001,"Mastered":true},{"Id":3002,"Mastered":true},)"
        R"({"Id":3003,"Mastered":true}]})";
    // Counting the window's calls first lets the checks below demand exactly one new call, the
    // rank score.
    const size_t rankCalls = Window().Calls.size();
    Call(u"ExerciseResult", {TVariantValue(answer)});

    EXPECT_EQ(LogCount("TQuizpadController.SaveExerciseResult"), 1);
    EXPECT_EQ(LogCount("TGxModel.SaveQuestionStudyResult Score[30]"), 1);
    EXPECT_EQ(Scalar("select IsRight from Question where QuestionId = 3002"), "True");
    // The answer completes the Quizpad study function once.
    EXPECT_EQ(Completions("Quizpad", 301), 1);
    ASSERT_EQ(Window().Calls.size(), rankCalls + 1);
    EXPECT_EQ(Window().Calls.back().Name, "AddRankScore");
    EXPECT_EQ(Window().Calls.back().Text, "30");
    const TJsonValue after = Document(&TGxModel::GetUnitReportContent);
    // The report's counts move from one mastered and one failed to two mastered and none failed.
    EXPECT_EQ(after["QuestionMastered"], 2);
    EXPECT_EQ(after["QuestionFailed"], 0);

    Call(u"LeaveQuizpad");
    EXPECT_EQ(LogCount("TQuizpadController.Stop"), 1);
    // Leaving logs the stop and sends nothing to the movie.
    EXPECT_TRUE(Movie().empty());
}

}  // namespace
