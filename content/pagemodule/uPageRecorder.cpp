#include "content/pagemodule/uPageRecorder.h"

#include <sndfile.h>

#include <map>
#include <vector>

#include "platform/json/JsonText.h"
#include "platform/uiloop/UiLoop.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

constexpr int kEngineRate = 16000;
// The reason given when the microphone was lost while it recorded (no check code of the engine).
constexpr int32_t kDeviceFailed = -1;

// The recording's samples when it is what the engine takes: 16 kHz, one channel.
std::optional<std::vector<int16_t>> ReadRecording(const std::string& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return std::nullopt;
    std::optional<std::vector<int16_t>> samples;
    if (info.samplerate == kEngineRate && info.channels == 1) {
        samples.emplace(static_cast<size_t>(info.frames));
        samples->resize(static_cast<size_t>(sf_readf_short(sound, samples->data(), info.frames)));
    }
    sf_close(sound);
    return samples;
}

// The engine's word records of one reading, the latest record of each word kept.
struct TReading {
    std::map<int32_t, TrackInfo> Words;
    bool Complete = false;
};

int32_t TakeNotice(KsvHandle, int32_t type, intptr_t value, int32_t extra, void* userData) {
    auto& reading = *static_cast<TReading*>(userData);
    if (type == KSV_NOTICE_TRACK) {
        const auto& info = *reinterpret_cast<const TrackInfo*>(value);
        if (info.unit_type == KSV_UNIT_WORD) reading.Words[info.word_index] = info;
    } else if (type == KSV_NOTICE_END && value == KSV_END_READING) {
        reading.Complete = extra == KSV_END_COMPLETE;
    }
    return 0;
}

TJsonValue Unusable(const std::string& file, int32_t reason) {
    return {{"Usable", false}, {"File", file}, {"Reason", reason}};
}

}  // namespace

TPageRecorder::TPageRecorder(TSpeechMgr& Mgr, TDone Done)
    : mgr_(Mgr), loop_(Mgr.Owner->Loop()), done_(std::move(Done)) {}

TPageRecorder::~TPageRecorder() {
    closing_ = true;
    if (busy_) mgr_.Stop();
    // Each waits until the manager's thread has returned from the recorder's handler.
    mgr_.OnRecordChecked.ClearIfBoundTo(this);
    mgr_.OnCheckRecord.ClearIfBoundTo(this);
    loop_.CancelCalls(this);
}

bool TPageRecorder::Start(const std::string& File, const std::string& Script, const std::string& Category,
                          int32_t Seconds) {
    if (busy_.exchange(true)) return false;
    {
        std::lock_guard lock(lock_);
        script_ = Script;
        category_ = Category;
    }
    // Another module (the device test over this page) may have taken the events meanwhile.
    mgr_.OnRecordChecked.Set<&TPageRecorder::RecordChecked>(this);
    // A microphone that does not open leaves no file: the manager's thread reports it unusable.
    mgr_.RecordAndCheck(File, Seconds, TCheckRecordMethod::Of<&TPageRecorder::CheckRecord>(this));
    return true;
}

void TPageRecorder::Stop() {
    if (busy_) mgr_.Stop();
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
    std::string script, category;
    {
        std::lock_guard lock(lock_);
        script = script_;
        category = category_;
    }
    TJsonValue unusable = Unusable(FileName, Detail);
    if (Detail == kDeviceFailed) unusable["Error"] = "the recording device failed";
    std::string result = Result == 0 ? Evaluate(FileName, script, category) : JsonToText(unusable);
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
    recorder.busy_ = false;
    if (result && recorder.done_) recorder.done_(*result);
}

std::string TPageRecorder::Evaluate(const std::string& File, const std::string& Script, const std::string& Category) {
    const std::optional<std::vector<int16_t>> samples = ReadRecording(File);
    if (!samples) return JsonToText(Unusable(File, KSV_REC_FORMAT));
    TReading reading;
    try {
        TEvaHelper engine;
        engine.SetParam("category", Category);
        engine.SetParam("auto_tracking", "off");
        engine.InputBegin(Script.data(), static_cast<int32_t>(Script.size()), &TakeNotice, &reading);
        engine.InputAppend(samples->data(), static_cast<int32_t>(samples->size() * sizeof(int16_t)));
        engine.InputFinish();
        engine.FinalProcess();
        engine.Destroy();
    } catch (const EEvaException& error) {
        return JsonToText({{"Usable", false}, {"File", File}, {"Reason", error.Code}, {"Error", error.what()}});
    }
    TJsonValue words = TJsonValue::array();
    for (const auto& [index, info] : reading.Words)
        words.push_back({{"Index", index}, {"Score", info.score}, {"Status", info.ureadstatus}});
    return JsonToText({{"Usable", true}, {"File", File}, {"Complete", reading.Complete}, {"Words", words}});
}
