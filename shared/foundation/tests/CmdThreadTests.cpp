#include <dirent.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "LogTestSupport.h"
#include "shared/foundation/uAryCmdThread.h"
#include "shared/foundation/zuntLogger.h"

namespace {

// A gate the commands wait on until the test opens it.
class Gate {
public:
    void Open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void Pass() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class Manager : public TAryCmdThreadManager_RtnErr {
public:
    ~Manager() override { FreeWorkers(); }
    void DoCmd(const TVariantArray& args) override {
        if (body) body(args);
    }
    std::function<void(const TVariantArray&)> body;
};

void WaitIdle(TAryCmdThreadManager_RtnErr& m) {
    while (!m.IsIdle()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

int ThreadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

TEST(CmdThread, IdleFollowsTheLatestCommand) {
    Manager m;
    EXPECT_TRUE(m.IsIdle());
    Gate gate;
    std::thread::id worker;
    TVariantArray seen;
    m.body = [&](const TVariantArray& args) {
        worker = std::this_thread::get_id();
        seen = args;
        gate.Pass();
    };
    EXPECT_TRUE(m.AddCmd({1, "file.wav", u"second"}));
    EXPECT_FALSE(m.IsIdle());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(m.IsIdle());  // still running its command
    gate.Open();
    WaitIdle(m);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(seen, (TVariantArray{1, "file.wav", u"second"}));
    EXPECT_EQ(seen[2].VType(), varOleStr);
}

TEST(CmdThread, CommandsOverlapEachOnItsOwnWorker) {
    Manager m;
    std::mutex lock;
    std::condition_variable cv;
    int arrived = 0;
    Gate second;
    std::set<std::thread::id> workers;
    m.body = [&](const TVariantArray& args) {
        {
            std::unique_lock l(lock);
            workers.insert(std::this_thread::get_id());
            ++arrived;
            cv.notify_all();
            // Both commands must be running at once to get past here.
            cv.wait(l, [&] { return arrived == 2; });
        }
        if (args[0].AsInteger() == 2) second.Pass();
    };
    m.AddCmd({1});
    TAryCmdThread* first = m.LastWorker;
    m.AddCmd({2});
    EXPECT_NE(m.LastWorker, first);
    {
        std::unique_lock l(lock);
        cv.wait(l, [&] { return arrived == 2; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(m.IsIdle());  // follows the second command only
    second.Open();
    WaitIdle(m);
    EXPECT_EQ(workers.size(), 2u);
}

TEST(CmdThread, ErrorsAreLoggedAndTheWorkerStillParks) {
    logtest::TempFolder dir("cmd_errors");
    ASSERT_TRUE(OpenLog(dir / "app.log", false, ""));
    Manager m;
    std::vector<bool> done;
    std::mutex doneLock;
    m.OnDone = [&](bool ok) {
        std::lock_guard l(doneLock);
        done.push_back(ok);
    };
    m.body = [](const TVariantArray& args) {
        if (args[0].AsBool()) throw std::runtime_error("device lost");
    };
    m.AddCmd({false});
    WaitIdle(m);
    m.AddCmd({true});
    WaitIdle(m);
    CloseLog();
    EXPECT_EQ(done.size(), 2u);
    if (done.size() == 2) {
        EXPECT_TRUE(done[0]);
        EXPECT_FALSE(done[1]);
    }
    const std::string text = logtest::ReadFile(dir / "app.log");
    EXPECT_NE(text.find("][ERR]["), std::string::npos);
    EXPECT_NE(text.find("] TAryCmdThread.DoExecute Exception Message[device lost]\r\n"), std::string::npos);
}

TEST(CmdThread, ParkedWorkersAreReleasedOnALongRun) {
    std::thread([] {}).join();  // a sanitizer starts its own helper thread with the first thread
    const int baseline = ThreadCount();
    std::atomic<long> sum{0};
    int peak = 0;
    {
        Manager m;
        m.body = [&](const TVariantArray& args) { sum += args[0].AsInteger(); };
        for (int i = 1; i <= 3000; ++i) {
            ASSERT_TRUE(m.AddCmd({i}));
            if (i % 3 == 0) WaitIdle(m);  // sometimes wait, sometimes pile up
            if (i % 100 == 0) peak = std::max(peak, ThreadCount() - baseline);
        }
        WaitIdle(m);
        EXPECT_TRUE(m.IsIdle());  // releasing earlier workers leaves the latest one's state alone
    }
    // Earlier workers were released as commands came: the threads never piled up with the
    // commands, and none is left once the manager is gone.
    EXPECT_LE(peak, 32);
    EXPECT_EQ(ThreadCount(), baseline);
    EXPECT_EQ(sum.load(), 3000L * 3001 / 2);
}

TEST(CmdThread, DestructionWaitsForRunningCommands) {
    std::atomic<int> finished{0};
    {
        struct Slow : Manager {
            ~Slow() override { FreeWorkers(); }  // before `touched` goes
            std::vector<int> touched;  // used by every command, destroyed with the manager
        };
        Slow m;
        m.body = [&](const TVariantArray& args) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            m.touched.push_back(args[0].AsInteger());  // commands run one at a time below
            ++finished;
        };
        m.AddCmd({1});
        WaitIdle(m);
        m.AddCmd({2});  // still running when the manager is destroyed
    }
    EXPECT_EQ(finished.load(), 2);
}

TEST(CmdThread, AWorkerThreadThatCannotBeMadeRaisesToTheCaller) {
    Manager m;
    std::atomic<int> ran{0};
    m.body = [&](const TVariantArray&) { ++ran; };
    // A default stack larger than any address space: no new thread can be made.
    pthread_attr_t saved, huge;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    ASSERT_EQ(pthread_getattr_default_np(&huge), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 60), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
    EXPECT_THROW(m.AddCmd({1}), std::system_error);
    ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_TRUE(m.IsIdle());  // no worker was taken on
    EXPECT_TRUE(m.AddCmd({2}));
    WaitIdle(m);
    EXPECT_EQ(ran.load(), 1);
}

TEST(CmdThread, GuardedValues) {
    TThreadSafeFlag flag;
    EXPECT_EQ(flag.GetValue(), 0);
    TZuntSafeBittag on(true), off(false);
    EXPECT_TRUE(on.GetValue());
    EXPECT_FALSE(off.GetValue());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) {
                flag.Lock();
                flag.SetValue(flag.GetValue() + 1);  // the lock is re-entered by its holder
                flag.Unlock();
                on.SetValue(i % 2 == 0);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(flag.GetValue(), 4000);
    EXPECT_FALSE(on.GetValue());  // every thread's last write
}
