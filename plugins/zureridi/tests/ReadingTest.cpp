// Readings end to end: the real plug-in bound through the module host, the host's speech
// manager recording an espeak-ng reading of the demo passage from the virtual device, the
// evaluation engine scoring it while it plays in.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/host/tests/HostTestSupport.h"
#include "plugins/zureridi/tests/ReadingHost.h"

using namespace zureriditest;

namespace {

// Pace of the virtual microphone: fast, yet slow enough for the engine to follow.
const char* const kSpeed = "4";

double SecondsOf(const std::string& wav) {
    double seconds = 0;
    talvic::testing::ReadSamples(wav, nullptr, &seconds);
    return seconds;
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

// The words of the first `share` of a text.
std::string FirstPart(const std::string& text, double share) {
    std::vector<std::string> words;
    std::string word;
    for (std::istringstream in(text); in >> word;) words.push_back(word);
    std::string out;
    for (size_t i = 0; i < words.size() * share; ++i) out += words[i] + " ";
    return out;
}

}  // namespace

TEST(ZureridiReading, WordsAreScoredInReadingOrderWhileTheReadingPlaysIn) {
    const int threadsBefore = ThreadCount();
    {
        TReadingHost host("full");
        double seconds = 0;
        host.Start(kSpeed);
        host.Microphone(Spoken(host.Passage.DisplayText(), &seconds));
        host.Command("startgame");
        ASSERT_EQ(host.Movie.Received.size(), 1u);
        EXPECT_EQ(host.Movie.Received[0].Text, "call ReceiveText=" + host.Passage.DisplayText());

        host.Command("starttimer1");
        const Clock::time_point started = Clock::now();
        EXPECT_TRUE(host.Movie.Has("call flashvars=readtimeout=0"));
        ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Has("invoke readover()"); }, 90s));
        EXPECT_FALSE(host.Movie.Has("call flashvars=readtimeout=1"));

        // Words come in reading order, nearly every word is shown, and the first ones while
        // the microphone still plays the reading in.
        const std::vector<TMovieWindow::TWord> words = host.Movie.Words();
        ASSERT_FALSE(words.empty());
        const auto playedIn = started + std::chrono::milliseconds(static_cast<int>(seconds * 1000 / std::stod(kSpeed)));
        EXPECT_LT(words.front().At, playedIn - 1s);
        std::vector<int> firstSeen;
        for (const auto& w : words)
            if (std::find(firstSeen.begin(), firstSeen.end(), w.Display) == firstSeen.end()) firstSeen.push_back(w.Display);
        EXPECT_TRUE(std::is_sorted(firstSeen.begin(), firstSeen.end()));
        const std::vector<int> positions = host.Passage.WordPositions();
        int shown = 0;
        for (int p : positions) shown += std::count(firstSeen.begin(), firstSeen.end(), p) > 0;
        EXPECT_GE(shown, static_cast<int>(positions.size() * 9 / 10)) << "of " << positions.size();
        // Punctuation is never where a word is shown.
        for (int d : firstSeen) EXPECT_TRUE(std::count(positions.begin(), positions.end(), d)) << d;
        // "readover" ends the reading: nothing follows it, and the recording is saved.
        EXPECT_EQ(host.Movie.Received.back().Text, "invoke readover()");
        host.RunUntil([] { return false; }, 300ms);
        EXPECT_EQ(host.Movie.Received.back().Text, "invoke readover()");
        EXPECT_FALSE(host.Speech->Recording());
        EXPECT_GT(SecondsOf(host.SpFile()), seconds * 0.9);

        host.Unload();
        const std::vector<std::string> log = host.PluginLines();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), "Dll Enter.");
        EXPECT_EQ(log.back(), "Dll Leave.");
        EXPECT_TRUE(Contains(log, "TZureridiController.StartRead"));
        EXPECT_TRUE(Contains(log, "EvaThread Execute End"));
        EXPECT_TRUE(Contains(log, "TEvaProcessThread End"));
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(ZureridiReading, AReadingThatStopsHalfwayTimesOut) {
    TReadingHost host("half");
    host.Start(kSpeed);
    host.Microphone(Spoken(FirstPart(host.Passage.DisplayText(), 0.5)));
    host.Command("startgame");
    host.Command("starttimer1");
    ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Has("call flashvars=readtimeout=1"); }, 90s));
    EXPECT_FALSE(host.Movie.Has("invoke readover()"));
    const std::vector<int> positions = host.Passage.WordPositions();
    int maxShown = -1;
    for (const auto& w : host.Movie.Words()) maxShown = std::max(maxShown, w.Display);
    EXPECT_GT(maxShown, positions[positions.size() / 4]);
    EXPECT_LT(maxShown, positions[positions.size() * 3 / 4]);
    EXPECT_FALSE(host.Speech->Recording());
    EXPECT_TRUE(std::filesystem::exists(host.SpFile()));
}

// The microphone lost in the middle of a reading ends it as a failed evaluation ends: the
// recording and the engine's input stop, both threads end, the movie hears "readtimeout=1"
// within two seconds, and the log says why.
TEST(ZureridiReading, AMicrophoneLostInTheMiddleOfAReadingEndsIt) {
    const int threadsBefore = ThreadCount();
    {
        TReadingHost host("unplug");
        host.Start(kSpeed);
        host.Microphone(Spoken(host.Passage.DisplayText()));
        host.Command("startgame");
        host.Command("starttimer1");
        ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Words().size() >= 3; }, 60s));
        ASSERT_TRUE(host.Speech->Mgr->Engine->RunTextCommand("device", "unplug", ""));
        const Clock::time_point unplugged = Clock::now();
        ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Has("call flashvars=readtimeout=1"); }, 10s));
        EXPECT_LT(Clock::now() - unplugged, 2s);
        EXPECT_FALSE(host.Speech->Recording());
        const size_t words = host.Movie.Words().size();
        ASSERT_TRUE(host.RunUntil(
            [&] {
                const std::vector<std::string> log = host.PluginLines();
                return Contains(log, "EvaThread Execute End") && Contains(log, "TEvaProcessThread End");
            },
            10s));
        host.RunUntil([] { return false; }, 300ms);
        EXPECT_FALSE(host.Movie.Has("invoke readover()"));
        EXPECT_EQ(host.Movie.Words().size(), words) << "words after the reading ended";
        EXPECT_TRUE(Contains(host.PluginLines(), "TZureridiController.OnRecordEnd Error[the recording device failed] "
                                                 "File[" + host.SpFile() + "]"));

        // The learner plugs the microphone back in and reads again.
        host.Movie.Received.clear();
        host.Command("starttimer1");
        EXPECT_TRUE(host.Movie.Has("call flashvars=readtimeout=0"));
        EXPECT_TRUE(host.RunUntil([&] { return !host.Movie.Words().empty(); }, 60s));
        host.Unload();
        EXPECT_FALSE(host.Speech->Mgr->OnRecordEnd.IsSet());
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(ZureridiReading, EndgameStopsAReadingWithoutReadover) {
    TReadingHost host("endgame");
    host.Start(kSpeed);
    host.Microphone(Spoken(host.Passage.DisplayText()));
    host.Command("startgame");
    host.Command("starttimer1");
    ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Words().size() >= 3; }, 60s));
    host.Movie.Received.clear();
    host.Command("endgame");
    ASSERT_FALSE(host.Movie.Received.empty());
    EXPECT_EQ(host.Movie.Received[0].Text, "call flashvars=readtimeout=0");
    EXPECT_FALSE(host.Speech->Recording());
    EXPECT_TRUE(std::filesystem::exists(host.SpFile()));
    host.RunUntil([] { return false; }, 1500ms);
    EXPECT_FALSE(host.Movie.Has("invoke readover()"));
    EXPECT_FALSE(host.Movie.Has("call flashvars=readtimeout=1"));
    EXPECT_LE(host.Movie.Words().size(), 1u);

    // A new reading can start right away.
    host.Movie.Received.clear();
    host.Command("starttimer1");
    EXPECT_TRUE(host.Movie.Has("call flashvars=readtimeout=0"));
    EXPECT_TRUE(host.RunUntil([&] { return !host.Movie.Words().empty(); }, 60s));
}

TEST(ZureridiReading, ASecondStartEndsTheRunningReadingFirst) {
    TReadingHost host("restart");
    host.Start(kSpeed);
    host.Microphone(Spoken(host.Passage.DisplayText()));
    host.Command("startgame");
    host.Command("starttimer1");
    ASSERT_TRUE(host.RunUntil([&] { return host.Movie.Words().size() >= 2; }, 60s));
    host.Movie.Received.clear();
    host.Command("starttimer1");
    EXPECT_EQ(host.Movie.Received.back().Text, "call flashvars=readtimeout=0");
    EXPECT_TRUE(host.Speech->Recording());
    // The new reading is scored from its first word on.
    host.Movie.Received.clear();
    ASSERT_TRUE(host.RunUntil([&] { return !host.Movie.Words().empty(); }, 60s));
    EXPECT_LT(host.Movie.Words().front().Display, 3);
}

// The host unloads the library whenever another module is opened, also in the middle of a
// reading: the recording stops, the manager no longer calls into the library, every thread of
// the library has ended before its code goes away, and nothing it held is left behind.
TEST(ZureridiReading, UnloadingInTheMiddleOfAReadingLeavesNothingBehind) {
    const int threadsBefore = ThreadCount();
    {
        TReadingHost host("unload");
        host.Start(kSpeed);
    host.Microphone(Spoken(host.Passage.DisplayText()));
        for (size_t wordsFirst : {0u, 1u, 4u, 0u, 2u}) {
            SCOPED_TRACE(wordsFirst);
            if (!host.View) host.Load();
            host.Command("startgame");
            host.Command("starttimer1");
            host.RunUntil([&] { return host.Movie.Words().size() >= wordsFirst; }, 60s);
            ASSERT_TRUE(host.Speech->Recording());
            host.Movie.Received.clear();
            host.Unload();
            EXPECT_FALSE(hosttest::IsMapped(host.Library));
            EXPECT_FALSE(host.Speech->Mgr->OnRecordData.IsSet());
            EXPECT_FALSE(host.Speech->Mgr->OnRecordEnd.IsSet());
            EXPECT_FALSE(host.Speech->Recording());
            // What was queued for the library's window is dropped with it.
            host.RunUntil([] { return false; }, 100ms);
            EXPECT_TRUE(host.Movie.Received.empty());
            const std::vector<std::string> log = host.PluginLines();
            ASSERT_FALSE(log.empty());
            EXPECT_EQ(log.back(), "Dll Leave.");
        }
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

TEST(ZureridiReading, AGameWithoutItsPassageFilesStartsNoReading) {
    const int threadsBefore = ThreadCount();
    {
        TReadingHost host("missing");
        host.Start(kSpeed);
        std::filesystem::remove(host.Passage.ScriptFile);
        host.Command("startgame");
        EXPECT_TRUE(host.Movie.Has("call ReceiveText="));
        host.Command("starttimer1");
        EXPECT_TRUE(host.Movie.Has("call flashvars=readtimeout=1"));
        EXPECT_FALSE(host.Speech->Recording());
        host.Unload();
        const std::vector<std::string> log = host.PluginLines();
        EXPECT_FALSE(Contains(log, "TEvaProcessThread Start"));
    }
    EXPECT_EQ(ThreadCount(), threadsBefore);
}
