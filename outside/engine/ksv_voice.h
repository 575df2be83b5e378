#pragma once
// Speech or not, per 10 ms frame of the audio, against a noise floor learnt from the first
// frame on: the threshold sits between the floor and the level of the loudest recent speech.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ksv {

class VoiceActivity {
public:
    static constexpr int kFrameSamples = 160;

    // Appends the frames the samples complete; a rest waits for the next call.
    void Add(const int16_t* samples, size_t count);

    int frames() const { return static_cast<int>(speech_.size()); }
    bool Speech(int frame) const { return frame >= 0 && frame < frames() && speech_[frame] != 0; }
    // Speech frames among first..last (clipped to the frames known).
    int SpeechFrames(int first, int last) const;
    // Silent frames in a row that end just before frame `end` (0 when frame end - 1 is speech).
    int SilenceBefore(int end) const;
    // The last speech frame, -1 before any.
    int last_speech() const { return last_speech_; }
    // True once 100 ms of speech came in a row.
    bool speech_heard() const { return speech_heard_; }
    double noise_floor_db() const { return floor_db_; }
    // The level of the loudest recent frames.
    double speech_level_db() const { return peak_db_; }
    double threshold_db() const { return threshold_db_; }

private:
    std::vector<int16_t> rest_;
    std::vector<uint8_t> speech_;
    std::vector<int> silence_runs_;  // per frame: silent frames in a row ending with it
    double floor_db_ = 0;
    double peak_db_ = 0;
    double threshold_db_ = 0;
    bool started_ = false;
    int speech_run_ = 0;
    int last_speech_ = -1;
    bool speech_heard_ = false;
};

}  // namespace ksv
