#pragma once
// The cepstral mean of one reading, estimated from its own audio from the first frame on:
// speech frames and the others are summed apart and weighed as in a whole recorded sentence,
// so that neither a long silence nor a noisy room throws the estimate off.
#include "outside/engine/ksv_voice.h"

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct fe_s fe_t;

namespace ksv {

class CepstralMean {
public:
    // Borrows the front end, which must outlive this; initial is the model's mean.
    CepstralMean(fe_t* front_end, const std::vector<float>& initial);

    // Starts a new reading.
    void Start();
    // Adds the cepstra of samples; the voice activity must already hold their frames.
    void Add(const int16_t* samples, size_t count, const VoiceActivity& voice);

    int speech_frames() const { return speech_frames_; }
    int frames() const { return speech_frames_ + other_frames_; }
    // The estimate; with energy_only, the other coefficients stay the model's.
    std::vector<float> Estimate(bool energy_only) const;

private:
    fe_t* front_end_;
    const std::vector<float>& initial_;
    std::vector<double> speech_sum_, other_sum_;
    int speech_frames_ = 0, other_frames_ = 0;
};

}  // namespace ksv
