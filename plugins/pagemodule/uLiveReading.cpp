/*
 * Feeds a recording to the speech engine as it is made, then turns the engine's word notices into
 * the page recorder's JSON. Append queues blocks under the mutex for Follow, which runs on the
 * reading's own thread and feeds them in order, while TakeNotice keeps word records and notes the
 * reading's end. Finish calls Close before it reads anything the thread wrote, and takes from the
 * file what the blocks had not brought.
 */
#include "plugins/pagemodule/uLiveReading.h"

#include <sndfile.h>

#include <optional>
#include <vector>

#include "platform/json/JsonText.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

// A file at any other rate reads as no samples, which Finish reports as KSV_REC_FORMAT.
constexpr int kEngineRate = 16000;

// The recording's samples when it is what the engine takes: 16 kHz, one channel.
std::optional<std::vector<int16_t>> ReadRecording(const std::string& file) {
    SF_INFO info{};
    SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
    if (!sound) return std::nullopt;
    std::optional<std::vector<int16_t>> samples;
    if (info.samplerate == kEngineRate && info.channels == 1) {
        // With one channel a frame is one sample, so info.frames sizes the buffer; the resize
        // below keeps only the frames actually read.
        samples.emplace(static_cast<size_t>(info.frames));
        samples->resize(static_cast<size_t>(sf_readf_short(sound, samples->data(), info.frames)));
    }
    sf_close(sound);
    return samples;
}

}  // namespace

std::string UnusableRecording(const std::string& File, int32_t Reason, const char* Error) {
    TJsonValue unusable = {{"Usable", false}, {"File", File}, {"Reason", Reason}};
    if (Error) unusable["Error"] = Error;
    return JsonToText(unusable);
}

// thread_ is the last member, so Follow starts only after every other field has been built.
TLiveReading::TLiveReading(const std::string& Script, const std::string& Category, TEnded Ended)
    : script_(Script), category_(Category), ended_(std::move(Ended)), thread_([this] { Follow(); }) {}

TLiveReading::~TLiveReading() { Close(); }

void TLiveReading::Append(TAudioBlock* Block) {
    {
        std::lock_guard lock(lock_);
        if (!closing_) {
            blocks_.push_back(Block);
            Block = nullptr;
        }
    }
    // A block refused while closing is freed here, outside the lock; a queued block belongs to the
    // thread from then on.
    if (Block) FreeAudioBlock(Block);
    else wake_.notify_one();
}

void TLiveReading::Close() {
    {
        std::lock_guard lock(lock_);
        closing_ = true;
        for (TAudioBlock* block : blocks_) FreeAudioBlock(block);
        blocks_.clear();
    }
    wake_.notify_one();
    // Finish and the destructor both call Close; the second call finds the thread already joined
    // and returns.
    if (thread_.joinable()) thread_.join();
}

void TLiveReading::Follow() {
    try {
        engine_ = std::make_unique<TEvaHelper>();
        engine_->SetParam("category", category_);
        engine_->SetParam("auto_tracking", "off");
        engine_->InputBegin(script_.data(), static_cast<int32_t>(script_.size()), &TLiveReading::TakeNotice, this);
        for (;;) {
            TAudioBlock* block = nullptr;
            {
                std::unique_lock lock(lock_);
                wake_.wait(lock, [&] { return closing_ || !blocks_.empty(); });
                if (closing_) return;
                block = blocks_.front();
                blocks_.pop_front();
            }
            // Frees the block on every path, including the skip after the end.
            std::unique_ptr<TAudioBlock, void (*)(TAudioBlock*)> owned(block, &FreeAudioBlock);
            // After its end the engine takes audio and ignores it.
            if (heardEnd_) continue;
            engine_->InputAppend(block->Data, block->Size);
            fedBytes_ += block->Size;
            // Once heardEnd_ is set, the skip above takes every later block, so ended_ runs at
            // most once.
            if (heardEnd_ && ended_) ended_();
        }
    } catch (const EEvaException& error) {
        // The thread ends here; later blocks stay queued until Close frees them, and Finish turns
        // the stored failure into an unusable result with this code.
        failure_ = error.what();
        failureCode_ = error.Code;
    }
}

int32_t TLiveReading::TakeNotice(KsvHandle, int32_t Type, intptr_t Value, int32_t Extra, void* Self) {
    auto& reading = *static_cast<TLiveReading*>(Self);
    if (Type == KSV_NOTICE_TRACK) {
        const auto& info = *reinterpret_cast<const TrackInfo*>(Value);
        if (info.unit_type == KSV_UNIT_WORD) reading.words_[info.word_index] = info;
    } else if (Type == KSV_NOTICE_END && Value == KSV_END_READING) {
        reading.heardEnd_ = true;
        reading.complete_ = Extra == KSV_END_COMPLETE;
    }
    return 0;
}

std::string TLiveReading::Finish(const std::string& File) {
    Close();
    try {
        if (!failure_.empty()) throw EEvaException(failure_, failureCode_);
        if (!heardEnd_) {
            // The blocks that had not come yet: the end of the reading is in the file.
            const std::optional<std::vector<int16_t>> samples = ReadRecording(File);
            if (!samples) return UnusableRecording(File, KSV_REC_FORMAT);
            // fedBytes_ counts 16-bit samples in bytes: 32000 bytes fed is 16000 samples, so a
            // 40000-sample file adds its last 24000 samples (48000 bytes).
            const size_t fed = static_cast<size_t>(fedBytes_ / 2);
            if (fed < samples->size())
                engine_->InputAppend(samples->data() + fed, static_cast<int32_t>((samples->size() - fed) * sizeof(int16_t)));
        }
        engine_->InputFinish();
        engine_->FinalProcess();
        engine_->Destroy();
    } catch (const EEvaException& error) {
        return UnusableRecording(File, error.Code, error.what());
    }
    TJsonValue words = TJsonValue::array();
    for (const auto& [index, info] : words_)
        words.push_back({{"Index", index}, {"Score", info.score}, {"Status", info.ureadstatus}});
    return JsonToText({{"Usable", true}, {"File", File}, {"Complete", complete_}, {"Words", words}});
}
