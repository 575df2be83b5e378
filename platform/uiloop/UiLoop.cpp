/*
 * PostCall keeps Code and Data in a map under an id and posts only a lambda holding that id, so
 * CancelCalls erases entries and the queued lambda finds nothing. TPlainUiLoop keeps a deque of
 * calls behind one mutex: Post appends and wakes the loop, and every run method takes calls
 * through RunOne.
 */
#include "platform/uiloop/UiLoop.h"

void TUiLoop::PostCall(void (*Code)(void* Data), void* Data) {
    uint64_t id;
    {
        std::lock_guard lock(plainCallsLock_);
        // Ids start at 1 and only grow, so each call gets its own key even for the same Code and
        // Data. A call posted after a cancel has an id that the cancel never saw.
        id = ++lastPlainCall_;
        plainCalls_[id] = {Code, Data};
    }
    Post([this, id] {
        TPlainCall call;
        {
            std::lock_guard lock(plainCallsLock_);
            auto it = plainCalls_.find(id);
            if (it == plainCalls_.end()) return;  // cancelled
            call = it->second;
            // The entry is erased before Code runs, so a call runs at most once.
            plainCalls_.erase(it);
        }
        // Code runs outside the lock, so it may itself PostCall or CancelCalls without locking
        // plainCallsLock_ twice.
        call.Code(call.Data);
    });
}

void TUiLoop::CancelCalls(const void* Data) {
    std::lock_guard lock(plainCallsLock_);
    // Only the map entries go: their posted lambdas stay queued and still run, each returning at
    // once.
    std::erase_if(plainCalls_, [Data](const auto& entry) { return entry.second.Data == Data; });
}

TPlainUiLoop::TPlainUiLoop() : owner_(std::this_thread::get_id()) {}

TPlainUiLoop::~TPlainUiLoop() = default;

void TPlainUiLoop::Post(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
    }
    wake_.notify_all();
}

bool TPlainUiLoop::InLoopThread() const { return std::this_thread::get_id() == owner_; }

bool TPlainUiLoop::RunOne(std::unique_lock<std::mutex>& lock) {
    if (queue_.empty()) return false;
    auto call = std::move(queue_.front());
    queue_.pop_front();
    // The mutex is released while the call runs, so the call and other threads can Post meanwhile.
    lock.unlock();
    call();
    lock.lock();
    return true;
}

int TPlainUiLoop::ProcessPending() {
    int ran = 0;
    std::unique_lock lock(mutex_);
    while (RunOne(lock)) ++ran;
    return ran;
}

void TPlainUiLoop::RunFor(std::chrono::milliseconds time) {
    RunUntil([] { return false; }, time);
}

bool TPlainUiLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (RunOne(lock)) {
            lock.unlock();
            // done() runs without the lock, so it may post calls itself.
            bool finished = done();
            lock.lock();
            if (finished) return true;
        }
        lock.unlock();
        bool finished = done();
        lock.lock();
        if (finished) return true;
        // The timeout is checked only once the queue is empty and done() is false.
        if (std::chrono::steady_clock::now() >= end) return false;
        // Conditions may change on other threads without a post: look again every few ms.
        wake_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void TPlainUiLoop::Run() {
    std::unique_lock lock(mutex_);
    // The flag is reset on entry, so a Quit from an earlier Run, or one made before this Run, does
    // not end it.
    quit_ = false;
    while (!quit_) {
        // The wait releases the mutex atomically, so a Post or Quit cannot slip in unseen; a
        // spurious wake just loops.
        if (!RunOne(lock)) wake_.wait(lock);
    }
}

void TPlainUiLoop::Quit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
}
