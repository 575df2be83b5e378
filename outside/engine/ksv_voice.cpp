#include "outside/engine/ksv_voice.h"

#include <algorithm>
#include <cmath>

namespace ksv {
namespace {

constexpr double kFloorRisePerFrame = 0.005;  // the floor creeps up 0.5 dB a second
constexpr double kPeakFallPerFrame = 0.02;    // the speech level falls 2 dB a second
constexpr double kLowestThresholdDb = -55.0;
constexpr double kMinMarginDb = 5.0;          // a margin over the floor noise itself never reaches
constexpr double kMaxMarginDb = 12.0;
constexpr int kHeardFrames = 10;

}  // namespace

void VoiceActivity::Add(const int16_t* samples, size_t count) {
    rest_.insert(rest_.end(), samples, samples + count);
    size_t used = 0;
    for (; used + kFrameSamples <= rest_.size(); used += kFrameSamples) {
        double sum = 0;
        for (size_t i = used; i < used + kFrameSamples; ++i) sum += static_cast<double>(rest_[i]) * rest_[i];
        const double db = sum > 0 ? 10 * std::log10(sum / kFrameSamples / (32768.0 * 32768.0)) : -120.0;
        if (!started_) {
            floor_db_ = peak_db_ = db;
            started_ = true;
        }
        // The floor follows quieter frames at once and louder ones slowly; the speech level
        // follows louder frames at once and fades, so a quiet reader in a noisy room gets a
        // lower threshold than the clean room's 12 dB over the floor.
        floor_db_ = db < floor_db_ ? db : floor_db_ + kFloorRisePerFrame;
        peak_db_ = std::max(db, peak_db_ - kPeakFallPerFrame);
        const double margin = std::clamp((peak_db_ - floor_db_) / 3, kMinMarginDb, kMaxMarginDb);
        threshold_db_ = std::max(floor_db_ + margin, kLowestThresholdDb);
        const bool speech = db > threshold_db_;
        const int frame = static_cast<int>(speech_.size());
        speech_.push_back(speech ? 1 : 0);
        silence_runs_.push_back(speech ? 0 : (frame > 0 ? silence_runs_.back() : 0) + 1);
        if (speech) {
            last_speech_ = frame;
            if (++speech_run_ >= kHeardFrames) speech_heard_ = true;
        } else {
            speech_run_ = 0;
        }
    }
    rest_.erase(rest_.begin(), rest_.begin() + static_cast<std::ptrdiff_t>(used));
}

int VoiceActivity::SpeechFrames(int first, int last) const {
    int count = 0;
    for (int f = std::max(0, first); f <= last && f < frames(); ++f) count += speech_[f];
    return count;
}

int VoiceActivity::SilenceBefore(int end) const {
    end = std::min(end, frames());
    return end <= 0 ? 0 : silence_runs_[end - 1];
}

}  // namespace ksv
