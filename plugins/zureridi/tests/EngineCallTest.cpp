// What a reading asks of the evaluation engine and what each notice of the engine does, against
// engine functions defined here (they take precedence over the engine library's).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/uiloop/UiLoop.h"
#include "plugins/zureridi/tests/ZureridiTestSupport.h"
#include "plugins/zureridi/uEvaThread.h"
#include "plugins/zureridi/uFrmNull.h"

using namespace std::chrono_literals;
using zureriditest::TLogFile;

namespace {

// Guards the call list and the stored callback, which the evaluation thread writes while the test
// thread reads them.
std::mutex gLock;
std::vector<std::string> gCalls;
KsvCallback gCallback = nullptr;
void* gUserData = nullptr;

void Record(std::string call) {
    std::lock_guard lock(gLock);
    gCalls.push_back(std::move(call));
}

// Returns a copy taken under the lock, so callers can scan it while the thread goes on recording.
std::vector<std::string> Calls() {
    std::lock_guard lock(gLock);
    return gCalls;
}

}  // namespace

extern "C" {
// Hands out handle 7, the handle the second test passes to EvaCallBack.
int32_t KsvCreateInstance(KsvHandle* handle, void*, void*) {
    Record("KsvCreateInstance");
    *handle = 7;
    return 0;
}
int32_t KsvDestroyInstance(KsvHandle* handle) {
    Record("KsvDestroyInstance");
    *handle = 0;
    return 0;
}
int32_t KsvSetParam(KsvHandle, const char* name, const char* value, int32_t len) {
    // The value is taken by its given length, so it need not end in a terminator.
    Record(std::string("KsvSetParam ") + name + "=" + std::string(value, static_cast<size_t>(len)));
    return 0;
}
// Keeps the callback and its user data for KsvInputFinish, which calls back at once.
int32_t KsvInputBegin(KsvHandle, const void*, int32_t, KsvCallback callback, void* userData) {
    {
        std::lock_guard lock(gLock);
        gCallback = callback;
        gUserData = userData;
    }
    Record("KsvInputBegin");
    return 0;
}
int32_t KsvInputAppend(KsvHandle, const void*, int32_t) {
    Record("KsvInputAppend");
    return 0;
}
// The evaluation is complete at once, so the thread does not wait for it.
int32_t KsvInputFinish(KsvHandle handle, int32_t) {
    Record("KsvInputFinish");
    // Uses the callback stored by KsvInputBegin, which the expected call order puts before
    // KsvInputFinish.
    gCallback(handle, KSV_NOTICE_STATE, KSV_STATE_PROCESSED, 0, gUserData);
    return 0;
}
int32_t KsvFinalProcess(KsvHandle, int32_t) {
    Record("KsvFinalProcess");
    return 0;
}
// Copies the input unchanged and reports the same size; out must hold at least len bytes.
int32_t enc(const void* data, int32_t len, void* out, int32_t* size) {
    std::memcpy(out, data, static_cast<size_t>(len));
    *size = len;
    return 0;
}
}

namespace {

// Polls every 5 ms for up to 10 s, then checks once more, so a condition met right at the deadline
// still counts.
bool WaitFor(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

// Matches whole recorded lines only, e.g. "KsvInputBegin".
bool Called(const std::string& call) {
    for (const std::string& c : Calls())
        if (c == call) return true;
    return false;
}

using Lines = std::vector<std::string>;

}  // namespace

// Both rows expect the same three parameters in order, with track_type=hard added last only for a
// hard reading; each reading then runs begin, append, finish, final process and destroy in that
// order.
TEST(ZureridiEngine, AReadingSetsTheEngineParametersInOrderThenFeedsItAndEndsIt) {
    const struct {
        bool hard;
        Lines parameters;
    } rows[] = {
        {true,
         {"KsvSetParam category=read_chapter", "KsvSetParam end_detect=8000", "KsvSetParam auto_tracking=only",
          "KsvSetParam track_type=hard"}},
        {false, {"KsvSetParam category=read_chapter", "KsvSetParam end_detect=8000", "KsvSetParam auto_tracking=only"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hard ? "hard" : "not hard");
        {
            std::lock_guard lock(gLock);
            // Calls from the previous row are dropped before the next thread starts.
            gCalls.clear();
        }
        TResultQueue results;
        TAudioQueue audio;
        TFrmNull handoff;
        TEvaThread thread("Hi.", row.hard, results, audio, handoff);
        thread.Resume();
        // Audio is queued only after input has begun, so the one block pushed next is expected as
        // one KsvInputAppend.
        ASSERT_TRUE(WaitFor([] { return Called("KsvInputBegin"); }));
        // One block of four zero bytes.
        audio.Push(TAudioBlockPtr(new TAudioBlock{4, new uint8_t[4]{}}));
        ASSERT_TRUE(WaitFor([] { return Called("KsvInputAppend"); }));
        // Clearing Running lets the thread finish its input; KsvInputFinish above reports the
        // evaluation processed at once, so the thread goes on to the final process and destroy
        // without waiting.
        thread.Running = false;
        ASSERT_TRUE(WaitFor([&] { return thread.Finished(); }));
        Lines expected = {"KsvCreateInstance"};
        expected.insert(expected.end(), row.parameters.begin(), row.parameters.end());
        expected.insert(expected.end(),
                        {"KsvInputBegin", "KsvInputAppend", "KsvInputFinish", "KsvFinalProcess", "KsvDestroyInstance"});
        EXPECT_EQ(Calls(), expected);
    }
}

// Calls EvaCallBack directly, with handle 7, for each kind of notice and checks its return value,
// the Running flag, the handlers run on the loop, the word records queued and the lines logged.
TEST(ZureridiEngine, EachNoticeOfTheEngineDoesItsPart) {
    TLogFile log(talvic::testing::MakeTempFolder("zureridi_engine"));
    TResultQueue results;
    TAudioQueue audio;
    TPlainUiLoop loop;
    TFrmNull handoff;
    // Steps handed off by the callback run only when the loop processes them, which happens right
    // after each call below.
    handoff.SetLoop(&loop);
    TEvaThread thread("Hi.", true, results, audio, handoff);  // never started: only its callback runs
    Lines handled;
    thread.FOnEnd = [&](int32_t value) { handled.push_back("end " + std::to_string(value)); };
    thread.FOnFinal = [&] { handled.push_back("final"); };

    TrackInfo word{KSV_UNIT_WORD, 4, KSV_READ_OK, 0, 90, 91, 92, 93, 100, 200};
    // Same record apart from unit type 2, which the callback logs and does not queue.
    TrackInfo sentence = word;
    sentence.unit_type = 2;
    // A record reaches the callback as its address in the notice's value; the null-record row
    // passes 0.
    const auto address = [](const TrackInfo& info) { return reinterpret_cast<intptr_t>(&info); };
    const struct {
        const char* name;
        int32_t type;
        intptr_t value;
        int32_t extra;
        bool userData;
        int32_t result;
        bool running;      // afterwards
        Lines handled;     // on the user-interface thread
        size_t queued;     // word records
        const char* logged;
    } rows[] = {
        {"no user data", KSV_NOTICE_TRACK, address(word), 0, false, -1, true, {}, 0, nullptr},
        {"a word", KSV_NOTICE_TRACK, address(word), 0, true, 0, true, {}, 1, nullptr},
        {"another unit type", KSV_NOTICE_TRACK, address(sentence), 0, true, 0, true, {}, 0, "TrackInfo.unit_type is [2]"},
        {"a null record", KSV_NOTICE_TRACK, 0, 0, true, -1, true, {}, 0, "Unknown Exception: EvaCallBack, ERROR["},
        {"end of a complete reading", KSV_NOTICE_END, KSV_END_READING, KSV_END_COMPLETE, true, 0, false, {"end 1"}, 0, nullptr},
        {"end of a failed reading", KSV_NOTICE_END, KSV_END_READING, KSV_END_FAILED, true, 0, false, {"end 0"}, 0, nullptr},
        {"final", KSV_NOTICE_STATE, KSV_STATE_FINAL, 0, true, 0, false, {"final"}, 0, nullptr},
        {"another notice", KSV_NOTICE_END, 1, 0, true, 0, true, {}, 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        results.Clear();
        handled.clear();
        // Set again before each row, since the end and final rows clear it.
        thread.Running = true;
        log.NewMessages();
        EXPECT_EQ(EvaCallBack(7, row.type, row.value, row.extra, row.userData ? &thread : nullptr), row.result);
        // Runs the FOnEnd and FOnFinal steps the callback queued, so handled is complete before it
        // is checked.
        loop.ProcessPending();
        EXPECT_EQ(thread.Running.load(), row.running);
        EXPECT_EQ(handled, row.handled);
        ASSERT_EQ(results.Count(), row.queued);
        if (row.queued) {
            const TrackInfo queued = *results.Pop();
            // The queued record must be a byte-for-byte copy of the word record.
            EXPECT_EQ(std::memcmp(&queued, &word, sizeof word), 0);
        }
        const Lines lines = log.NewMessages();
        ASSERT_FALSE(lines.empty());
        // Every notice, rejected ones included, first logs its type, value and extra as raw
        // numbers.
        EXPECT_EQ(lines.front(), "EvaCallBack " + std::to_string(row.type) + ", " + std::to_string(row.value) + ", " +
                                     std::to_string(row.extra));
        if (row.logged) {
            ASSERT_EQ(lines.size(), 2u);
            // Only the start is compared, since the text after the prefix is not fixed here.
            EXPECT_TRUE(lines[1].starts_with(row.logged)) << lines[1];
        } else {
            EXPECT_EQ(lines.size(), 1u);
        }
    }
}
