/*
 * Feeds a reading's samples through the front end and sorts each cepstral frame by voice activity
 * into a speech sum or a non-speech sum. Estimate blends the two means from the model's initial
 * mean onward. Start must come first, and Add must run after the voice activity has seen the same
 * samples, because frames() indexes it.
 */
#include "outside/engine/ksv_cepstrum.h"

#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/fe.h>

#include <type_traits>

namespace ksv {
namespace {

// With a speech mean of 10 and a non-speech mean of 0, a coefficient becomes 8.
constexpr double kSpeechWeight = 0.8;  // share of speech frames in a recorded sentence
// Frames per front-end call; the buffer is allocated anew on each Add.
constexpr int kBlockFrames = 16;

static_assert(std::is_same_v<mfcc_t, float>, "the front end's cepstra are floating point");

}  // namespace

CepstralMean::CepstralMean(fe_t* front_end, const std::vector<float>& initial)
    : front_end_(front_end), initial_(initial) {}

void CepstralMean::Start() {
    fe_start_stream(front_end_);
    fe_start_utt(front_end_);
    speech_sum_.assign(initial_.size(), 0.0);
    other_sum_.assign(initial_.size(), 0.0);
    speech_frames_ = other_frames_ = 0;
}

void CepstralMean::Add(const int16_t* samples, size_t count, const VoiceActivity& voice) {
    const size_t dims = initial_.size();
    mfcc_t** cepstra = static_cast<mfcc_t**>(ckd_calloc_2d(kBlockFrames, dims, sizeof(mfcc_t)));
    const int16* in = samples;
    while (count > 0) {
        int32 made = kBlockFrames;
        // Stopping when no frame is made keeps the loop from spinning while samples are still
        // counted as left.
        if (fe_process_frames(front_end_, &in, &count, cepstra, &made, nullptr) < 0 || made == 0) break;
        for (int k = 0; k < made; ++k) {
            // The front end's frames step 10 ms from the first sample, as the voice activity's do.
            const bool speech = voice.Speech(frames());
            std::vector<double>& sum = speech ? speech_sum_ : other_sum_;
            for (size_t d = 0; d < dims; ++d) sum[d] += cepstra[k][d];
            ++(speech ? speech_frames_ : other_frames_);
        }
    }
    ckd_free_2d(cepstra);
}

std::vector<float> CepstralMean::Estimate(bool energy_only) const {
    std::vector<float> mean = initial_;
    // Without speech frames, the model's mean is returned even if non-speech frames were seen.
    if (speech_frames_ == 0) return mean;
    // energy_only touches coefficient 0 alone.
    for (size_t d = 0; d < (energy_only ? 1 : mean.size()); ++d) {
        const double speech = speech_sum_[d] / speech_frames_;
        // With no non-speech frames, the speech mean is used for both terms.
        const double other = other_frames_ > 0 ? other_sum_[d] / other_frames_ : speech;
        mean[d] = static_cast<float>(kSpeechWeight * speech + (1 - kSpeechWeight) * other);
    }
    return mean;
}

}  // namespace ksv
