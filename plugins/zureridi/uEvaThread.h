#pragma once
// The two worker threads of a reading and the engine's callback: TEvaThread feeds the
// recorded blocks to an evaluation of the engine, EvaCallBack takes the engine's notices,
// TEvaProcessThread passes the word records on to the user-interface thread.
//
// Both threads are owned by the controller, which joins them (a thread that freed itself
// could still be running the library's code when the library is unmapped).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shared/foundation/uAryCmdThread.h"
#include "shared/speech/uKsvInterface.h"
#include "shared/speech/uSpeechMgr.h"

class TFrmNull;

// A list guarded by its own lock, held only to add or take one item.
template <class T>
class TLockedQueue {
public:
    void Push(T Item) {
        std::lock_guard lock(lock_);
        items_.push_back(std::move(Item));
    }
    std::optional<T> Pop() {
        std::lock_guard lock(lock_);
        if (items_.empty()) return std::nullopt;
        std::optional<T> item(std::move(items_.front()));
        items_.pop_front();
        return item;
    }
    bool Empty() {
        std::lock_guard lock(lock_);
        return items_.empty();
    }
    size_t Count() {
        std::lock_guard lock(lock_);
        return items_.size();
    }
    // Releases every item.
    void Clear() {
        std::deque<T> dropped;
        std::lock_guard lock(lock_);
        dropped.swap(items_);
    }

private:
    std::mutex lock_;
    std::deque<T> items_;
};

struct TAudioBlockRelease {
    void operator()(TAudioBlock* Block) const { FreeAudioBlock(Block); }
};
using TAudioBlockPtr = std::unique_ptr<TAudioBlock, TAudioBlockRelease>;
using TAudioQueue = TLockedQueue<TAudioBlockPtr>;
using TResultQueue = TLockedQueue<TrackInfo>;

// "UType=..|ureadstatus=..|errcheckstatus=..|score=..|accuracy=..|fluency=..|confidence=..|timeBegin=..|timeEnd=..".
std::string TrackInfoLine(const TrackInfo& Info);

// The engine's callback; UserData is the TEvaThread of the reading.
int32_t EvaCallBack(KsvHandle Instance, int32_t Type, intptr_t Value, int32_t Extra, void* UserData);

class TEvaThread : public TCmdThreadBase {
public:
    // Created suspended; Resume starts the evaluation.
    TEvaThread(std::string RefText, bool Hard, TResultQueue& ResultQueue, TAudioQueue& AudioQueue, TFrmNull& Handoff);
    ~TEvaThread() override;

    void DoExecute() override;

    // The completion event back to unsignalled.
    void ResetCompletion();
    // Makes the thread end as soon as it can, whatever it waits for (the library is going).
    void Cancel();
    // True once the body has ended.
    bool Finished() const { return finished_; }

    const std::string RefText;
    const bool Hard;
    TResultQueue& ResultQueue;
    TAudioQueue& AudioQueue;
    // From the start of the evaluation until its end is detected or the controller stops it.
    std::atomic<bool> Running{false};
    // The controller's handlers; each runs on the user-interface thread.
    std::function<void()> FOnThreadDone;
    std::function<void()> FOnError;
    std::function<void(int32_t Value)> FOnEnd;
    std::function<void()> FOnFinal;

private:
    friend int32_t EvaCallBack(KsvHandle, int32_t, intptr_t, int32_t, void*);
    void SetCompletion();
    // Waits until the completion event is set, the thread is cancelled or the time is up.
    void WaitCompletion(int Milliseconds);
    // Sleeps, or less when cancelled.
    void Nap(int Milliseconds);

    TFrmNull& handoff_;
    std::mutex eventLock_;
    std::condition_variable eventWake_;
    bool completed_ = false;
    bool cancelled_ = false;
    std::atomic<bool> finished_{false};
};

class TEvaProcessThread : public TCmdThreadBase {
public:
    // Created suspended; Resume starts it. Terminate tells it to end.
    TEvaProcessThread(TResultQueue& ResultQueue, TFrmNull& Handoff);
    ~TEvaProcessThread() override;

    void DoExecute() override;

    // On the user-interface thread: takes the first record of the queue and passes its line
    // on through FOnWordResult with the tag "readpos"; false when the queue is empty.
    bool PassOnOne();
    void Cancel();
    bool Finished() const { return finished_; }

    TResultQueue& ResultQueue;
    std::function<void(int32_t WordNumber, const std::string& Tag, const std::string& Line)> FOnWordResult;

private:
    void Nap(int Milliseconds);

    TFrmNull& handoff_;
    std::mutex napLock_;
    std::condition_variable napWake_;
    bool cancelled_ = false;
    std::atomic<bool> finished_{false};
};
