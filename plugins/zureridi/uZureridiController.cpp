// The controller's reading: start and stop, the recorded data, and the handlers of the
// evaluation's notices and word records.
#include "plugins/zureridi/uZureridiController.h"

#include <chrono>
#include <thread>

#include "platform/uiloop/UiLoop.h"
#include "plugins/zureridi/uFrmNull.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

// How long a reading may record at most, in seconds.
constexpr int32_t kReadingSeconds = 600;

}  // namespace

TZureridiController::TZureridiController(TFrmNull& Handoff) : handoff_(Handoff) {}

// Closing the handoff first means no queued step can run after this point.
TZureridiController::~TZureridiController() {
    // Workers waiting for the user-interface thread are let go and nothing more is run there.
    handoff_.Close();
    if (SpeechMgr) {
        // The recording is stopped only when a reading is current or still alive. The handlers are
        // cleared only if they still point at this controller.
        if (EvaThread || ReadingAlive()) SpeechMgr->Stop();
        SpeechMgr->OnRecordData.ClearIfBoundTo(this);
        SpeechMgr->OnRecordEnd.ClearIfBoundTo(this);
    }
    // Cancel is asked of every thread kept, not only the current ones, before the vectors free
    // them.
    for (auto& thread : evaThreads_) thread->Cancel();
    for (auto& thread : processThreads_) thread->Cancel();
    evaThreads_.clear();
    processThreads_.clear();
    EvaThread = nullptr;
    ProcessThread = nullptr;
}

void TZureridiController::AttachSpeechMgr(TSpeechMgr* Mgr) {
    if (SpeechMgr && SpeechMgr != Mgr) {
        SpeechMgr->OnRecordData.ClearIfBoundTo(this);
        SpeechMgr->OnRecordEnd.ClearIfBoundTo(this);
    }
    SpeechMgr = Mgr;
    if (!Mgr) return;
    Mgr->OnRecordData.Set<&TZureridiController::OnRecordData>(this);
    Mgr->OnRecordEnd.Set<&TZureridiController::OnRecordEnd>(this);
    // Steps go to the loop of the manager's owner. A manager without an owner leaves the handoff's
    // loop unchanged.
    if (Mgr->Owner) handoff_.SetLoop(&Mgr->Owner->Loop());
}

bool TZureridiController::CallScript(std::u16string_view Name, std::u16string_view Value) {
    // Gives false both when no handler is set and when the handler returns false.
    return OnCallScript && OnCallScript(Name, Value);
}

bool TZureridiController::ReadingAlive() const {
    for (auto& thread : evaThreads_)
        if (!thread->Finished()) return true;
    for (auto& thread : processThreads_)
        if (!thread->Finished()) return true;
    return false;
}

void TZureridiController::ReapThreads() {
    // A finished evaluation thread is kept while it is still EvaThread. A finished result thread
    // is freed even when it is current, and ProcessThread is cleared so it never points at a freed
    // object.
    std::erase_if(evaThreads_, [this](auto& thread) { return thread->Finished() && thread.get() != EvaThread; });
    std::erase_if(processThreads_, [this](auto& thread) {
        if (!thread->Finished()) return false;
        if (thread.get() == ProcessThread) ProcessThread = nullptr;
        return true;
    });
}

void TZureridiController::EndEarlierReading() {
    // The threads are stopped and cancelled, then this thread pumps the handoff every 2 ms until
    // all have finished. The last WndProc runs what was queued after the final check.
    if (ReadingAlive()) {
        StopSteps();
        for (auto& thread : evaThreads_) thread->Cancel();
        for (auto& thread : processThreads_) thread->Cancel();
        // Their last steps need this thread: run them while waiting.
        while (ReadingAlive()) {
            handoff_.WndProc();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        handoff_.WndProc();
    }
    // EvaThread is cleared even when nothing was running, so ReapThreads can free a finished
    // evaluation thread.
    EvaThread = nullptr;
    ReapThreads();
}

void TZureridiController::StartRead(bool Hard) {
    if (!Model) return;
    LogInfo("TZureridiController.StartRead");
    EndEarlierReading();
    std::string refText;
    // Every failure below ends in the readtimeout=1 call at the end. Only a started recording
    // sends readtimeout=0.
    if (!passageReady_) {
        LogError("TZureridiController.StartRead Error[no passage to read]");
    } else if (!SpeechMgr) {
        LogError("TZureridiController.StartRead Error[no speech manager]");
    } else if (BuildEvalText(refText)) {
        std::string folder;
        Model->GetRecordPath(folder);
        if (!folder.empty()) {
            // Both queues are emptied before the new threads, which hold references to them,
            // start.
            AudioQueue.Clear();
            ResultQueue.Clear();

            auto eva = std::make_unique<TEvaThread>(std::move(refText), Hard, ResultQueue, AudioQueue, handoff_);
            eva->FOnThreadDone = [this] { OnEvaThreadDone(); };
            eva->FOnError = [this] { OnEvaError(); };
            eva->FOnEnd = [this](int32_t value) { OnEvaEnd(value); };
            eva->FOnFinal = [this] { OnEvaFinal(); };
            auto process = std::make_unique<TEvaProcessThread>(ResultQueue, handoff_);
            process->FOnWordResult = [this](int32_t number, const std::string& tag, const std::string& line) {
                OnWordResult(number, tag, line);
            };
            // The raw pointers are taken before ownership moves into the vectors. processTold_ is
            // reset so StopSteps tells this new result thread to end exactly once.
            ProcessThread = process.get();
            processTold_ = false;
            processThreads_.push_back(std::move(process));
            ProcessThread->Resume();
            EvaThread = eva.get();
            evaThreads_.push_back(std::move(eva));
            EvaThread->Resume();

            const std::string file = folder + "/SP.wav";
            bool recording = false;
            try {
                recording = SpeechMgr->RecordFile(file, kReadingSeconds);
            } catch (const std::exception& e) {
                LogError("TZureridiController.StartRead RecordFile Exception Message[%s]", {e.what()});
            }
            // What a recording stopped earlier still handed over is not part of this reading.
            AudioQueue.Clear();
            // A failed start is handled as an evaluation error, which stops the threads just
            // started and sends readtimeout=1.
            if (!recording) {
                LogError("TZureridiController.StartRead Error[the recording did not start] File[%s]", {file});
                OnEvaError();
                return;
            }
            recording_ = true;
            CallScript(u"flashvars", u"readtimeout=0");
            return;
        }
        LogError("TZureridiController.StartRead Error[no record folder]");
    }
    CallScript(u"flashvars", u"readtimeout=1");
}

void TZureridiController::StopSteps() {
    recording_ = false;
    if (SpeechMgr) SpeechMgr->Stop();
    // processTold_ limits Terminate to one call per result thread, however many stop paths run.
    if (ProcessThread && !processTold_) {
        ProcessThread->Terminate();
        processTold_ = true;
    }
    // The evaluation thread is only flagged here; it is neither cancelled nor awaited.
    if (EvaThread) EvaThread->Running = false;
}

void TZureridiController::StopRead() {
    StopSteps();
    // ResetCompletion acts on the evaluation thread still current after StopSteps.
    if (EvaThread) EvaThread->ResetCompletion();
}

void TZureridiController::OnRecordData(TAudioBlock* Block) {
    // A null block is ignored. Otherwise the block's ownership passes to the TAudioBlockPtr in
    // AudioQueue.
    if (Block) AudioQueue.Push(TAudioBlockPtr(Block));
}

void TZureridiController::OnRecordEnd(const std::string& FileName) {
    // This runs on the speech manager's thread, so the check is queued with FileName copied into
    // the step. A closed handoff drops it.
    handoff_.Queue([this, FileName] { RecordingEnded(FileName); });
}

void TZureridiController::RecordingEnded(const std::string& FileName) {
    // Only a recording of the running reading that ended by itself, its device lost, ends it;
    // a later reading may be recording already.
    if (!recording_ || !SpeechMgr || !SpeechMgr->Engine || SpeechMgr->Engine->GetStatus() == 2) return;
    // The reading is ended only when the engine answers true to the device-failed text command.
    if (!SpeechMgr->Engine->RunTextCommand("device", "failed", "")) return;
    LogError("TZureridiController.OnRecordEnd Error[the recording device failed] File[%s]", {FileName});
    OnEvaError();
}

void TZureridiController::PassOnQueuedWords() {
    // Drains only while the result thread has not been told to end, calling PassOnOne until it
    // returns false.
    if (ProcessThread && !processTold_)
        while (ProcessThread->PassOnOne()) {
        }
}

void TZureridiController::OnEvaThreadDone() {
    StopSteps();
    EvaThread = nullptr;
}

void TZureridiController::OnEvaError() {
    StopSteps();
    EvaThread = nullptr;
    CallScript(u"flashvars", u"readtimeout=1");
}

void TZureridiController::OnEvaEnd(int32_t Value) {
    // The engine's last records (its final alignment) come before its end notice.
    PassOnQueuedWords();
    // Any value other than 1 counts as a failed evaluation. For 1 the reading is stopped and the
    // movie is told "readover", while EvaThread stays set.
    if (Value != 1) {
        OnEvaError();
        return;
    }
    StopSteps();
    if (OnInvokeScript) OnInvokeScript(u"readover", {});
}

void TZureridiController::OnEvaFinal() {
    StopSteps();
    EvaThread = nullptr;
    LogInfo("OnEvaFinal");
}

void TZureridiController::OnWordResult(int32_t WordNumber, const std::string& Tag, const std::string& Line) {
    (void)Tag;
    int32_t status = -1;
    // The statuses are checked in the order 0, 2, 1, so a line carrying both ureadstatus=1 and
    // ureadstatus=2 reports 2. A line with none of them leaves -1.
    if (Line.find("ureadstatus=0") != std::string::npos)
        status = 0;
    else if (Line.find("ureadstatus=2") != std::string::npos)
        status = 2;
    else if (Line.find("ureadstatus=1") != std::string::npos)
        status = 1;
    if (!OnInvokeScript) return;
    LogInfo("src WordIndex is [%d]", {WordNumber});
    const int32_t display = FindDisplayIndex(WordNumber);
    // A line without a status is only logged with its word number and never reaches the movie.
    if (status < 0) return;
    const TVarRec args[] = {display, status};
    OnInvokeScript(u"WordEvaResult", args);
}
