/*
 * Runs the evaluation of one reading on two worker threads and the engine's callback. TEvaThread
 * sets up a TEvaHelper, starts its input with the reference text and EvaCallBack with itself as
 * user data, and feeds blocks from AudioQueue until it is terminated or Running is cleared. It
 * then finishes the input, waits up to 8000 ms for the processed notice, runs the final step, and
 * hands FOnThreadDone to handoff_. EvaCallBack sets that completion event, queues FOnFinal or
 * FOnEnd and clears Running, and pushes word track records into the shared ResultQueue.
 * TEvaProcessThread polls that queue and passes one record per round through FOnWordResult.
 */
#include "plugins/zureridi/uEvaThread.h"

#include <chrono>
#include <cstring>
#include <stdexcept>

#include "plugins/zureridi/uFrmNull.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uEvaHelper.h"

namespace {

// The pause between polls of an empty audio queue; Nap returns early once Cancel has run.
constexpr int kFeedNapMs = 20;
// If the processed notice has not come within this time, the final step goes ahead anyway.
constexpr int kCompletionWaitMs = 8000;

}  // namespace

// Key=value pairs joined by "|" in a fixed order with no trailing separator. The word index is not
// part of the line; PassOnOne passes it on separately.
std::string TrackInfoLine(const TrackInfo& Info) {
    return "UType=" + std::to_string(Info.unit_type) + "|ureadstatus=" + std::to_string(Info.ureadstatus) +
           "|errcheckstatus=" + std::to_string(Info.errcheckstatus) + "|score=" + std::to_string(Info.score) +
           "|accuracy=" + std::to_string(Info.accuracy) + "|fluency=" + std::to_string(Info.fluency) +
           "|confidence=" + std::to_string(Info.confidence) + "|timeBegin=" + std::to_string(Info.timeBegin) +
           "|timeEnd=" + std::to_string(Info.timeEnd);
}

// ---- evaluation thread ----

TEvaThread::TEvaThread(std::string RefText, bool Hard, TResultQueue& ResultQueue, TAudioQueue& AudioQueue,
                       TFrmNull& Handoff)
    : TCmdThreadBase(false),
      RefText(std::move(RefText)),
      Hard(Hard),
      ResultQueue(ResultQueue),
      AudioQueue(AudioQueue),
      handoff_(Handoff) {}

// Cancel wakes any Nap or WaitCompletion first, so the body can return at once instead of running
// out its timeout before EndThread.
TEvaThread::~TEvaThread() {
    Cancel();
    EndThread();
}

void TEvaThread::DoExecute() {
    std::unique_ptr<TEvaHelper> eva;
    try {
        // Running is set before InputBegin, so a final or end notice that clears it during the
        // evaluation is never overwritten. ResetCompletion drops a processed signal left from an
        // earlier evaluation.
        Running = true;
        ResetCompletion();
        eva = std::make_unique<TEvaHelper>();
        eva->SetParam("category", "read_chapter");
        eva->SetParam("end_detect", "8000");
        eva->SetParam("auto_tracking", "only");
        if (Hard) eva->SetParam("track_type", "hard");
        // this becomes the callback's UserData, and eva is reset before DoExecute returns on
        // either path.
        eva->InputBegin(RefText.data(), static_cast<int32_t>(RefText.size()), EvaCallBack, this);
        while (!Terminated() && Running) {
            // The popped block is freed through TAudioBlockRelease when the pointer leaves scope.
            // The loop naps only when the queue is empty, so a backlog is fed without pauses.
            if (std::optional<TAudioBlockPtr> block = AudioQueue.Pop())
                eva->InputAppend((*block)->Data, (*block)->Size);
            else
                Nap(kFeedNapMs);
        }
    } catch (const std::exception& e) {
        if (const auto* engine = dynamic_cast<const EEvaException*>(&e))
            LogError("[%s] ErrorCode[%d]", {engine->what(), engine->Code});
        else
            LogError("%s", {e.what()});
        try {
            // A throw from FOnError is only logged, so the helper is still released and finished_
            // is still set.
            if (FOnError) handoff_.Synchronize(FOnError);
        } catch (const std::exception& failure) {
            LogError("TEvaThread.Execute OnError Exception Message[%s]", {failure.what()});
        }
        // The helper goes before finished_ is set, so Finished() being true means the helper is
        // already gone.
        eva.reset();
        finished_ = true;
        return;
    }
    // The engine has what it needs; what goes wrong while it finishes changes nothing.
    try {
        // This point is reached whether the loop ended through Cancel, Terminate or a notice that
        // cleared Running.
        eva->InputFinish();
    } catch (const std::exception&) {
    }
    // Returns on the processed notice, on Cancel, or after 8000 ms; which one it was is not
    // checked.
    WaitCompletion(kCompletionWaitMs);
    try {
        eva->FinalProcess();
    } catch (const std::exception&) {
    }
    try {
        if (FOnThreadDone) handoff_.Synchronize(FOnThreadDone);
    } catch (const std::exception& e) {
        LogError("TEvaThread.Execute OnThreadDone Exception Message[%s]", {e.what()});
    }
    eva.reset();
    LogInfo("EvaThread Execute End");
    // Set last, after the handler and the release of the helper.
    finished_ = true;
}

// The flag is set under the lock and the wake comes after the lock is released. A waiter tests the
// flag under the same lock, so it cannot miss the signal.
void TEvaThread::SetCompletion() {
    {
        std::lock_guard lock(eventLock_);
        completed_ = true;
    }
    eventWake_.notify_all();
}

void TEvaThread::ResetCompletion() {
    std::lock_guard lock(eventLock_);
    completed_ = false;
}

// The predicate also covers a SetCompletion that came before the wait began, and spurious wakeups.
void TEvaThread::WaitCompletion(int Milliseconds) {
    std::unique_lock lock(eventLock_);
    eventWake_.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return completed_ || cancelled_; });
}

void TEvaThread::Nap(int Milliseconds) {
    std::unique_lock lock(eventLock_);
    eventWake_.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return cancelled_; });
}

// Clearing Running stops the feed loop even before Terminate is seen. No member resets cancelled_,
// so every later Nap or WaitCompletion returns at once.
void TEvaThread::Cancel() {
    Running = false;
    {
        std::lock_guard lock(eventLock_);
        cancelled_ = true;
    }
    eventWake_.notify_all();
    Terminate();
}

// Returns 0 for each notice it handles or ignores, and -1 for null user data or a caught
// exception.
int32_t EvaCallBack(KsvHandle Instance, int32_t Type, intptr_t Value, int32_t Extra, void* UserData) {
    (void)Instance;
    // Nothing may escape into the engine's code.
    try {
        LogInfo("EvaCallBack %d, %d, %d", {Type, static_cast<int64_t>(Value), Extra});
        if (!UserData) return -1;
        auto* thread = static_cast<TEvaThread*>(UserData);
        if (Type == KSV_NOTICE_STATE && Value == KSV_STATE_PROCESSED) {
            thread->SetCompletion();
        } else if (Type == KSV_NOTICE_STATE && Value == KSV_STATE_FINAL) {
            // Clearing Running ends the feed loop, which moves the thread on to finishing its
            // input.
            if (thread->FOnFinal) thread->handoff_.Queue(thread->FOnFinal);
            thread->Running = false;
        } else if (Type == KSV_NOTICE_END && Value == KSV_END_READING) {
            // The handler is copied into the lambda together with Extra, so the queued call uses
            // FOnEnd as it was when the notice came.
            if (thread->FOnEnd) thread->handoff_.Queue([onEnd = thread->FOnEnd, Extra] { onEnd(Extra); });
            thread->Running = false;
        } else if (Type == KSV_NOTICE_TRACK) {
            // Value carries the address of a TrackInfo. Zero throws here, and the catch below
            // turns it into -1.
            if (Value == 0) throw std::invalid_argument("no TrackInfo");
            TrackInfo info;
            // The record is copied out, so the queued item does not depend on the engine's memory
            // after the callback returns.
            std::memcpy(&info, reinterpret_cast<const void*>(Value), sizeof info);
            // Only word units reach the result queue; other unit types are only logged.
            if (info.unit_type == KSV_UNIT_WORD)
                thread->ResultQueue.Push(info);
            else
                LogInfo("TrackInfo.unit_type is [%d]", {info.unit_type});
        }
        return 0;
    } catch (const std::exception& e) {
        LogError("Unknown Exception: %s, ERROR[%s]", {"EvaCallBack", e.what()});
    } catch (...) {
        LogError("Unknown Exception: %s, ERROR[%s]", {"EvaCallBack", "unknown exception"});
    }
    return -1;
}

// ---- result thread ----

TEvaProcessThread::TEvaProcessThread(TResultQueue& ResultQueue, TFrmNull& Handoff)
    : TCmdThreadBase(false), ResultQueue(ResultQueue), handoff_(Handoff) {}

TEvaProcessThread::~TEvaProcessThread() {
    Cancel();
    EndThread();
}

void TEvaProcessThread::DoExecute() {
    LogInfo("TEvaProcessThread Start");
    // Records are taken on the user-interface thread, so that a handler there can pass on
    // what is still queued and keep the order.
    while (!Terminated()) {
        try {
            // The emptiness check runs off the user-interface thread, so a round with nothing
            // queued costs no handoff. Each round passes at most one record and then naps 20 ms.
            if (!ResultQueue.Empty()) handoff_.Synchronize([this] { PassOnOne(); });
        } catch (const std::exception& e) {
            LogError("TEvaProcessThread.Execute Exception Message[%s]", {e.what()});
        }
        Nap(20);
    }
    LogInfo("TEvaProcessThread End");
    finished_ = true;
}

bool TEvaProcessThread::PassOnOne() {
    std::optional<TrackInfo> info = ResultQueue.Pop();
    if (!info) return false;
    // The record's word_index is passed as the word number, and its line as the text, under the
    // tag "readpos".
    if (FOnWordResult) FOnWordResult(info->word_index, "readpos", TrackInfoLine(*info));
    return true;
}

void TEvaProcessThread::Nap(int Milliseconds) {
    std::unique_lock lock(napLock_);
    napWake_.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return cancelled_; });
}

// Unlike TEvaThread::Cancel, there is no Running flag here; ending relies on Terminate and the
// wake.
void TEvaProcessThread::Cancel() {
    {
        std::lock_guard lock(napLock_);
        cancelled_ = true;
    }
    napWake_.notify_all();
    Terminate();
}
