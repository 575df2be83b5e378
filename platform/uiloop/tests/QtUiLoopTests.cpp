/*
 * Runs TQtUiLoop under a QCoreApplication made in each test. Calls posted from four threads must
 * run on the test's thread, in each thread's own order, once processEvents delivers them. Calls
 * still queued when the loop object is destroyed must never run.
 */
#include "platform/uiloop/QtUiLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

TEST(QtUiLoop, CallsPostedFromOtherThreadsRunOnTheApplicationThreadInOrder) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TQtUiLoop loop;
    std::vector<std::vector<int>> seen(4);
    std::atomic<bool> allOnLoop{true};
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&, t] {
            EXPECT_FALSE(loop.InLoopThread());
            for (int i = 0; i < 100; ++i)
                loop.Post([&, t, i] {
                    if (!loop.InLoopThread()) allOnLoop = false;
                    seen[t].push_back(i);
                });
        });
    for (auto& poster : posters) poster.join();
    // The thread that made the loop object is the loop's thread.
    EXPECT_TRUE(loop.InLoopThread());
    QElapsedTimer timer;
    timer.start();
    auto total = [&] { return seen[0].size() + seen[1].size() + seen[2].size() + seen[3].size(); };
    while (total() < 400 && timer.elapsed() < 10000) QCoreApplication::processEvents();
    for (const auto& calls : seen) {
        ASSERT_EQ(calls.size(), 100u);
        // Order is checked only within each poster; calls of different posters may interleave.
        for (int i = 0; i < 100; ++i) EXPECT_EQ(calls[i], i);
    }
    EXPECT_TRUE(allOnLoop);
}

TEST(QtUiLoop, CallsLeftWhenTheLoopGoesAreDropped) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    bool ran = false;
    {
        TQtUiLoop loop;
        loop.Post([&] { ran = true; });
    }
    // The event for the destroyed loop's call comes up here and must be dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
