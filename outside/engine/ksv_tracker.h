#pragma once
// Follows one reading of a reference text on a set of decoders: settles words while the audio
// arrives, judges each word against what a free phone loop hears over the same frames, detects
// the end of the reading and gives the final alignment.
#include "outside/engine/ksv_cepstrum.h"
#include "outside/engine/ksv_decoder.h"
#include "outside/engine/ksv_lexicon.h"
#include "outside/engine/ksv_voice.h"
#include "outside/engine/ksveng.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;

namespace ksv {

struct TrackerSettings {
    int end_detect_ms = 8000;  // trailing silence that ends a reading; 0: never
    bool live = true;          // report words as soon as they settle
    bool hard = false;         // stricter read-status thresholds
    // Other words a word said alone may be mistaken for (the other words of a drill): said
    // instead of the reading's one word, it is replaced.
    std::vector<std::string> compare;
    // Each AH may also be heard as AA, as a word said alone says it in full; in a passage the
    // variants cost the live reading its pace and let misread words pass.
    bool full_vowels = false;
};

class Tracker {
public:
    using Emit = std::function<void(const TrackInfo&)>;

    // Borrows the decoder for the reading; the decoder and the lexicon must outlive the tracker.
    Tracker(const Decoder& decoder, const Lexicon& lexicon, std::vector<std::string> words, TrackerSettings settings);
    // Ends the decoders' utterances when the reading was left unfinished.
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    // Loads the reading's words and grammar into the decoder, in place of an earlier reading's;
    // false when the decoder refused.
    bool Start();
    // Takes samples; emits words as they settle. Returns true when the end of the reading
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
    using Span = std::pair<int, int>;  // first and last frame
    // A best path of the text decoder: its words, and the frames it gave to garbage.
    struct Path {
        std::vector<Segment> words;
        std::vector<Span> garbage;
    };
    struct Phone {
        int first_frame;
        int last_frame;
        int32_t acoustic;
    };
    // Where words left off the path belong, and how much speech was heard there.
    struct Gap {
        int first;
        int last;
        int speech;
    };

    bool Listen();
    void Decode(const int16_t* samples, size_t count, const Emit* emit);
    void Redecode(const Emit& emit);
    // Starts the decoders' utterances (ended by the caller) over with all of the reading's
    // cepstral mean and decodes the opening again; emit null: no look at partial results.
    void Restart(const Emit* emit);
    void UseMean(bool energy_only);
    // The best path of ps, its frames moved on by frame_offset.
    Path ReadPath(ps_decoder_t* ps, int frame_offset) const;
    void ReadLoop();
    void Analyse(const Emit& emit);
    bool ReachedEnd(const Path& path) const;
    bool Lags(const Path& next, const Path& last) const;
    int SilencedSpeech(const Path& path, int first, int last) const;
    int WordsLeft(const Path& path, int reach) const;
    void Commit(const Path& path, const Emit& emit);
    void CommitUpTo(const Path& path, size_t end, const Emit& emit);
    bool Landed(const std::vector<Segment>& words, size_t k, int before) const;
    void KeepAudio(const std::vector<int16_t>& audio);
    bool TailReachesEnd(const Emit& emit);
    bool Settled(const Segment& segment) const;
    double LoopScore(int first, int last) const;
    bool UseTextMean(ps_decoder_t* ps) const;
    void AddCompared(ps_decoder_t* ps);
    bool SaidOtherWord(const std::vector<std::vector<float>>& means);
    std::map<int, Segment> Aligned(const Path& path) const;
    static int GarbageFrames(const Path& path, int first, int last);
    Gap GapBetween(const Path& path, const Segment* before, const Segment* after, int end_frame) const;
    TrackInfo Record(const Segment& segment, int previous_end_frame, int confidence) const;
    TrackInfo GapRecord(int index, const Gap& gap) const;

    const Decoder& decoder_;
    const Lexicon& lexicon_;
    std::vector<std::string> words_;
    std::vector<std::string> aliases_;  // the words' names in the decoder's dictionary
    std::vector<int> phone_counts_;
    std::vector<std::string> compared_;  // names of the compared words in the check decoder's dictionary
    TrackerSettings settings_;
    double garbage_ = 0;                // the probability of each garbage phone in this room

    VoiceActivity voice_;
    CepstralMean mean_;
    std::vector<float> decoded_mean_;  // the cepstral mean the text decoder hears with
    uint32_t dither_state_ = 0;
    // The audio is held back until the first words give the cepstral mean its energy, and
    // kept until all of the mean is known, to be decoded again then.
    bool holding_ = true;
    bool keep_opening_ = true;
    std::vector<int16_t> opening_;
    std::vector<int16_t> audio_;     // the reading from audio_start_ on, for the check decoder
    size_t audio_start_ = 0;         // the first sample kept

    int next_mean_update_ = 0;

    int frames_ = 0;                 // frames decoded so far
    size_t since_analysis_ = 0;      // samples decoded since the last look at the partial result
    std::deque<std::vector<Segment>> history_;
    Path working_;                   // the partial result the words settle from
    std::vector<Phone> loop_;        // the phone loop's best path
    int last_committed_ = -1;
    Segment last_settled_{};
    int previous_partial_last_ = -1;
    int furthest_ = -1;
    int probed_pause_ = -1;          // the first frame of the last pause the words left were aligned in
    int probes_in_pause_ = 0;
    std::vector<bool> sent_flags_;
    std::vector<TrackInfo> sent_;

    bool ended_ = false;
    bool ended_by_silence_ = false;
    int end_extra_ = KSV_END_FAILED;
    bool started_ = false;
    bool listening_ = false;         // the decoders' utterances run
    bool finished_ = false;
};

}  // namespace ksv
