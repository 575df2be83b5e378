/*
 * Runs commands on worker threads that wait on a condition variable from creation until Resume
 * starts them. Each worker runs its body once, then either deletes itself (AutoFree) or parks
 * until it is released or terminated. TCmdThreadBase keeps the state Created, Running, Parked or
 * Ended under one mutex, and TAryCmdThread stores a callback and its own copy of the arguments for
 * DoExecute. The manager makes one kept worker per command with DoCmd as its callback. It reaps
 * parked workers on the next AddCmd and at destruction, and destroying a worker terminates its
 * thread and joins it.
 */
#include "shared/foundation/uAryCmdThread.h"

#include "shared/foundation/zuntLogger.h"

// ---- worker ----

// The system thread is made here, waiting to be started, so a thread that cannot be made
// fails the creation of the worker rather than its start.
TCmdThreadBase::TCmdThreadBase(bool autoFree) : AutoFree(autoFree) { thread_ = std::thread([this] { ThreadMain(); }); }

// By this point a subclass destructor has already called EndThread, so the thread has been joined
// before the base part is destroyed.
TCmdThreadBase::~TCmdThreadBase() { EndThread(); }

void TCmdThreadBase::DoTerminate() {}

void TCmdThreadBase::Execute() {
    try {
        DoExecute();
    } catch (const std::exception& e) {
        LogError("TCmdThreadBase.Execute DoExecute Exception Message[%s]", {e.what()});
    } catch (...) {
        LogError("TCmdThreadBase.Execute DoExecute Exception Message[%s]", {"unknown exception"});
    }
    // Only a worker kept by its owner parks; an AutoFree worker returns to ThreadMain, which
    // deletes it.
    if (!AutoFree) {
        try {
            Park();
        } catch (const std::exception& e) {
            LogError("TCmdThreadBase.Execute Suspend Exception Message[%s]", {e.what()});
        }
    }
}

void TCmdThreadBase::ThreadMain() {
    {
        std::unique_lock lock(lock_);
        // Wakes on Resume, which sets Running, or on Terminate; a worker terminated before it was
        // started never runs its body.
        wake_.wait(lock, [this] { return state_ != State::Created || terminated_; });
        if (state_ == State::Created) {  // ended before it was started
            state_ = State::Ended;
            return;
        }
    }
    Execute();
    DoTerminate();
    {
        std::lock_guard lock(lock_);
        state_ = State::Ended;
    }
    // The thread is detached first because destroying a joinable std::thread ends the program; the
    // destructor's EndThread then sees a thread that is not joinable.
    if (AutoFree) {
        thread_.detach();
        delete this;
    }
}

void TCmdThreadBase::Park() {
    std::unique_lock lock(lock_);
    state_ = State::Parked;
    // Either Resume's released_ flag or Terminate lets Execute return and the thread end, so a
    // parked worker never runs its body a second time.
    wake_.wait(lock, [this] { return released_ || terminated_; });
    state_ = State::Running;
}

void TCmdThreadBase::Resume() {
    std::lock_guard lock(lock_);
    // Resume on a running or ended worker, or a second Resume before the thread wakes, changes
    // nothing and notifies no one.
    if (state_ == State::Created)
        state_ = State::Running;
    else if (state_ == State::Parked)
        released_ = true;
    else
        return;
    wake_.notify_all();
}

void TCmdThreadBase::Terminate() {
    std::lock_guard lock(lock_);
    terminated_ = true;
    wake_.notify_all();
}

bool TCmdThreadBase::Terminated() {
    std::lock_guard lock(lock_);
    return terminated_;
}

bool TCmdThreadBase::Suspended() {
    std::lock_guard lock(lock_);
    return state_ == State::Created || state_ == State::Parked;
}

void TCmdThreadBase::EndThread() {
    Terminate();
    // A worker that deletes itself reaches this on its own thread, where join would raise instead
    // of waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

TAryCmdThread::TAryCmdThread(bool autoFree) : TCmdThreadBase(autoFree) {}

TAryCmdThread::~TAryCmdThread() { EndThread(); }

void TAryCmdThread::DoExecute() {
    try {
        // OnDone(true) is called only after the callback returns; if OnDone(true) itself raises,
        // the catch calls OnDone(false) as well.
        if (Callback) Callback(Args);
        if (OnDone) OnDone(true);
    } catch (const std::exception& e) {
        LogError("TAryCmdThread.DoExecute Exception Message[%s]", {e.what()});
        if (OnDone) OnDone(false);
    } catch (...) {
        LogError("TAryCmdThread.DoExecute Exception Message[%s]", {"unknown exception"});
        if (OnDone) OnDone(false);
    }
}

bool TAryCmdThread::ExecuteProc(const TVariantArray& args, TAryCmdProc callback) {
    try {
        Callback = std::move(callback);
        // Args is copied, so the caller's array may change or go away once ExecuteProc returns.
        Args.assign(args.begin(), args.end());
        Resume();
        return true;
    } catch (const std::exception& e) {
        LogError("TAryCmdThread.ExecuteProc  Exception Message[%s]", {e.what()});
        return false;
    }
}

// ---- manager ----

TAryCmdThreadManager_RtnErr::~TAryCmdThreadManager_RtnErr() { FreeWorkers(); }

bool TAryCmdThreadManager_RtnErr::AddCmd(const TVariantArray& args) {
    std::vector<std::unique_ptr<TAryCmdThread>> finished;
    bool ok = true;
    {
        std::lock_guard lock(workersLock_);
        // A nonzero Busy flag, or a manager already being freed, refuses the command.
        if (closing_ || Busy.GetValue() != 0) return false;
        // Earlier workers that have finished are released; running ones are kept until they park.
        for (auto it = workers_.begin(); it != workers_.end();) {
            // A Suspended worker has parked after its command or was never started; destroying it
            // ends its thread without running anything more.
            if ((*it)->Suspended()) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
        // The thread constructor can raise std::system_error here; it leaves AddCmd, and the guard
        // releases the lock.
        workers_.push_back(std::make_unique<TAryCmdThread>(false));
        TAryCmdThread* worker = workers_.back().get();
        LastWorker = worker;
        worker->OnDone = OnDone;
        try {
            worker->ExecuteProc(args, [this](const TVariantArray& a) { DoCmd(a); });
        } catch (const std::exception& e) {
            LogError("TAryCmdThreadManager_RtnErr.AddCmd Exception Message[%s]", {e.what()});
            ok = false;
        }
    }
    // finished outlives the lock, so joining parked threads does not hold workersLock_ against
    // IsIdle or other AddCmd calls.
    finished.clear();  // each parked thread is released and joined, outside the lock
    return ok;
}

bool TAryCmdThreadManager_RtnErr::IsIdle() {
    std::lock_guard lock(workersLock_);
    // LastWorker points into workers_, so it is read under the same lock that reaping and
    // FreeWorkers take.
    return LastWorker == nullptr || LastWorker->Suspended();
}

void TAryCmdThreadManager_RtnErr::FreeWorkers() {
    for (;;) {
        std::vector<std::unique_ptr<TAryCmdThread>> all;
        {
            std::lock_guard lock(workersLock_);
            // closing_ is set before the swap, so any AddCmd after this point is refused and the
            // next pass finds the list empty and returns.
            closing_ = true;
            if (workers_.empty()) {
                LastWorker = nullptr;
                return;
            }
            all.swap(workers_);
            LastWorker = nullptr;
        }
        // Done without the lock, so a DoCmd that calls IsIdle or AddCmd while it is being joined
        // does not deadlock.
        all.clear();  // waits for running commands
    }
}
