// The lexdrill plug-in bound as the host binds it: its commands against a recording model, and
// end to end against the real model on a copy of the demo course.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "plugins/dispatcher/tests/DemoModuleFixture.h"
#include "plugins/dispatcher/tests/ScriptPluginHost.h"

namespace {

using plugintest::TPluginHost;

const std::string kLibrary = hosttest::FixtureLibrary("lexdrill");

const std::string kWords = R"({"Units":[{"WordStudyRecord":[{"Word":"hobby","Meaning":"爱好 100%s"}]}]})";
const std::string kFreshWords = R"({"Units":[]})";

struct TCommandCase {
    const char* Row;
    std::vector<std::u16string> Calls;
    std::vector<std::string> Model;  // what the model was asked, in order
    std::vector<std::string> Movie;  // what reached the movie
};

std::string Logged(const std::string& name) { return "INF TLexdrillDispatcher.OnScriptInvoke [" + name + "]"; }

const TCommandCase kCommandCases[] = {
    {"entry sends the word records",
     {u"EnterLexdrill"},
     {Logged("EnterLexdrill"), "INF TLexdrillController.Start", "GetWordStudyRecords"},
     {"call receivewords=" + kWords}},
    {"the exercise report enters the same way and reads the records afresh",
     {u"EnterLexdrill", u"EnterExerciseReport"},
     {Logged("EnterLexdrill"), "INF TLexdrillController.Start", "GetWordStudyRecords", Logged("EnterExerciseReport"),
      "INF TLexdrillController.Start", "GetWordStudyRecords"},
     {"call receivewords=" + kWords, "call receivewords=" + kFreshWords}},
    {"leaving the report only logs",
     {u"EnterExerciseReport", u"LeaveExerciseReport"},
     {Logged("EnterExerciseReport"), "INF TLexdrillController.Start", "GetWordStudyRecords",
      Logged("LeaveExerciseReport"), "INF TLexdrillController.Stop"},
     {"call receivewords=" + kWords}},
    {"leaving before the first entry is only logged", {u"LeaveExerciseReport"}, {Logged("LeaveExerciseReport")}, {}},
    {"other names, also those differing in case, are only logged",
     {u"LeaveLexdrill", u"enterlexdrill", u"EnterExercisereport", u"leaveexercisereport", u""},
     {Logged("LeaveLexdrill"), Logged("enterlexdrill"), Logged("EnterExercisereport"), Logged("leaveexercisereport"),
      Logged("")},
     {}},
};

TEST(Lexdrill, Commands) {
    for (const TCommandCase& row : kCommandCases) {
        SCOPED_TRACE(row.Row);
        TPluginHost host(kLibrary);
        ASSERT_TRUE(host.Bound);
        host.Model.WordRecords = {kWords, kFreshWords};
        for (const std::u16string& name : row.Calls) host.Call(name);
        EXPECT_EQ(host.Model.Calls, row.Model);
        EXPECT_EQ(host.Movie(), row.Movie);
    }
}

TEST(Lexdrill, ExportsOnlyTheScriptPluginContract) {
    EXPECT_EQ(plugintest::DefinedExports(kLibrary), plugintest::kScriptPluginExports);
}

class LexdrillOnDemo : public plugintest::DemoModuleTest {};

// The movie gets the model's own word-record document, read afresh at each entry, so a result
// saved in between shows.
TEST_F(LexdrillOnDemo, WordRecordsComeFromTheModel) {
    Open("lexdrill");
    std::vector<std::string> sent;
    for (const char16_t* entry : {u"EnterLexdrill", u"EnterExerciseReport"}) {
        Call(entry);
        std::string records;
        Model().GetWordStudyRecords(records);
        EXPECT_EQ(Movie(), std::vector<std::string>{"call receivewords=" + records});
        const TJsonValue document = JsonParse(records);
        EXPECT_EQ(document["CurrentUnitId"], 301);
        EXPECT_EQ(document["Units"].size(), 3u);
        sent.push_back(records);
        // Word 42 ("music") was answered wrongly in the demo learner's meaning choice.
        Model().SaveWordStudyResult(R"({"Score":0,"ResultDetail":[{"Id":42,"Mastered":true}]})", 3);
    }
    EXPECT_NE(sent[0], sent[1]);
    Call(u"LeaveExerciseReport");
    EXPECT_EQ(LogCount("TLexdrillDispatcher.OnScriptInvoke ["), 3);
    EXPECT_EQ(LogCount("TLexdrillController.Start"), 2);
    EXPECT_EQ(LogCount("TLexdrillController.Stop"), 1);
}

}  // namespace
