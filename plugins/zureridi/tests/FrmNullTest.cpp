// The hidden window's hand-off of worker steps to the user-interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/uiloop/UiLoop.h"
#include "plugins/zureridi/uFrmNull.h"

using namespace std::chrono_literals;

// Two queued steps and one synchronised step, all sent from a worker, run on the loop's thread in
// that order; Synchronize returns true once its step ran and passes the step's exception back to
// the worker.
TEST(FrmNull, StepsRunOnTheLoopThreadInTheOrderQueued) {
    TPlainUiLoop loop;
    TFrmNull frm;
    frm.SetLoop(&loop);
    std::vector<std::string> ran;
    std::atomic<bool> allOnLoop{true}, done{false};
    auto step = [&](std::string name) {
        return [&, name] {
            if (!loop.InLoopThread()) allOnLoop = false;
            ran.push_back(name);
        };
    };
    std::thread worker([&] {
        frm.Queue(step("queued 1"));
        frm.Queue(step("queued 2"));
        EXPECT_TRUE(frm.Synchronize(step("synchronised")));
        // The worker goes on only once its step has run.
        EXPECT_EQ(ran.size(), 3u);
        EXPECT_THROW(frm.Synchronize([] { throw std::runtime_error("step failed"); }), std::runtime_error);
        done = true;
    });
    // Runs loop steps until the worker is done, for at most 5 s.
    EXPECT_TRUE(loop.RunUntil([&] { return done.load(); }, 5s));
    worker.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"queued 1", "queued 2", "synchronised"}));
    EXPECT_TRUE(allOnLoop);
}

// A step queued before any loop is set is kept, and runs at the first ProcessPending after
// SetLoop.
TEST(FrmNull, StepsWaitForALoop) {
    TPlainUiLoop loop;
    TFrmNull frm;
    int ran = 0;
    frm.Queue([&] { ++ran; });
    loop.ProcessPending();
    EXPECT_EQ(ran, 0);
    frm.SetLoop(&loop);
    loop.ProcessPending();
    EXPECT_EQ(ran, 1);
}

// Close drops the queued step and the one the worker waits for, and the worker's Synchronize
// returns false; afterwards neither Queue nor Synchronize runs anything.
TEST(FrmNull, CloseDropsPendingStepsAndLetsWaitingWorkersGo) {
    TPlainUiLoop loop;
    TFrmNull frm;
    frm.SetLoop(&loop);
    std::atomic<int> ran{0};
    std::atomic<int> result{-1};
    frm.Queue([&] { ++ran; });
    std::thread worker([&] { result = frm.Synchronize([&] { ++ran; }) ? 1 : 0; });
    std::this_thread::sleep_for(50ms);  // the worker waits for its step meanwhile
    frm.Close();
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(frm.Synchronize([&] { ++ran; }));
    frm.Queue([&] { ++ran; });
    loop.ProcessPending();
    EXPECT_EQ(ran, 0);
}
