// The dispatcher's movie commands, its two wrappers and the controller's handlers, with the
// lines they log; no reading runs here.
#include <gtest/gtest.h>

#include "plugins/zureridi/tests/ZureridiTestSupport.h"
#include "plugins/zureridi/uFrmNull.h"
#include "plugins/zureridi/uZureridiDispatcher.h"

using namespace zureriditest;

namespace {

// Every string the two script functions below pass on, in call order; it is shared by all tests,
// so the fixture and Call clear it before use.
std::vector<std::string> gReceived;

// Set as the dispatcher's FCallScript: records "call name=value", e.g. "call
// flashvars=readtimeout=0", and returns true so the dispatcher treats every call as delivered.
bool CallScript(const char16_t* name, const char16_t* value) {
    gReceived.push_back("call " + fixture::Narrow(name) + "=" + fixture::Narrow(value));
    return true;
}
// Set as FInvokeScript: high is the index of the last argument, so high + 1 values are rendered;
// the tests expect each as type code and value, e.g. two integers as "WordEvaResult(0:2,0:0)", and
// high -1 as "readover()".
bool InvokeScript(const char16_t* name, const TVarRec* args, int32_t high) {
    gReceived.push_back("invoke " + fixture::Narrow(name) + "(" +
                        fixture::RenderTypedValues({args, static_cast<size_t>(high + 1)}) + ")");
    return true;
}

// Gives each test its own temporary folder with a one-sentence passage, a model pointing at it and
// at the speech host's manager, and a dispatcher wired to that model and to the two recording
// functions.
class Commands : public ::testing::Test {
protected:
    // log can take folder because folder is declared before log and members are built in
    // declaration order.
    Commands() : folder(talvic::testing::MakeTempFolder("zureridi_commands")), log(folder) {
        model.ContentFile = folder + "/passage.json";
        model.ScriptFile = folder + "/passage.txt";
        model.RecordPath = folder;
        model.Speech = speech.Mgr.get();
        // One sentence of two phrases, "Hi" and "."; startgame later sends it as "Hi . Hi . Hi .",
        // three copies joined by spaces.
        WriteFile(model.ContentFile, PassageJson({{{"Hi", "hi"}, {".", ""}}}));
        WriteFile(model.ScriptFile, "[content]\r\nHi.\r\n[keywords]\r\n");
        dispatcher.FModel = &model;
        dispatcher.FCallScript = CallScript;
        dispatcher.FInvokeScript = InvokeScript;
        // gReceived outlives each fixture, so strings left by an earlier test are dropped here.
        gReceived.clear();
    }
    ~Commands() override { std::filesystem::remove_all(folder); }

    // A module call with one text argument; what reached the host and what was logged.
    std::pair<std::vector<std::string>, std::vector<std::string>> Call(const char16_t* name, const char* command) {
        gReceived.clear();
        // Reading the new messages once first discards lines logged before this command, so the
        // second value holds only this command's lines.
        log.NewMessages();
        dispatcher.OnScriptInvoke(name, {TVariantValue(std::string(command))});
        return {gReceived, log.NewMessages()};
    }

    std::string folder;
    TLogFile log;
    TSpeechHost speech;
    TReadingModel model;
    TFrmNull handoff;
    // Declared after handoff, so handoff is built before the dispatcher that takes it and
    // destroyed after it.
    TZureridiDispatcher dispatcher{handoff};
};

using Lines = std::vector<std::string>;
// The first line logged for a call named exactly "CallFromFlash"; other names log their own name
// instead, as the rows below show.
const std::string kInvoke = "TZureridiDispatcher.OnScriptInvoke [CallFromFlash]";

}  // namespace

// Only the call name "CallFromFlash" and commands in exact lower case get past the first log line;
// of those, timeoutreset sends readtimeout=0, while exitfromapp and an early starttimer1 only log.
TEST_F(Commands, OnlyExactNamesAreHandled) {
    struct Row {
        const char* name;
        const char16_t* call;
        const char* command;
        Lines received;
        Lines logged;
    };
    const Row rows[] = {
        {"timeoutreset", u"CallFromFlash", "timeoutreset", {"call flashvars=readtimeout=0"},
         {kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[timeoutreset]",
          "TZureridiDispatcher.DoCallScript [flashvars][readtimeout=0]"}},
        {"call name in another case", u"callFromFlash", "timeoutreset", {},
         {"TZureridiDispatcher.OnScriptInvoke [callFromFlash]"}},
        {"another call name", u"Other", "startgame", {}, {"TZureridiDispatcher.OnScriptInvoke [Other]"}},
        {"command in another case", u"CallFromFlash", "TimeoutReset", {},
         {kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[TimeoutReset]"}},
        {"startgame in another case", u"CallFromFlash", "StartGame", {},
         {kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[StartGame]"}},
        {"exitfromapp", u"CallFromFlash", "exitfromapp", {},
         {kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[exitfromapp]"}},
        // Before any "startgame": no model in the controller, so no reading starts ...
        {"starttimer1 before a game", u"CallFromFlash", "starttimer1", {},
         {kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[starttimer1]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto [received, logged] = Call(row.call, row.command);
        EXPECT_EQ(received, row.received);
        EXPECT_EQ(logged, row.logged);
    }
    // No row, starttimer1 included, left the speech manager recording.
    EXPECT_FALSE(speech.Recording());
}

TEST_F(Commands, EndgameStopsTheSpeechManagerOnceAGameStarted) {
    // ... and "endgame" only sends "readtimeout=0".
    auto [before, beforeLines] = Call(u"CallFromFlash", "endgame");
    EXPECT_EQ(before, Lines{"call flashvars=readtimeout=0"});
    EXPECT_EQ(beforeLines, (Lines{kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[endgame]",
                                  "TZureridiDispatcher.DoCallScript [flashvars][readtimeout=0]"}));

    // startgame sends the passage text and hands the controller the model and the speech manager's
    // record data.
    auto [game, gameLines] = Call(u"CallFromFlash", "startgame");
    EXPECT_EQ(game, Lines{"call ReceiveText=Hi . Hi . Hi ."});
    EXPECT_TRUE(speech.Mgr->OnRecordData.IsBoundTo(dispatcher.Controller.get()));
    EXPECT_EQ(dispatcher.Controller->Model, &model);

    auto [end, endLines] = Call(u"CallFromFlash", "endgame");
    EXPECT_EQ(end, Lines{"call flashvars=readtimeout=0"});
    // At least five lines keep the last one apart from the four checked first; the lines between
    // the two Stop lines are not checked.
    ASSERT_GE(endLines.size(), 5u);
    EXPECT_EQ(Lines(endLines.begin(), endLines.begin() + 4),
              (Lines{kInvoke, "TZureridiDispatcher.DoCallScript CallFromFlash[endgame]",
                     "TZureridiDispatcher.DoCallScript [flashvars][readtimeout=0]", "【FLOWSTOP】TSpeechMgr.Stop 1"}));
    EXPECT_EQ(endLines.back(), "【FLOWSTOP】TSpeechMgr.Stop 2");
}

TEST_F(Commands, WordResultsReachTheMovieAtTheirDisplayPosition) {
    TZureridiController& controller = *dispatcher.Controller;
    // Word numbers by display position: word 1 sits at positions 1 and 2 and the rows expect it at
    // 2; word 9 sits nowhere and is expected at 0.
    controller.WordIndexList = {0, 1, 1, 2};
    struct Row {
        int word;
        const char* status;
        Lines received;
    };
    const Row rows[] = {
        {1, "0", {"invoke WordEvaResult(0:2,0:0)"}},
        {2, "2", {"invoke WordEvaResult(0:3,0:2)"}},
        {0, "1", {"invoke WordEvaResult(0:0,0:1)"}},
        {2, "10", {"invoke WordEvaResult(0:3,0:1)"}},  // holds "ureadstatus=1"
        {1, "-1", {}},
        {9, "0", {"invoke WordEvaResult(0:0,0:0)"}},  // a number no display item carries
    };
    for (const Row& row : rows) {
        gReceived.clear();
        log.NewMessages();
        TrackInfo info{3, row.word, std::stoi(row.status), 0, 80, 90, 70, 95, 1200, 1500};
        controller.OnWordResult(row.word, "readpos", TrackInfoLine(info));
        SCOPED_TRACE("word " + std::to_string(row.word) + ", status " + row.status);
        EXPECT_EQ(gReceived, row.received);
        // A "src WordIndex" line is logged for every record; the DoInvokeScript line follows only
        // when the movie got a call, with status "10" logged as 1 like the call itself.
        Lines logged = {"src WordIndex is [" + std::to_string(row.word) + "]"};
        if (!row.received.empty())
            logged.push_back("TZureridiDispatcher.DoInvokeScript [WordEvaResult], Pars [" +
                             std::to_string(controller.FindDisplayIndex(row.word)) + "," +
                             (std::string(row.status) == "10" ? "1" : row.status) + "]");
        EXPECT_EQ(log.NewMessages(), logged);
    }
    // The record line names nine fields, without the word number, and prints timeEnd unsigned,
    // here 4294967295.
    EXPECT_EQ(TrackInfoLine({3, 7, -1, 3, 0, 0, 60, 60, 0, 4294967295u}),
              "UType=3|ureadstatus=-1|errcheckstatus=3|score=0|accuracy=0|fluency=60|confidence=60|timeBegin=0|"
              "timeEnd=4294967295");
}

// OnEvaEnd(1) ends with a readover call without arguments; OnEvaEnd(0) sends readtimeout=1 instead
// and no readover.
TEST_F(Commands, EndNoticeSendsReadoverOnlyForACompleteReading) {
    TZureridiController& controller = *dispatcher.Controller;
    gReceived.clear();
    log.NewMessages();
    controller.OnEvaEnd(1);
    EXPECT_EQ(gReceived, Lines{"invoke readover()"});
    EXPECT_TRUE(log.Has("TZureridiDispatcher.DoInvokeScript [readover]"));
    gReceived.clear();
    controller.OnEvaEnd(0);
    EXPECT_EQ(gReceived, Lines{"call flashvars=readtimeout=1"});
}

TEST_F(Commands, WordsQueuedBeforeTheEndNoticeReachTheMovieBeforeReadover) {
    // The engine sends its last records (its final alignment) right before the end notice;
    // they are passed on, in order, before the result thread is told to end.
    TZureridiController& controller = *dispatcher.Controller;
    controller.WordIndexList = {0, 1, 2};
    TEvaProcessThread results(controller.ResultQueue, handoff);
    // Each record the thread hands on becomes a WordEvaResult call through the controller.
    results.FOnWordResult = [&](int32_t n, const std::string& tag, const std::string& line) {
        controller.OnWordResult(n, tag, line);
    };
    controller.ProcessThread = &results;
    // WordIndexList is {0, 1, 2}, so words 1 and 2 are expected at display positions 1 and 2, each
    // with status 0.
    for (int word : {1, 2}) controller.ResultQueue.Push(TrackInfo{3, word, 0, 0, 90, 90, 90, 95, 100, 200});
    gReceived.clear();
    controller.OnEvaEnd(1);
    EXPECT_EQ(gReceived, (Lines{"invoke WordEvaResult(0:1,0:0)", "invoke WordEvaResult(0:2,0:0)", "invoke readover()"}));
    // OnEvaEnd also ended the result thread after passing its queued words on.
    EXPECT_TRUE(results.Terminated());
    // Cleared before results goes out of scope, so the controller keeps no pointer to a destroyed
    // local.
    controller.ProcessThread = nullptr;
}
