#pragma once
// The plug-in's hidden window: its worker threads hand steps to the user-interface thread
// through it. A worker queues a step and wakes the host's user-interface loop (the null
// message); the loop then runs every pending step in the order queued. So the workers never
// touch the movie, the host's model or the speech manager themselves.
//
// Made by the library's load step and freed by its unload step; Close drops what is still
// queued, so nothing of the library stays in the host's loop once it is unloaded.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

class TUiLoop;

class TFrmNull {
public:
    TFrmNull() = default;
    // Closes.
    ~TFrmNull();
    TFrmNull(const TFrmNull&) = delete;
    TFrmNull& operator=(const TFrmNull&) = delete;

    // The loop whose thread runs the steps (the host's user-interface loop; nullptr for
    // none: steps then wait until a loop is set). User-interface thread.
    void SetLoop(TUiLoop* Loop);

    // Runs Step on the user-interface thread and waits until it has run; a failure raised by
    // the step is raised again here. On that thread itself the step runs at once. False,
    // without running the step, once the window is closed (also while the step waited).
    bool Synchronize(std::function<void()> Step);
    // Queues Step and returns at once; dropped once the window is closed.
    void Queue(std::function<void()> Step);

    // The answer to the null message: runs every pending step in the order queued, those
    // queued meanwhile included. User-interface thread.
    void WndProc();

    // Drops the pending steps, releases the workers waiting in Synchronize and takes the
    // wake-ups back from the loop; later steps are dropped. User-interface thread.
    void Close();
    bool Closed();

private:
    struct TStep {
        std::function<void()> Run;
        bool Waited = false;  // a synchronised step: its worker takes a failure
        bool Done = false;
        std::exception_ptr Failure;
    };
    static void NullMessage(void* Self);
    // Posts a wake-up when a loop is set; caller holds lock_.
    void WakeLocked();

    std::mutex lock_;
    std::condition_variable ran_;
    std::deque<std::shared_ptr<TStep>> pending_;
    TUiLoop* loop_ = nullptr;
    bool closed_ = false;
};
