/*
 * Drives TPlainUiLoop from the test's own thread, which made it and so is its loop thread. The
 * tests cover calls posted from another thread running in order, RunUntil waiting for a late post
 * and giving up at its timeout, and Run ending on a Quit posted from another thread. They also
 * cover PostCall entries dropped by CancelCalls while other calls keep their order.
 */
#include "platform/uiloop/UiLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

TEST(PlainUiLoop, CallsPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
    TPlainUiLoop loop;
    std::vector<int> order;
    std::atomic<bool> allOnLoop{true};
    std::thread poster([&] {
        EXPECT_FALSE(loop.InLoopThread());
        for (int i = 0; i < 100; ++i)
            loop.Post([&, i] {
                if (!loop.InLoopThread()) allOnLoop = false;
                order.push_back(i);
            });
    });
    poster.join();
    // The join comes first, so all 100 calls are queued and a single ProcessPending runs them all.
    EXPECT_EQ(loop.ProcessPending(), 100);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnLoop);
}

TEST(PlainUiLoop, RunUntilWaitsForLateCallsAndGivesUpAtTheTimeout) {
    TPlainUiLoop loop;
    bool seen = false;
    std::thread late([&] {
        std::this_thread::sleep_for(30ms);
        loop.Post([&] { seen = true; });
    });
    // RunUntil sleeps on the condition variable until the post 30 ms later wakes it, and the call
    // makes done() true.
    EXPECT_TRUE(loop.RunUntil([&] { return seen; }, 2s));
    late.join();
    // With nothing queued and done() never true, it returns false once the 20 ms have passed.
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 20ms));
}

TEST(PlainUiLoop, RunEndsOnQuitFromAnotherThread) {
    TPlainUiLoop loop;
    int ran = 0;
    loop.Post([&] { ++ran; });
    // Whether this post lands before or after Run starts, Run ends only after it runs, so both
    // increments count.
    std::thread quitter([&] { loop.Post([&] { ++ran; loop.Quit(); }); });
    loop.Run();
    quitter.join();
    EXPECT_EQ(ran, 2);
}

TEST(PlainUiLoop, PlainCallsRunInOrderWithOtherCallsAndCancelledOnesNeverRun) {
    TPlainUiLoop loop;
    std::vector<std::string> ran;
    struct TTarget {
        std::vector<std::string>* ran;
        std::string name;
        static void Run(void* self) {
            auto* target = static_cast<TTarget*>(self);
            target->ran->push_back(target->name);
        }
    } kept{&ran, "kept"}, dropped{&ran, "dropped"};
    std::thread poster([&] {
        loop.PostCall(&TTarget::Run, &dropped);
        loop.PostCall(&TTarget::Run, &kept);
        loop.Post([&] { ran.push_back("post"); });
        loop.PostCall(&TTarget::Run, &dropped);
    });
    poster.join();
    loop.CancelCalls(&dropped);
    // Four lambdas run because the cancelled ones stay queued, but only kept and post add to ran.
    EXPECT_EQ(loop.ProcessPending(), 4);
    EXPECT_EQ(ran, (std::vector<std::string>{"kept", "post"}));
    // A call posted after the cancel runs again.
    loop.PostCall(&TTarget::Run, &dropped);
    loop.ProcessPending();
    // The new call has an id the cancel never saw, so it runs.
    EXPECT_EQ(ran.back(), "dropped");
}
