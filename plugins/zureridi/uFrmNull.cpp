/*
 * Carries steps from worker threads to the thread of a TUiLoop. Synchronize and Queue append
 * shared TStep records to pending_ under lock_ and post a NullMessage call to the loop. WndProc,
 * run on that loop, drains the deque one step at a time, marks each step Done and signals ran_ to
 * wake the workers blocked in Synchronize. Close sets closed_, empties the deque and cancels the
 * posted calls; from then on Synchronize refuses new steps and Queue drops them.
 */
#include "plugins/zureridi/uFrmNull.h"

#include "platform/uiloop/UiLoop.h"
#include "shared/foundation/zuntLogger.h"

TFrmNull::~TFrmNull() { Close(); }

void TFrmNull::SetLoop(TUiLoop* Loop) {
    std::lock_guard lock(lock_);
    if (loop_ == Loop) return;
    // Calls still posted on the old loop are taken back, and steps already queued are woken again
    // on the new loop below.
    if (loop_) loop_->CancelCalls(this);
    loop_ = Loop;
    if (!pending_.empty()) WakeLocked();
}

void TFrmNull::WakeLocked() {
    // Each added step posts its own call. The first WndProc drains everything, so later calls find
    // the deque empty and return.
    if (loop_ && !closed_) loop_->PostCall(&TFrmNull::NullMessage, this);
}

void TFrmNull::NullMessage(void* Self) { static_cast<TFrmNull*>(Self)->WndProc(); }

bool TFrmNull::Synchronize(std::function<void()> Step) {
    std::unique_lock lock(lock_);
    if (closed_) return false;
    // On the loop's own thread the step runs at once and unlocked, because waiting here would
    // block the very thread that WndProc needs.
    if (loop_ && loop_->InLoopThread()) {
        lock.unlock();
        Step();
        return true;
    }
    auto step = std::make_shared<TStep>();
    step->Run = std::move(Step);
    step->Waited = true;
    pending_.push_back(step);
    WakeLocked();
    // The step is shared with the deque, so this reference stays valid when Close drops the deque.
    // The worker still reads Done and Failure through it.
    ran_.wait(lock, [&] { return step->Done || closed_; });
    if (!step->Done) return false;
    if (step->Failure) std::rethrow_exception(step->Failure);
    return true;
}

void TFrmNull::Queue(std::function<void()> Step) {
    std::lock_guard lock(lock_);
    if (closed_) return;
    auto step = std::make_shared<TStep>();
    step->Run = std::move(Step);
    pending_.push_back(std::move(step));
    WakeLocked();
}

void TFrmNull::WndProc() {
    for (;;) {
        std::shared_ptr<TStep> step;
        {
            std::lock_guard lock(lock_);
            if (closed_ || pending_.empty()) return;
            // Only one step is taken per pass under the lock, and it runs unlocked, so steps
            // queued while it runs are picked up in the same call.
            step = std::move(pending_.front());
            pending_.pop_front();
        }
        // A synchronised step hands its failure to its worker; a queued one has only the log.
        try {
            step->Run();
        } catch (const std::exception& e) {
            if (!step->Waited) LogError("TFrmNull.WndProc Exception Message[%s]", {e.what()});
            step->Failure = std::current_exception();
        } catch (...) {
            if (!step->Waited) LogError("TFrmNull.WndProc Exception Message[%s]", {"unknown exception"});
            step->Failure = std::current_exception();
        }
        {
            std::lock_guard lock(lock_);
            // Done is set under lock_ so that a worker testing its wait predicate cannot miss the
            // notify_all that follows.
            step->Done = true;
        }
        ran_.notify_all();
    }
}

void TFrmNull::Close() {
    std::deque<std::shared_ptr<TStep>> dropped;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        // The dropped steps are destroyed only as Close returns, after the lock is released.
        dropped.swap(pending_);
        if (loop_) loop_->CancelCalls(this);
    }
    ran_.notify_all();
}

bool TFrmNull::Closed() {
    std::lock_guard lock(lock_);
    return closed_;
}
