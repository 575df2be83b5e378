#include "platform/uiloop/UiLoop.h"

#include <gtest/gtest.h>

#include <atomic>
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
    EXPECT_TRUE(loop.RunUntil([&] { return seen; }, 2s));
    late.join();
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 20ms));
}

TEST(PlainUiLoop, RunEndsOnQuitFromAnotherThread) {
    TPlainUiLoop loop;
    int ran = 0;
    loop.Post([&] { ++ran; });
    std::thread quitter([&] { loop.Post([&] { ++ran; loop.Quit(); }); });
    loop.Run();
    quitter.join();
    EXPECT_EQ(ran, 2);
}
