#include "plugins/pagemodule/uPageRecorder.h"

#include "platform/uiloop/UiLoop.h"
#include "plugins/pagemodule/uLiveReading.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

// The reason given when the microphone was lost while it recorded (no check code of the engine).
constexpr int32_t kDeviceFailed = -1;

}  // namespace

TPageRecorder::TPageRecorder(TSpeechMgr& Mgr, TDone Done)
    : mgr_(Mgr), loop_(Mgr.Owner->Loop()), done_(std::move(Done)) {}

TPageRecorder::~TPageRecorder() {
    closing_ = true;
    if (busy_) mgr_.Stop();
    // Each waits until the manager's thread has returned from the recorder's handler.
    mgr_.OnRecordChecked.ClearIfBoundTo(this);
    mgr_.OnCheckRecord.ClearIfBoundTo(this);
    mgr_.OnRecordData.ClearIfBoundTo(this);
    // The reading's thread posts no call once it has ended.
    live_.reset();
    loop_.CancelCalls(this);
}

bool TPageRecorder::Start(const std::string& File, const std::string& Script, const std::string& Category,
                          int32_t Seconds) {
    if (busy_.exchange(true)) return false;
    // The engine follows the recording from its first block, and the recording stops as soon
    // as the engine has heard the end of the reading.
    live_ = std::make_unique<TLiveReading>(Script, Category, [this] { loop_.PostCall(&TPageRecorder::EndHeard, this); });
    // Another module (the device test over this page) may have taken the events meanwhile.
    mgr_.OnRecordChecked.Set<&TPageRecorder::RecordChecked>(this);
    mgr_.OnRecordData.Set<&TPageRecorder::RecordData>(this);
    // A microphone that does not open leaves no file: the manager's thread reports it unusable.
    // What an earlier recording left undelivered comes out within this call: not this reading's.
    mgr_.RecordAndCheck(File, Seconds, TCheckRecordMethod::Of<&TPageRecorder::CheckRecord>(this));
    takingData_ = true;
    return true;
}

void TPageRecorder::Stop() {
    if (busy_) mgr_.Stop();
}

void TPageRecorder::RecordData(TAudioBlock* Block) {
    if (takingData_ && live_) live_->Append(Block);
    else FreeAudioBlock(Block);
}

void TPageRecorder::EndHeard(void* Self) {
    auto& recorder = *static_cast<TPageRecorder*>(Self);
    recorder.Stop();
}

int32_t TPageRecorder::CheckRecord(const std::string& FileName, int32_t& Detail) {
    // What a lost microphone left is part of a reading at most: never judged as one.
    if (mgr_.Engine && mgr_.Engine->RunTextCommand("device", "failed", "")) {
        Detail = kDeviceFailed;
        return 1;
    }
    try {
        int32_t code = KSV_REC_NOT_WAVE;
        const bool unusable = TEvaHelper::CheckRecordFile(FileName, code);
        Detail = code;
        // No file at all: the engine is not asked and the code stays "not a wave".
        return unusable || code == KSV_REC_NOT_WAVE ? 1 : 0;
    } catch (const std::exception&) {
        Detail = KSV_REC_NOT_WAVE;
        return 1;
    }
}

void TPageRecorder::RecordChecked(const std::string& FileName, int32_t Result, int32_t Detail) {
    if (closing_) return;
    // The reading is the loop's thread's to replace only after Deliver.
    std::string result;
    if (Result == 0) {
        result = live_->Finish(FileName);
    } else {
        live_->Close();
        result = UnusableRecording(FileName, Detail, Detail == kDeviceFailed ? "the recording device failed" : nullptr);
    }
    {
        std::lock_guard lock(lock_);
        result_ = std::move(result);
    }
    loop_.PostCall(&TPageRecorder::Deliver, this);
}

void TPageRecorder::Deliver(void* Self) {
    auto& recorder = *static_cast<TPageRecorder*>(Self);
    std::optional<std::string> result;
    {
        std::lock_guard lock(recorder.lock_);
        result.swap(recorder.result_);
    }
    recorder.takingData_ = false;
    recorder.busy_ = false;
    if (result && recorder.done_) recorder.done_(*result);
}
