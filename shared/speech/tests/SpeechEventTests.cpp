/*
 * Tests TSpeechEvent, a slot holding one bound handler (a member function with its object, or a
 * callable), through an event that returns nothing and one that returns a value and fills an out
 * argument. The checks cover binding, comparing and copying bound methods, and calling an unbound
 * event. They also cover the threading rules: clearing or replacing waits for a call running on
 * another thread, a handler may clear or replace its own event without blocking, and a handler
 * that throws leaves no call counted as running.
 */
#include "shared/speech/uSpeechEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <type_traits>

using namespace std::chrono_literals;

namespace {

using TLevelEvent = TSpeechEvent<void(int32_t)>;
using TJudgeEvent = TSpeechEvent<int32_t(int32_t&)>;

// Level keeps the last level passed. Judge sets the out argument to 7 and returns 3, so a test can
// see both values reach the caller.
struct TListener {
    int32_t last = 0;
    void Level(int32_t level) { last = level; }
    int32_t Judge(int32_t& detail) {
        detail = 7;
        return 3;
    }
};

// A handler that holds the calling thread until released.
struct TGate {
    // entered tells the test that the worker is inside the handler, and open lets the worker
    // leave. Both are atomic because two threads use them.
    std::atomic<bool> entered{false}, open{false};
    void operator()(int32_t) {
        entered = true;
        while (!open) std::this_thread::sleep_for(1ms);
    }
};

// Polls up to 5000 times with 1 ms sleeps, so at least about 5 seconds. It returns the flag as
// last read, so a timeout gives false.
bool WaitFor(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag; ++i) std::this_thread::sleep_for(1ms);
    return flag;
}

}  // namespace

TEST(SpeechEvent, IsPlainDataComparedByItsObject) {
    // Bound methods can be copied as plain bytes.
    static_assert(std::is_trivially_copyable_v<TLevelEvent::TMethod>);
    TListener a, b;
    TLevelEvent event;
    // An unbound event converts to false, and Call returns false without running anything.
    EXPECT_FALSE(event);
    EXPECT_FALSE(event.Call(1));
    event.Set<&TListener::Level>(&a);
    EXPECT_TRUE(event.IsBoundTo(&a));
    EXPECT_FALSE(event.IsBoundTo(&b));
    EXPECT_FALSE(event.ClearIfBoundTo(&b));
    EXPECT_TRUE(event.Call(5));
    EXPECT_EQ(a.last, 5);

    // A copy taken out and set again binds the same handler.
    TLevelEvent::TMethod saved = event.Get();
    // Get returns a method equal to one built from the same member and object.
    EXPECT_EQ(saved, TLevelEvent::TMethod::Of<&TListener::Level>(&a));
    event.Set<&TListener::Level>(&b);
    event.Call(6);
    EXPECT_EQ(b.last, 6);
    event.Set(saved);
    event.Call(8);
    EXPECT_EQ(a.last, 8);

    // ClearIfBoundTo clears only when the event is bound to that object, and its result says
    // whether it did.
    EXPECT_TRUE(event.ClearIfBoundTo(&a));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Call(9));
    EXPECT_EQ(a.last, 8);

    TJudgeEvent judge;
    int32_t result = 1, detail = 0;
    // An unbound CallInto leaves result untouched. A bound one writes both the return value and
    // the out argument.
    EXPECT_FALSE(judge.CallInto(result, detail));
    EXPECT_EQ(result, 1);
    judge.Set<&TListener::Judge>(&a);
    EXPECT_TRUE(judge.CallInto(result, detail));
    EXPECT_EQ(result, 3);
    EXPECT_EQ(detail, 7);
}

// No thread may still be inside a handler once its event was cleared or replaced: its library
// may be unloaded right after.
TEST(SpeechEvent, ClearingOrReplacingWaitsForACallOnAnotherThread) {
    // Runs once clearing the event and once replacing its handler.
    for (bool replace : {false, true}) {
        TGate gate;
        TListener other;
        TLevelEvent event;
        event.Set(TLevelEvent::TMethod::OfCallable(gate));
        std::thread worker([&] { event.Call(1); });
        ASSERT_TRUE(WaitFor(gate.entered));
        // Clear and Set run on their own thread because they are expected to block their caller.
        auto cleared = std::async(std::launch::async, [&] {
            if (replace) {
                event.Set<&TListener::Level>(&other);
            } else {
                event.Clear();
            }
        });
        // While the gate holds the worker inside the handler, the change must still be waiting
        // after 150 ms. Once the gate opens, it must finish.
        EXPECT_EQ(cleared.wait_for(150ms), std::future_status::timeout) << replace;
        gate.open = true;
        EXPECT_EQ(cleared.wait_for(5s), std::future_status::ready) << replace;
        worker.join();
        EXPECT_EQ(event.IsBoundTo(&other), replace);
    }
}

// Such a handler is inside its own event; waiting for it there would never end.
TEST(SpeechEvent, AHandlerMayClearOrReplaceItsOwnEvent) {
    TLevelEvent event;
    TListener other;
    struct TSelfChanging {
        std::function<void(TSelfChanging*)> change;
        int calls = 0;
        void Level(int32_t) {
            ++calls;
            change(this);
        }
    };
    struct TCase {
        const char* name;
        std::function<void(TSelfChanging*)> change;
        bool boundToOther;
    } cases[] = {
        {"clear", [&](TSelfChanging*) { event.Clear(); }, false},
        {"clear if bound to itself", [&](TSelfChanging* self) { event.ClearIfBoundTo(self); }, false},
        {"replace", [&](TSelfChanging*) { event.Set<&TListener::Level>(&other); }, true},
    };
    for (auto& c : cases) {
        TSelfChanging handler{c.change};
        // On a worker and on the thread that set it alike.
        event.Set<&TSelfChanging::Level>(&handler);
        // The first call runs on another thread and the second on the thread that bound the
        // handler. Both return true even though the handler changes its own event.
        auto done = std::async(std::launch::async, [&] { return event.Call(1); });
        ASSERT_EQ(done.wait_for(5s), std::future_status::ready) << c.name;
        EXPECT_TRUE(done.get());
        EXPECT_EQ(event.IsBoundTo(&other), c.boundToOther) << c.name;
        // The handler has to be bound again because the first call cleared or replaced it. In the
        // replace case the second call replaces it once more.
        event.Set<&TSelfChanging::Level>(&handler);
        EXPECT_TRUE(event.Call(1));
        EXPECT_EQ(event.IsBoundTo(&other), c.boundToOther) << c.name;
        EXPECT_EQ(handler.calls, 2) << c.name;
    }
}

TEST(SpeechEvent, AHandlerThatThrowsLeavesNoCallBehind) {
    TLevelEvent event;
    auto failing = [](int32_t) { throw std::runtime_error("handler failed"); };
    event.Set(TLevelEvent::TMethod::OfCallable(failing));
    // The exception passes out of Call and reaches the worker.
    std::thread worker([&] { EXPECT_THROW(event.Call(1), std::runtime_error); });
    worker.join();
    // Clear finishing within 5 seconds shows that the throwing call no longer counts as running.
    auto cleared = std::async(std::launch::async, [&] { event.Clear(); });
    EXPECT_EQ(cleared.wait_for(5s), std::future_status::ready);
}
