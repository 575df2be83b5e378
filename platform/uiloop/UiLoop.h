#pragma once
// The user-interface message loop: the one thread that owns windows and controls.
// Other threads hand work to it with Post; QtUiLoop.h runs it on the Qt application's loop.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

class TUiLoop {
public:
    virtual ~TUiLoop() = default;
    // Queues a call to run on the loop's thread; callable from any thread, never blocks.
    virtual void Post(std::function<void()> call) = 0;
    // True on the thread that runs the loop.
    virtual bool InLoopThread() const = 0;

    // For a library that may be unloaded while calls of its own wait in the queue (as posted
    // messages of a window it destroys): Code(Data) on the loop's thread, kept as plain data
    // by the loop's own code. CancelCalls(Data), on the loop's thread, drops every such call
    // for Data that has not run; none of them runs afterwards and nothing of the library's
    // code stays queued. Callable from any thread, never blocks.
    virtual void PostCall(void (*Code)(void* Data), void* Data);
    virtual void CancelCalls(const void* Data);

private:
    struct TPlainCall {
        void (*Code)(void*);
        void* Data;
    };
    std::mutex plainCallsLock_;
    std::map<uint64_t, TPlainCall> plainCalls_;
    uint64_t lastPlainCall_ = 0;
};

// A window lives on the thread of its loop; controls placed on it deliver their events there.
class TUiWindow {
public:
    virtual ~TUiWindow() = default;
    virtual TUiLoop& Loop() = 0;
};

// Loop of tests and programs without windows: the thread that made it runs the queued calls
// when it asks for them (ProcessPending, RunFor, RunUntil, Run).
class TPlainUiLoop : public TUiLoop {
public:
    TPlainUiLoop();
    ~TPlainUiLoop() override;
    void Post(std::function<void()> call) override;
    bool InLoopThread() const override;

    // Runs the calls queued so far (and those they queue); returns how many ran.
    int ProcessPending();
    // Runs calls as they come for the given time.
    void RunFor(std::chrono::milliseconds time);
    // Runs calls until done() holds (tested after each call and every few ms) or the time is up;
    // returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Runs calls until Quit; Quit may come from any thread.
    void Run();
    void Quit();

private:
    bool RunOne(std::unique_lock<std::mutex>& lock);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool quit_ = false;
};

// A window of programs without a real window system: it only names its loop.
class TPlainWindow : public TUiWindow {
public:
    explicit TPlainWindow(TUiLoop& loop) : loop_(loop) {}
    TUiLoop& Loop() override { return loop_; }

private:
    TUiLoop& loop_;
};
