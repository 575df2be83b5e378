#pragma once
// Follows one reading of a reference text on a pocketsphinx decoder: settles words while
// the audio arrives, detects the end of the reading and gives the final alignment.
#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksveng.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;
typedef struct cmd_ln_s cmd_ln_t;

namespace ksv {

// A decoder with the cepstral mean it started from: each reading starts from that mean again,
// so that what the decoder heard before (another reading, a long silence) does not carry over.
struct Decoder {
    ps_decoder_t* ps = nullptr;
    std::vector<float> initial_mean;
};

// Makes a decoder on the configuration, or returns one with ps null.
Decoder MakeDecoder(cmd_ln_t* config);

struct TrackerSettings {
    int end_detect_ms = 8000;  // trailing silence that ends a reading; 0: never
    bool live = true;          // report words as soon as they settle
    bool hard = false;         // stricter read-status thresholds
};

class Tracker {
public:
    using Emit = std::function<void(const TrackInfo&)>;

    // Borrows the decoder for the reading; the decoder and the lexicon must outlive the tracker.
    Tracker(const Decoder& decoder, const Lexicon& lexicon, std::vector<std::string> words, TrackerSettings settings);
    // Ends the decoder's utterance when the reading was left unfinished.
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    // Loads the reading's words and grammar into the decoder; false when the decoder refused.
    bool Start();
    // Decodes samples; emits words as they settle. Returns true when the end of the reading
    // was detected in these samples (then call Finish and send the end notice).
    bool Feed(const int16_t* samples, size_t count, const Emit& emit);
    // Final alignment: emits the words not yet sent and corrected ones. Runs once.
    void Finish(const Emit& emit);

    bool ended() const { return ended_; }
    int end_extra() const { return end_extra_; }
    int word_count() const { return static_cast<int>(words_.size()); }

private:
    struct Segment {
        int index;
        int first_frame;
        int last_frame;
        int32_t acoustic;
    };

    std::vector<Segment> Path(int* frames_after_last_word) const;
    void Analyse(const Emit& emit);
    void Commit(const std::vector<Segment>& path, const Emit& emit);
    bool Settled(const Segment& segment) const;
    void TrackVoice(const int16_t* samples, size_t count);
    TrackInfo Record(const Segment& segment, int previous_end_frame, int confidence) const;
    TrackInfo GapRecord(int index, int gap_first, int gap_last) const;
    int SpeechFramesBetween(int first, int last) const;

    ps_decoder_t* decoder_;
    const std::vector<float>& initial_mean_;
    const Lexicon& lexicon_;
    std::vector<std::string> words_;
    std::vector<int> phone_counts_;
    TrackerSettings settings_;

    int frames_ = 0;                 // frames decoded so far
    size_t since_analysis_ = 0;      // samples fed since the last look at the partial result
    std::deque<std::vector<Segment>> history_;
    int last_committed_ = -1;
    int last_committed_end_ = -1;
    int previous_partial_last_ = -1;
    int furthest_ = -1;
    std::vector<bool> sent_flags_;
    std::vector<TrackInfo> sent_;

    // Own voice-activity measure, one flag per 10 ms.
    std::vector<int16_t> vad_rest_;
    std::vector<uint8_t> speech_;
    double noise_floor_db_ = 0;
    bool floor_known_ = false;
    int speech_run_ = 0;
    int silence_run_ = 0;
    bool speech_heard_ = false;

    bool ended_ = false;
    bool ended_by_silence_ = false;
    int end_extra_ = KSV_END_FAILED;
    bool started_ = false;
    bool finished_ = false;
};

}  // namespace ksv
