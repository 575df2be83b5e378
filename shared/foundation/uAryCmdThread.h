#pragma once
// Command threads: a manager runs each command (an array of variants) on a worker thread
// of its own and tells whether the latest command has finished.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/variant/Variant.h"
#include "shared/foundation/ZuntSafeFlag.h"

// Done notice of a command (Ok = the command ran without error).
using TCmdDoneEvent = std::function<void(bool ok)>;
// The command procedure a worker runs.
using TAryCmdProc = std::function<void(const TVariantArray& args)>;

// A worker thread: created suspended, started once, and after its body parked (suspended)
// until it is released or destroyed.
class TCmdThreadBase {
public:
    // Makes the thread, not yet started; raises std::system_error when it cannot be made.
    // With autoFree the object deletes itself when the thread ends (never parks).
    explicit TCmdThreadBase(bool autoFree);

    // Termination notice, run on the thread after the body.
    virtual void DoTerminate();
    // The thread body: DoExecute, errors logged, then park unless AutoFree.
    virtual void Execute();
    virtual void DoExecute() = 0;
    // Tells the thread to end, releases it when parked and waits for it.
    virtual ~TCmdThreadBase();

    TCmdThreadBase(const TCmdThreadBase&) = delete;
    TCmdThreadBase& operator=(const TCmdThreadBase&) = delete;

    // Starts a created thread, or releases a parked one (which then ends).
    void Resume();
    void Terminate();
    bool Terminated();
    // True while created and not started, and from the moment the thread parks.
    bool Suspended();

    bool AutoFree;
    TCmdDoneEvent OnDone;

protected:
    // Ends the thread and waits for it; every subclass calls it first in its destructor so
    // the body never runs on a half-destroyed object. Idempotent.
    void EndThread();
    // Suspends the calling worker until it is released.
    void Park();

private:
    enum class State { Created, Running, Parked, Ended };
    void ThreadMain();

    std::mutex lock_;
    std::condition_variable wake_;
    State state_ = State::Created;
    bool released_ = false;
    bool terminated_ = false;
    std::thread thread_;
};

class TAryCmdThread : public TCmdThreadBase {
public:
    explicit TAryCmdThread(bool autoFree = false);
    ~TAryCmdThread() override;

    // Calls Callback with Args, then the done event with true; on error logs and calls it with false.
    void DoExecute() override;
    // Hands a command to a created, not yet started worker and starts it; false (logged) on error.
    bool ExecuteProc(const TVariantArray& args, TAryCmdProc callback);

    TAryCmdProc Callback;
    TVariantArray Args;  // the worker's own copy
};

class TAryCmdThreadManagerBase {
public:
    TAryCmdThreadManagerBase() = default;

    // The command body, run on a worker thread with the worker's copy of the arguments.
    virtual void DoCmd(const TVariantArray& args) = 0;
    virtual bool AddCmd(const TVariantArray& args) = 0;
    virtual ~TAryCmdThreadManagerBase() = default;

    TAryCmdThreadManagerBase(const TAryCmdThreadManagerBase&) = delete;
    TAryCmdThreadManagerBase& operator=(const TAryCmdThreadManagerBase&) = delete;

    TThreadSafeFlag Busy;    // 0 when created
    TCmdDoneEvent OnDone;    // copied to each worker
};

// Runs every command on a new worker and returns at once; commands may overlap.
// Finished (parked) workers are released when the next command is added and at destruction;
// destruction waits for running workers.
class TAryCmdThreadManager_RtnErr : public TAryCmdThreadManagerBase {
public:
    TAryCmdThreadManager_RtnErr() = default;

    // Raises when the worker thread cannot be made; else true unless handing the command to
    // its worker raised an error (logged).
    bool AddCmd(const TVariantArray& args) override;
    ~TAryCmdThreadManager_RtnErr() override;

    // True when no command was added yet or the latest worker has finished its command.
    bool IsIdle();

    TAryCmdThread* LastWorker = nullptr;

protected:
    // Waits for every worker and releases it; later commands are refused. A subclass whose
    // DoCmd uses its own members calls this first in its destructor.
    void FreeWorkers();

private:
    std::mutex workersLock_;
    std::vector<std::unique_ptr<TAryCmdThread>> workers_;
    bool closing_ = false;
};
