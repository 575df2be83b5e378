#include "outside/engine/ksv_tracker.h"

#include "outside/engine/ksv_grammar.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

namespace ksv {
namespace {

constexpr const char* kSearch = "reading";
constexpr const char* kTailSearch = "tail";
constexpr const char* kCompareSearch = "compare";
// The probability of each other word said in place of a word said alone.
constexpr double kOtherWordProbability = 0.05;
constexpr size_t kAnalysisSamples = 1600;  // look at the partial result every 100 ms of audio
constexpr size_t kHistory = 2;             // a word settles when this many partial results agree
constexpr int kSettleFrames = 15;          // ... and the decoder is this far past its end
constexpr int kLagSpeechFrames = 5;        // speech a partial result gives to silence when it lags behind
constexpr int kEndSilenceFrames = 50;      // silence after the last word that ends a reading
constexpr int kTailProbeFrames = 30;       // silence after which the words left are aligned
constexpr int kNearEndSilenceFrames = 150; // ... after one of the words before it, the final alignment to decide
constexpr int kNearEndWords = 2;
constexpr int kTailWords = 4;              // unsettled words at most that a pause may be the end after
constexpr int kShortJump = 2;              // words left out in a jump that one more word confirms
constexpr int kGapSpeechFrames = 15;       // speech in place of unread words that makes them misread
constexpr int kFramesPerPhone = 8;         // expected length of a phone
// Before decoding, the audio is held until this much speech gives the cepstral mean its energy
// (or this much audio came); from this much speech on, all of the mean follows the reading.
constexpr int kEnergySpeechFrames = 30;
constexpr size_t kMaxHeldSamples = 5 * 16000;
constexpr size_t kMaxOpeningSamples = 10 * 16000;  // audio kept to decode again with the full mean
constexpr int kFullMeanSpeechFrames = 100;
constexpr int kMeanUpdateFrames = 100;
// The garbage phones' probability: 1e-3 with speech 30 dB or more above the noise floor, falling
// to 1e-5 at 15 dB (loud frames over the floor: about 5 dB more than the level of the speech).
constexpr double kCleanGarbageLog10 = -3;
constexpr double kNoisyGarbageLog10 = -5;
constexpr double kCleanSnrDb = 30;
constexpr double kGarbageLog10PerDb = 2.0 / 15;
// Accuracy from the goodness of pronunciation per frame: -10 or better is 100, -90 or worse 0.
constexpr double kAccuracyPerGoodness = 1.25;
constexpr double kGoodnessAtZero = -90;
// A word is judged over at least this many frames; those a shorter word lacks count at the
// median goodness of well-read words.
constexpr int kMinJudgedFrames = 15;
constexpr double kTypicalGoodness = -25;
// Accuracy below which an aligned word is poor: goodness -58 (normal), -50 (hard).
constexpr int kPoorBelow = 40;
constexpr int kHardPoorBelow = 50;

int Clamp100(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 100.0))); }

static_assert(std::is_same_v<mfcc_t, float>, "the decoder's features are floating point");

bool IsWord(const char* word) { return word && word[0] == 'w' && word[1] >= '0' && word[1] <= '9'; }

// A little dither, the same for both decoders, keeps digital silence from throwing the cepstra
// off: -1, 0, 0 or +1 on each sample.
int16_t Dither(int16_t sample, uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    static constexpr int kSteps[4] = {-1, 0, 0, 1};
    return static_cast<int16_t>(std::clamp(sample + kSteps[state >> 30], -32768, 32767));
}

}  // namespace

Tracker::Tracker(const Decoder& decoder, const Lexicon& lexicon, std::vector<std::string> words, TrackerSettings settings)
    : decoder_(decoder), lexicon_(lexicon), words_(std::move(words)), settings_(settings),
      mean_(decoder.front_end(), decoder.initial_mean()) {
    sent_flags_.assign(words_.size(), false);
    sent_.assign(words_.size(), TrackInfo{});
}

Tracker::~Tracker() {
    if (listening_ && !finished_) {
        ps_end_utt(decoder_.text());
        ps_end_utt(decoder_.loop());
    }
}

bool Tracker::Start() {
    const int n = static_cast<int>(words_.size());
    aliases_.assign(n, {});
    phone_counts_.assign(n, 1);
    for (int i = 0; i < n; ++i) {
        // One dictionary entry per position, so that repeated words are never confused.
        aliases_[i] = "w" + std::to_string(i);
        phone_counts_[i] = std::max(1, Lexicon::PhoneCount(lexicon_.Pronounce(words_[i]).front()));
    }
    for (ps_decoder_t* ps : {decoder_.text(), decoder_.check()}) {
        // Every reading starts from an empty dictionary, so that a long day of readings of
        // different texts does not pile up words.
        ps_unset_search(ps, kSearch);
        ps_unset_search(ps, kTailSearch);
        ps_unset_search(ps, kCompareSearch);
        if (ps_load_dict(ps, "/dev/null", nullptr, nullptr) != 0) return false;
        for (int i = 0; i < n; ++i) {
            std::vector<std::string> prons = lexicon_.Pronounce(words_[i]);
            if (settings_.full_vowels) prons = Lexicon::WithFullVowels(std::move(prons));
            for (size_t k = 0; k < prons.size(); ++k) {
                const std::string name = k == 0 ? aliases_[i] : aliases_[i] + "(" + std::to_string(k + 1) + ")";
                if (ps_add_word(ps, name.c_str(), prons[k].c_str(), FALSE) < 0 && k == 0 &&
                    ps_add_word(ps, name.c_str(), "AH", FALSE) < 0)
                    return false;
            }
        }
    }
    AddCompared(decoder_.check());
    // The decoders start from the model's cepstral mean until the reading has its own.
    decoded_mean_ = decoder_.initial_mean();
    for (ps_decoder_t* ps : {decoder_.text(), decoder_.loop()}) cmn_live_set(ps_get_feat(ps)->cmn_struct, decoded_mean_.data());
    mean_.Start();
    started_ = true;
    return true;
}

bool Tracker::Listen() {
    ps_decoder_t* text = decoder_.text();
    // Garbage costs more in a noisy room, where it matches the noise better than the words do.
    const double snr = voice_.speech_level_db() - voice_.noise_floor_db();
    garbage_ = std::pow(10.0, std::clamp(kCleanGarbageLog10 - (kCleanSnrDb - snr) * kGarbageLog10PerDb,
                                         kNoisyGarbageLog10, kCleanGarbageLog10));
    fsg_model_t* fsg = ReadingGrammar(text, decoder_, aliases_, 0, garbage_);
    if (!fsg) return false;
    const bool ok = ps_set_fsg(text, kSearch, fsg) == 0 && ps_set_search(text, kSearch) == 0;
    fsg_model_free(fsg);
    if (!ok) return false;

    // Frame numbers count from the start of the stream: restart it so this reading starts at 0.
    for (ps_decoder_t* ps : {text, decoder_.loop()}) {
        if (ps_start_stream(ps) != 0 || ps_start_utt(ps) != 0) return false;
    }
    listening_ = true;
    return true;
}

bool Tracker::Feed(const int16_t* samples, size_t count, const Emit& emit) {
    if (ended_ || count == 0) return false;
    std::vector<int16_t> audio(samples, samples + count);
    for (int16_t& s : audio) s = Dither(s, dither_state_);
    voice_.Add(audio.data(), audio.size());
    mean_.Add(audio.data(), audio.size(), voice_);
    const bool full_mean_due = mean_.speech_frames() >= kFullMeanSpeechFrames && mean_.frames() >= next_mean_update_;
    if (full_mean_due) next_mean_update_ = mean_.frames() + kMeanUpdateFrames;
    if (keep_opening_) opening_.insert(opening_.end(), audio.begin(), audio.end());
    KeepAudio(audio);
    if (holding_) {
        // A short word said alone has less speech than that: a pause after it long enough to end
        // the reading ends the holding as well, so that its reading ends when it would.
        const bool paused = voice_.speech_heard() && voice_.SilenceBefore(voice_.frames()) >= kEndSilenceFrames;
        if (mean_.speech_frames() < kEnergySpeechFrames && opening_.size() < kMaxHeldSamples && !paused) return false;
        // The few frames of speech so far give the energy; the other coefficients follow from
        // more speech, and then the opening is decoded again.
        holding_ = false;
        UseMean(!full_mean_due);
        if (!Listen()) {
            ended_ = true;
            return true;
        }
        if (full_mean_due) keep_opening_ = false;  // already decoded with all of the mean
        Decode(opening_.data(), opening_.size(), &emit);
        if (!keep_opening_) opening_ = {};
        return ended_;
    }
    if (keep_opening_ && full_mean_due) {
        Redecode(emit);
        return ended_;
    }
    if (keep_opening_ && opening_.size() > kMaxOpeningSamples) {
        // Too little speech to estimate the mean in the opening: it stays decoded as it was.
        keep_opening_ = false;
        opening_ = {};
    }
    if (full_mean_due) UseMean(false);
    Decode(audio.data(), audio.size(), &emit);
    return ended_;
}

void Tracker::Redecode(const Emit& emit) {
    // The opening words were decoded with only the energy of the reading's own mean, which
    // can leave whole words to garbage; now that all of the mean is known, the decoders start
    // over on the audio so far. Words already reported keep their records until the final
    // alignment.
    for (ps_decoder_t* ps : {decoder_.text(), decoder_.loop()}) ps_end_utt(ps);
    Restart(&emit);
}

void Tracker::Restart(const Emit* emit) {
    UseMean(false);  // after the end of the utterance, which updates the decoder's own mean
    for (ps_decoder_t* ps : {decoder_.text(), decoder_.loop()}) {
        if (ps_start_stream(ps) != 0 || ps_start_utt(ps) != 0) {
            ended_ = true;
            listening_ = false;
            return;
        }
    }
    keep_opening_ = false;
    std::vector<int16_t> opening = std::move(opening_);
    opening_ = {};
    history_.clear();
    working_ = {};
    previous_partial_last_ = -1;
    since_analysis_ = 0;
    frames_ = 0;
    Decode(opening.data(), opening.size(), emit);
}

void Tracker::UseMean(bool energy_only) {
    decoded_mean_ = mean_.Estimate(energy_only);
    for (ps_decoder_t* ps : {decoder_.text(), decoder_.loop()}) cmn_live_set(ps_get_feat(ps)->cmn_struct, decoded_mean_.data());
}

void Tracker::Decode(const int16_t* samples, size_t count, const Emit* emit) {
    while (count > 0 && !(emit && ended_)) {
        const size_t take = std::min(count, kAnalysisSamples - since_analysis_);
        ps_process_raw(decoder_.text(), samples, take, FALSE, FALSE);
        ps_process_raw(decoder_.loop(), samples, take, FALSE, FALSE);
        frames_ = ps_get_n_frames(decoder_.text());
        samples += take;
        count -= take;
        since_analysis_ += take;
        if (since_analysis_ >= kAnalysisSamples) {
            since_analysis_ = 0;
            if (emit) Analyse(*emit);
        }
    }
}

Tracker::Path Tracker::ReadPath(ps_decoder_t* ps, int frame_offset) const {
    Path path;
    for (ps_seg_t* seg = ps_seg_iter(ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        int first = 0, last = 0;
        ps_seg_frames(seg, &first, &last);
        first += frame_offset;
        last += frame_offset;
        if (IsGarbage(word)) {
            if (!path.garbage.empty() && path.garbage.back().second + 1 >= first) path.garbage.back().second = last;
            else path.garbage.emplace_back(first, last);
            continue;
        }
        if (!IsWord(word)) continue;  // silence and noise
        Segment s{};
        s.index = static_cast<int>(std::strtol(word + 1, nullptr, 10));
        s.first_frame = first;
        s.last_frame = last;
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        s.acoustic = acoustic;
        if (s.index >= 0 && s.index < word_count()) path.words.push_back(s);
    }
    return path;
}

void Tracker::ReadLoop() {
    loop_.clear();
    for (ps_seg_t* seg = ps_seg_iter(decoder_.loop()); seg; seg = ps_seg_next(seg)) {
        Phone p{};
        ps_seg_frames(seg, &p.first_frame, &p.last_frame);
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        p.acoustic = acoustic;
        loop_.push_back(p);
    }
}

double Tracker::LoopScore(int first, int last) const {
    // Phones cut by the word's edges count for the share of their frames inside it.
    double score = 0;
    auto it = std::lower_bound(loop_.begin(), loop_.end(), first,
                               [](const Phone& p, int frame) { return p.last_frame < frame; });
    for (; it != loop_.end() && it->first_frame <= last; ++it) {
        const int inside = std::min(last, it->last_frame) - std::max(first, it->first_frame) + 1;
        score += static_cast<double>(it->acoustic) * inside / (it->last_frame - it->first_frame + 1);
    }
    return score;
}

void Tracker::Analyse(const Emit& emit) {
    Path path = ReadPath(decoder_.text(), 0);
    ReadLoop();
    // A partial result that falls back behind the last one by giving speech to silence lags
    // behind the reader (it has not yet paid for leaving the words out): the last one stands,
    // and the lagging one does not count against the words it holds.
    if (Lags(path, working_)) {
        path = working_;
    } else {
        working_ = path;
        history_.push_back(path.words);
        if (history_.size() > kHistory) history_.pop_front();
    }
    if (settings_.live) Commit(path, emit);

    // How far the reading got: the partial result may fall back in a long silence, so the
    // furthest word held by two partial results in a row counts, and so do settled words.
    // The last word counts once a partial result reached it by reading up to it, and speech
    // was heard in its frames.
    const int n = word_count();
    const int partial_last = path.words.empty() ? -1 : path.words.back().index;
    if (partial_last == n - 1 && ReachedEnd(path)) {
        const Segment& last = path.words.back();
        if (voice_.SpeechFrames(last.first_frame, last.last_frame) * 5 >= last.last_frame - last.first_frame + 1)
            furthest_ = n - 1;
    }
    if (partial_last >= 0 && partial_last < n - 1 && partial_last == previous_partial_last_)
        furthest_ = std::max(furthest_, partial_last);
    previous_partial_last_ = partial_last;
    int reach = std::max({partial_last < n - 1 ? partial_last : -1, last_committed_, furthest_});
    // Silence as the voice activity hears it, up to the frame decoded: the end never comes
    // while the reader is still speaking. Only silence after speech counts: the quiet before
    // a reader starts, where a partial result may already lay a one-word text, ends nothing.
    const int quiet = voice_.SilenceBefore(frames_);
    const int silence = quiet < frames_ ? quiet : 0;
    // In a pause near the end of the text, the words not settled are aligned with what was
    // heard: early in the pause, so that the last words are shown before the end rather than
    // with the final alignment, and once more when the pause is long enough to end the reading.
    const int pause = frames_ - silence;
    if (pause != probed_pause_) probes_in_pause_ = 0;
    const bool probe = voice_.speech_heard() && last_committed_ < n - 1 &&
                       ((probes_in_pause_ == 0 && silence >= kTailProbeFrames) ||
                        (probes_in_pause_ == 1 && reach < n - 1 && silence >= kEndSilenceFrames));
    if (probe) {
        probed_pause_ = pause;
        ++probes_in_pause_;
        if (TailReachesEnd(emit)) reach = furthest_ = n - 1;
    }
    if (reach == n - 1 && silence >= kEndSilenceFrames) {
        ended_ = true;
        end_extra_ = KSV_END_COMPLETE;
    } else if ((reach >= n - 1 - kNearEndWords && WordsLeft(path, reach) <= 0 && silence >= kEndSilenceFrames) ||
               (WordsLeft(path, reach) <= kNearEndWords && voice_.speech_heard() && silence >= kNearEndSilenceFrames) ||
               (settings_.end_detect_ms > 0 && voice_.speech_heard() && silence * 10 >= settings_.end_detect_ms)) {
        // Whether the last word was read is left to the final alignment.
        ended_ = true;
        ended_by_silence_ = true;
        end_extra_ = KSV_END_FAILED;
    }
}

bool Tracker::Lags(const Path& next, const Path& last) const {
    // The new result goes no further than the last settled word and reads it again later,
    // while the last one went on past it: it stretches the settled words over the speech after
    // them, and would keep the words after them from settling.
    if (last_committed_ >= 0 && !last.words.empty() && last.words.back().index > last_committed_ &&
        !next.words.empty() && next.words.back().index <= last_committed_ &&
        std::any_of(next.words.begin(), next.words.end(), [&](const Segment& s) {
            return s.index == last_settled_.index && s.first_frame > last_settled_.first_frame;
        }))
        return true;
    // The new result reads the same words as the last one up to its own last word (which may
    // end elsewhere), stops short of the last one's, and gives the speech after it to silence.
    const size_t m = next.words.size();
    if (m >= last.words.size()) return false;
    for (size_t k = 0; k < m; ++k)
        if (next.words[k].index != last.words[k].index || next.words[k].first_frame != last.words[k].first_frame) return false;
    const int from = m > 0 ? next.words.back().last_frame + 1 : 0;
    return SilencedSpeech(next, from, last.words.back().last_frame) >= kLagSpeechFrames;
}

int Tracker::SilencedSpeech(const Path& path, int first, int last) const {
    // Speech the path covers neither with a word nor with garbage (speech that is no word is
    // its own account of what was said).
    int count = 0;
    for (int f = std::max(0, first); f <= last; ++f) {
        if (!voice_.Speech(f)) continue;
        const auto inside = [f](int a, int b) { return a <= f && f <= b; };
        const bool covered =
            std::any_of(path.words.begin(), path.words.end(), [&](const Segment& s) { return inside(s.first_frame, s.last_frame); }) ||
            std::any_of(path.garbage.begin(), path.garbage.end(), [&](const Span& g) { return inside(g.first, g.second); });
        count += !covered;
    }
    return count;
}

int Tracker::WordsLeft(const Path& path, int reach) const {
    // Words after the reach, less those the speech heard after the path's last word could
    // have been (the decoder gives words it cannot match to garbage).
    int left = word_count() - 1 - reach;
    if (!path.words.empty()) {
        const Segment& last = path.words.back();
        const int heard = voice_.SpeechFrames(last.last_frame + 1, frames_ - 1);
        left = std::min(left, word_count() - 1 - last.index - heard / kGapSpeechFrames);
    }
    return left;
}

bool Tracker::ReachedEnd(const Path& path) const {
    // The last word counts as reached when the word before it on the path is one of the two
    // words before it in the text.
    const size_t k = path.words.size();
    if (k == 0 || path.words.back().index != word_count() - 1) return false;
    return word_count() == 1 || (k >= 2 && path.words[k - 2].index >= word_count() - 1 - kNearEndWords);
}

bool Tracker::Settled(const Segment& segment) const {
    if (history_.size() < kHistory) return false;
    for (const std::vector<Segment>& past : history_) {
        bool found = std::any_of(past.begin(), past.end(), [&](const Segment& s) {
            return s.index == segment.index && s.first_frame == segment.first_frame;
        });
        if (!found) return false;
    }
    // A word placed after the last speech heard (the path squeezed into a silence) never settles.
    return segment.last_frame + kSettleFrames <= frames_ && segment.first_frame <= voice_.last_speech();
}

void Tracker::Commit(const Path& path, const Emit& emit) {
    const std::vector<Segment>& words = path.words;
    // The furthest word on the path that settled on its own takes the words before it along:
    // where it starts fixes where they end, so one word the partial results still disagree
    // on does not hold back the words after it. A jump forward stands only once the reading
    // goes on from where it landed.
    size_t first = 0;
    while (first < words.size() && words[first].index <= last_committed_) ++first;
    size_t end = first;
    for (size_t k = first; k < words.size(); ++k) {
        const int before = k > first ? words[k - 1].index : last_committed_;
        if (!Landed(words, k, before)) break;
        if (Settled(words[k])) end = k + 1;
    }
    CommitUpTo(path, end, emit);
}

bool Tracker::Landed(const std::vector<Segment>& words, size_t k, int before) const {
    // A jump forward stands once the reading goes on from where it landed: for one more word
    // after a word or two left out, for two more after a longer jump (a reader who lost the
    // place reads on; a misread word that sounds like a later one does not), or once more words
    // follow than that, whatever the decoder made of them. No word follows the last one: a
    // short jump to it stands as it does for the end of the reading.
    const int skipped = words[k].index - before - 1;
    if (skipped <= 0) return true;
    if (words[k].index == word_count() - 1 && skipped <= kNearEndWords) return true;
    const size_t follow = skipped <= kShortJump ? 1 : 2;
    if (words.size() - k > follow + 1) return true;
    for (size_t m = 1; m <= follow; ++m)
        if (k + m >= words.size() || words[k + m].index != words[k].index + static_cast<int>(m)) return false;
    return true;
}

void Tracker::CommitUpTo(const Path& path, size_t end, const Emit& emit) {
    for (size_t k = 0; k < end; ++k) {
        const Segment& s = path.words[k];
        if (s.index <= last_committed_) continue;
        // A word the path lays mostly over the last settled word was not heard where the path
        // puts it (the path left that word out instead): the next word reports it from its gap.
        if (last_committed_ >= 0 && 2 * (last_settled_.last_frame - s.first_frame + 1) > s.last_frame - s.first_frame + 1)
            continue;
        const Gap gap = GapBetween(path, last_committed_ >= 0 ? &last_settled_ : nullptr, &s, s.first_frame - 1);
        for (int skipped = last_committed_ + 1; skipped < s.index; ++skipped) {
            sent_[skipped] = GapRecord(skipped, gap);
            sent_flags_[skipped] = true;
            emit(sent_[skipped]);
        }
        sent_[s.index] = Record(s, last_committed_ >= 0 ? last_settled_.last_frame : -1, 90);
        sent_flags_[s.index] = true;
        emit(sent_[s.index]);
        last_committed_ = s.index;
        last_settled_ = s;
    }
}

void Tracker::KeepAudio(const std::vector<int16_t>& audio) {
    // Only the audio after the last settled word can be aligned again: a long reading does not
    // keep all of its audio. Dropped in large steps, so the rest is not moved at every block.
    constexpr size_t kDropStep = 10 * 16000;
    const size_t settled_end =
        last_committed_ >= 0 ? static_cast<size_t>(last_settled_.last_frame + 1) * VoiceActivity::kFrameSamples : 0;
    if (settled_end >= audio_start_ + kDropStep) {
        const size_t drop = std::min(settled_end - audio_start_, audio_.size());
        audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(drop));
        audio_start_ += drop;
    }
    audio_.insert(audio_.end(), audio.begin(), audio.end());
}

bool Tracker::TailReachesEnd(const Emit& emit) {
    // The words not yet settled, aligned with the audio since the last settled one as the
    // final alignment would: in noise the partial results may give a last word that the noise
    // blurs to silence (they have not paid yet for leaving it out), which only the final
    // alignment, forced to the end of the text, reads.
    const int first = last_committed_ + 1;
    if (first >= word_count() || word_count() - first > kTailWords) return false;
    const int from = last_committed_ >= 0 ? last_settled_.last_frame + 1 : 0;
    ps_decoder_t* check = decoder_.check();
    fsg_model_t* fsg = ReadingGrammar(check, decoder_, aliases_, first, garbage_);
    if (!fsg) return false;
    const bool ok = ps_set_fsg(check, kTailSearch, fsg) == 0 && ps_set_search(check, kTailSearch) == 0;
    fsg_model_free(fsg);
    const size_t from_sample = static_cast<size_t>(from) * VoiceActivity::kFrameSamples;
    if (from_sample < audio_start_) return false;  // no longer kept
    const size_t start = from_sample - audio_start_;
    if (!ok || start >= audio_.size() || !UseTextMean(check) || ps_start_stream(check) != 0 || ps_start_utt(check) != 0)
        return false;
    ps_process_raw(check, audio_.data() + start, audio_.size() - start, FALSE, FALSE);
    ps_end_utt(check);
    const Path tail = ReadPath(check, from);
    if (tail.words.empty() || tail.words.back().index != word_count() - 1) return false;
    const Segment& last = tail.words.back();
    if (voice_.SpeechFrames(last.first_frame, last.last_frame) * 5 < last.last_frame - last.first_frame + 1) return false;
    if (settings_.live) CommitUpTo(tail, tail.words.size(), emit);
    return true;
}

void Tracker::AddCompared(ps_decoder_t* ps) {
    // Only words unlike the reading's word compete with it: one that differs in a phone or
    // two ("mother", "brother") would take a well-said word's place too often.
    compared_.clear();
    if (word_count() != 1) return;
    const std::string own = lexicon_.Pronounce(words_[0]).front();
    for (const std::string& word : settings_.compare) {
        const std::vector<std::string> prons = lexicon_.Pronounce(word);
        const int phones = std::max(Lexicon::PhoneCount(own), Lexicon::PhoneCount(prons.front()));
        if (word == words_[0] || 2 * Lexicon::PhoneDistance(own, prons.front()) < phones) continue;
        const std::string name = "c" + std::to_string(compared_.size());
        const std::vector<std::string> variants = Lexicon::WithFullVowels(prons);
        bool added = false;
        for (size_t k = 0; k < variants.size(); ++k) {
            const std::string variant = k == 0 ? name : name + "(" + std::to_string(k + 1) + ")";
            added = (ps_add_word(ps, variant.c_str(), variants[k].c_str(), FALSE) >= 0 && k == 0) || added;
        }
        if (added) compared_.push_back(name);
    }
}

bool Tracker::SaidOtherWord(const std::vector<std::vector<float>>& means) {
    // A word said alone has no neighbours to tell it apart: any word fits it about as well as
    // the free phone loop does. Said in place of another word of the drill, it is told by
    // which of the words fits it best, with each cepstral mean the reading was heard with (a
    // poor mean of a voice lets a word of other sounds fit best).
    if (compared_.empty() || audio_start_ != 0) return false;
    ps_decoder_t* check = decoder_.check();
    fsg_model_t* fsg = WordOrOthersGrammar(check, aliases_[0], compared_, kOtherWordProbability);
    if (!fsg) return false;
    const bool ok = ps_set_fsg(check, kCompareSearch, fsg) == 0 && ps_set_search(check, kCompareSearch) == 0;
    fsg_model_free(fsg);
    if (!ok) return false;
    for (const std::vector<float>& mean : means) {
        cmn_live_set(ps_get_feat(check)->cmn_struct, mean.data());
        if (ps_start_stream(check) != 0 || ps_start_utt(check) != 0) return false;
        ps_process_raw(check, audio_.data(), audio_.size(), FALSE, FALSE);
        ps_end_utt(check);
        bool other = false;
        for (ps_seg_t* seg = ps_seg_iter(check); seg; seg = ps_seg_next(seg)) {
            const char* word = ps_seg_word(seg);
            other = other || (word && word[0] == 'c' && word[1] >= '0' && word[1] <= '9');
        }
        if (!other) return false;
    }
    return true;
}

bool Tracker::UseTextMean(ps_decoder_t* ps) const {
    // The check decoder hears with the cepstral mean the text decoder has come to.
    std::vector<float> mean(decoder_.initial_mean().size());
    cmn_live_get(ps_get_feat(decoder_.text())->cmn_struct, mean.data());
    cmn_live_set(ps_get_feat(ps)->cmn_struct, mean.data());
    return true;
}

TrackInfo Tracker::Record(const Segment& s, int previous_end_frame, int confidence) const {
    TrackInfo t{};
    t.unit_type = KSV_UNIT_WORD;
    t.word_index = s.index;
    const int frames = s.last_frame - s.first_frame + 1;
    // Goodness of pronunciation: how much worse the expected word explains its frames than
    // the free phone loop does, per frame. A short word's few frames are weak evidence (its
    // edges, shared with its neighbours, weigh heavily): it is judged over at least
    // kMinJudgedFrames, the frames it lacks counting as those of a well-read word.
    const int judged = std::max(frames, kMinJudgedFrames);
    const double goodness = (static_cast<double>(s.acoustic) - LoopScore(s.first_frame, s.last_frame) +
                             (judged - frames) * kTypicalGoodness) / judged;
    t.accuracy = Clamp100(kAccuracyPerGoodness * (goodness - kGoodnessAtZero));
    const double pause_ms = previous_end_frame < 0 ? 0 : (s.first_frame - previous_end_frame - 1) * 10.0;
    const double ratio = frames / static_cast<double>(phone_counts_[s.index] * kFramesPerPhone);
    double fluency = 100 - std::min(40.0, std::max(0.0, pause_ms - 400) / 20);
    if (ratio > 2.0) fluency -= std::min(40.0, (ratio - 2.0) * 30);
    if (ratio < 0.4) fluency -= std::min(40.0, (0.4 - ratio) * 100);
    t.fluency = Clamp100(fluency);
    t.confidence = confidence;
    t.score = Clamp100(0.7 * t.accuracy + 0.3 * t.fluency);
    const int poor_below = settings_.hard ? kHardPoorBelow : kPoorBelow;
    t.ureadstatus = t.accuracy < poor_below ? KSV_READ_POOR : KSV_READ_OK;
    t.errcheckstatus = t.ureadstatus == KSV_READ_OK ? KSV_CHECK_WORD_NONE : KSV_CHECK_WORD_LOW_SCORE;
    t.timeBegin = static_cast<uint32_t>(s.first_frame * 10);
    t.timeEnd = static_cast<uint32_t>((s.last_frame + 1) * 10);
    return t;
}

std::map<int, Tracker::Segment> Tracker::Aligned(const Path& path) const {
    // Words placed after the speech stopped were not read: the final alignment squeezes the
    // rest of the text into the silence to reach its end.
    std::map<int, Segment> aligned;
    for (const Segment& s : path.words)
        if (s.first_frame <= voice_.last_speech() || voice_.SpeechFrames(s.first_frame, s.last_frame) > 0)
            aligned.emplace(s.index, s);
    return aligned;
}

int Tracker::GarbageFrames(const Path& path, int first, int last) {
    int count = 0;
    for (const Span& g : path.garbage) count += std::max(0, std::min(last, g.second) - std::max(first, g.first) + 1);
    return count;
}

Tracker::Gap Tracker::GapBetween(const Path& path, const Segment* before, const Segment* after, int end_frame) const {
    Gap gap;
    gap.first = before ? before->last_frame + 1 : 0;
    gap.last = after ? after->first_frame - 1 : end_frame;
    gap.speech = gap.last >= gap.first ? std::max(voice_.SpeechFrames(gap.first, gap.last),
                                                  GarbageFrames(path, gap.first, gap.last))
                                       : 0;
    // A neighbour stretched well past its expected length was stretched over the speech that
    // took the place of the words between.
    if (before) {
        const int stretch_from = before->first_frame + 2 * kFramesPerPhone * phone_counts_[before->index];
        if (const int heard = voice_.SpeechFrames(stretch_from, before->last_frame); heard > 0) {
            gap.speech += heard;
            gap.first = std::min(gap.first, stretch_from);
        }
    }
    if (after) {
        const int stretch_to = after->last_frame - 2 * kFramesPerPhone * phone_counts_[after->index];
        if (const int heard = voice_.SpeechFrames(after->first_frame, stretch_to); heard > 0) {
            gap.speech += heard;
            gap.last = std::max(gap.last, stretch_to);
        }
    }
    return gap;
}

TrackInfo Tracker::GapRecord(int index, const Gap& gap) const {
    TrackInfo t{};
    t.unit_type = KSV_UNIT_WORD;
    t.word_index = index;
    t.confidence = 60;
    if (gap.speech >= kGapSpeechFrames) {
        // Speech where the word belongs: it was replaced by other words or sounds.
        t.ureadstatus = KSV_READ_POOR;
        t.errcheckstatus = KSV_CHECK_WORD_REPLACED;
        t.timeBegin = static_cast<uint32_t>(std::max(0, gap.first) * 10);
        t.timeEnd = static_cast<uint32_t>((std::max(gap.first, gap.last) + 1) * 10);
    } else {
        t.ureadstatus = KSV_READ_SKIPPED;
        t.errcheckstatus = KSV_CHECK_WORD_MISSING;
    }
    return t;
}

void Tracker::Finish(const Emit& emit) {
    if (finished_ || !started_) return;
    finished_ = true;
    if (holding_) {
        // The reading ended before the mean was estimated: decode what was held, as it is.
        holding_ = false;
        UseMean(true);
        if (Listen()) Decode(opening_.data(), opening_.size(), nullptr);
        opening_ = {};
    }
    if (!listening_) return;
    ps_end_utt(decoder_.text());
    ps_end_utt(decoder_.loop());
    ReadLoop();
    Path path = ReadPath(decoder_.text(), 0);
    std::map<int, Segment> aligned = Aligned(path);
    std::vector<std::vector<float>> means = {decoded_mean_};
    // A reading too short for all of its own cepstral mean (a word said alone) was heard with
    // the model's in all but the energy, which gave whole words of some voices to silence. Its
    // own estimate, rough from so little speech, is tried as well, and the alignment that
    // reads more words stands.
    if (keep_opening_ && !opening_.empty() && mean_.speech_frames() >= kEnergySpeechFrames) {
        const std::vector<Phone> loop = loop_;
        Restart(nullptr);
        if (!listening_) return;
        ps_end_utt(decoder_.text());
        ps_end_utt(decoder_.loop());
        ReadLoop();
        Path again = ReadPath(decoder_.text(), 0);
        means.push_back(decoded_mean_);
        std::map<int, Segment> aligned_again = Aligned(again);
        if (aligned_again.size() >= aligned.size()) {
            path = std::move(again);
            aligned = std::move(aligned_again);
        } else {
            loop_ = loop;
        }
    }
    if (aligned.empty()) return;
    const bool other_word = aligned.count(0) > 0 && SaidOtherWord(means);
    bool complete = aligned.count(word_count() - 1) > 0 || (ended_ && end_extra_ == KSV_END_COMPLETE);
    // The last words may be missing because the decoder gave them to garbage or stretched the
    // word before them over them: enough speech after the last word aligned means the reader
    // went on to the end.
    const Segment& last = aligned.rbegin()->second;
    const int left = word_count() - 1 - last.index;
    if (!complete && GapBetween(path, &last, nullptr, frames_ - 1).speech >= kGapSpeechFrames * left) complete = true;
    if (ended_by_silence_) end_extra_ = complete ? KSV_END_COMPLETE : KSV_END_FAILED;
    const int limit = complete ? word_count() - 1 : last.index;

    const Segment* previous = nullptr;
    for (int i = 0; i <= limit; ++i) {
        TrackInfo t{};
        auto it = aligned.find(i);
        if (it != aligned.end()) {
            const bool agrees = sent_flags_[i] && sent_[i].ureadstatus != KSV_READ_SKIPPED &&
                                std::abs(static_cast<int>(sent_[i].timeBegin) - it->second.first_frame * 10) <= 100;
            t = Record(it->second, previous ? previous->last_frame : -1, agrees ? 95 : 75);
            if (other_word) t = GapRecord(i, Gap{it->second.first_frame, it->second.last_frame, kGapSpeechFrames});
            previous = &it->second;
        } else {
            auto next = aligned.upper_bound(i);
            const Segment* after = next == aligned.end() ? nullptr : &next->second;
            t = GapRecord(i, GapBetween(path, previous, after, frames_ - 1));
        }
        const TrackInfo& old = sent_[i];
        const bool changed = !sent_flags_[i] || old.ureadstatus != t.ureadstatus ||
                             std::abs(static_cast<int>(old.timeBegin) - static_cast<int>(t.timeBegin)) > 100 ||
                             std::abs(static_cast<int>(old.timeEnd) - static_cast<int>(t.timeEnd)) > 150;
        if (changed) {
            sent_[i] = t;
            sent_flags_[i] = true;
            emit(t);
        }
    }
}

}  // namespace ksv

