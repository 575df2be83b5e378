#include "outside/engine/ksv_tracker.h"

#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>

#include <type_traits>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace ksv {
namespace {

constexpr size_t kAnalysisSamples = 1600;  // look at the partial result every 100 ms of audio
constexpr size_t kHistory = 3;             // a word settles when this many partial results agree
constexpr int kSettleFrames = 20;          // ... and the decoder is this far past its end
constexpr int kEndSilenceFrames = 60;      // silence after the last word that ends a reading
constexpr int kNearEndSilenceFrames = 150; // ... after one of the words before it, the final alignment to decide
constexpr int kNearEndWords = 2;
constexpr int kSkipWindow = 15;            // longest run of words skipped in one jump
constexpr double kReadProbability = 1 - 0.005;
constexpr double kSkipProbability = 0.005; // halves with every further word skipped
constexpr double kExitProbability = 1e-4;  // leaving the text before its end
constexpr float kLanguageWeight = 6.5f;
constexpr int kGapSpeechFrames = 15;       // speech in place of unread words that makes them misread
constexpr int kFramesPerPhone = 8;         // expected length of a phone

uint32_t Fnv(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h;
}

int Clamp100(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 100.0))); }

static_assert(std::is_same_v<mfcc_t, float>, "the decoder's features are floating point");

}  // namespace

Decoder MakeDecoder(cmd_ln_t* config) {
    Decoder d;
    d.ps = ps_init(config);
    if (d.ps) {
        feat_t* feat = ps_get_feat(d.ps);
        d.initial_mean.assign(static_cast<size_t>(feat_cepsize(feat)), 0.0f);
        cmn_live_get(feat->cmn_struct, d.initial_mean.data());
    }
    return d;
}

Tracker::Tracker(const Decoder& decoder, const Lexicon& lexicon, std::vector<std::string> words, TrackerSettings settings)
    : decoder_(decoder.ps), initial_mean_(decoder.initial_mean), lexicon_(lexicon), words_(std::move(words)),
      settings_(settings) {
    sent_flags_.assign(words_.size(), false);
    sent_.assign(words_.size(), TrackInfo{});
}

Tracker::~Tracker() {
    if (started_ && !finished_) ps_end_utt(decoder_);
}

bool Tracker::Start() {
    const int n = static_cast<int>(words_.size());
    std::vector<std::string> aliases(n);
    phone_counts_.assign(n, 1);
    for (int i = 0; i < n; ++i) {
        std::vector<std::string> prons = lexicon_.Pronounce(words_[i]);
        std::string all;
        for (const std::string& p : prons) all += p + "|";
        // One dictionary entry per position, named by position and sound, so that an entry
        // left by an earlier reading on this decoder is only reused when it sounds the same.
        char base[48];
        std::snprintf(base, sizeof base, "w%d_%08x", i, Fnv(all));
        aliases[i] = base;
        phone_counts_[i] = std::max(1, Lexicon::PhoneCount(prons.front()));
        for (size_t k = 0; k < prons.size(); ++k) {
            std::string name = k == 0 ? aliases[i] : aliases[i] + "(" + std::to_string(k + 1) + ")";
            char* known = ps_lookup_word(decoder_, name.c_str());
            if (known) {
                ckd_free(known);
                continue;
            }
            if (ps_add_word(decoder_, name.c_str(), prons[k].c_str(), FALSE) < 0 && k == 0 &&
                ps_add_word(decoder_, name.c_str(), "AH", FALSE) < 0)
                return false;
        }
    }

    logmath_t* lmath = ps_get_logmath(decoder_);
    // States 0..n are the places between words; the extra final state n + 1 lets silence
    // after the last word be decoded as such instead of eating the word.
    fsg_model_t* fsg = fsg_model_init("reading", lmath, kLanguageWeight, n + 2);
    if (!fsg) return false;
    fsg->start_state = 0;
    fsg->final_state = n + 1;
    fsg_model_null_trans_add(fsg, n, n + 1, 0);
    auto logp = [&](double p) { return static_cast<int32>(logmath_log(lmath, p) * kLanguageWeight); };
    for (int i = 0; i < n; ++i) {
        int wid = fsg_model_word_add(fsg, aliases[i].c_str());
        fsg_model_trans_add(fsg, i, i + 1, logp(kReadProbability), wid);
        double skip = kSkipProbability;
        // Leaving out the last words costs as much as leaving the text: otherwise a last word
        // that matches a little worse than stretching the one before is dropped.
        for (int j = i + 1; j <= std::min(n, i + kSkipWindow); ++j, skip *= 0.5)
            fsg_model_null_trans_add(fsg, i, j, logp(j == n ? std::min(skip, kExitProbability) : skip));
        if (i + kSkipWindow < n) fsg_model_null_trans_add(fsg, i, n, logp(kExitProbability));
    }
    bool ok = ps_set_fsg(decoder_, "reading", fsg) == 0 && ps_set_search(decoder_, "reading") == 0;
    fsg_model_free(fsg);
    cmn_live_set(ps_get_feat(decoder_)->cmn_struct, initial_mean_.data());
    // Frame numbers count from the start of the stream: restart it so this reading starts at 0.
    started_ = ok && ps_start_stream(decoder_) == 0 && ps_start_utt(decoder_) == 0;
    return started_;
}

bool Tracker::Feed(const int16_t* samples, size_t count, const Emit& emit) {
    while (count > 0 && !ended_) {
        size_t take = std::min(count, kAnalysisSamples - since_analysis_);
        ps_process_raw(decoder_, samples, take, FALSE, FALSE);
        TrackVoice(samples, take);
        frames_ = ps_get_n_frames(decoder_);
        samples += take;
        count -= take;
        since_analysis_ += take;
        if (since_analysis_ >= kAnalysisSamples) {
            since_analysis_ = 0;
            Analyse(emit);
            if (ended_) return true;
        }
    }
    return false;
}

void Tracker::TrackVoice(const int16_t* samples, size_t count) {
    vad_rest_.insert(vad_rest_.end(), samples, samples + count);
    size_t used = 0;
    for (; used + 160 <= vad_rest_.size(); used += 160) {
        double sum = 0;
        for (size_t i = 0; i < 160; ++i) sum += static_cast<double>(vad_rest_[used + i]) * vad_rest_[used + i];
        double db = sum > 0 ? 10 * std::log10(sum / 160 / (32768.0 * 32768.0)) : -120.0;
        // The floor follows quiet frames at once and louder ones slowly (0.5 dB a second).
        if (!floor_known_ || db < noise_floor_db_) noise_floor_db_ = db;
        else noise_floor_db_ += 0.005;
        floor_known_ = true;
        bool speech = db > std::max(noise_floor_db_ + 12.0, -55.0);
        speech_.push_back(speech ? 1 : 0);
        if (speech) {
            silence_run_ = 0;
            if (++speech_run_ >= 10) speech_heard_ = true;
        } else {
            speech_run_ = 0;
            ++silence_run_;
        }
    }
    vad_rest_.erase(vad_rest_.begin(), vad_rest_.begin() + used);
}

std::vector<Tracker::Segment> Tracker::Path(int* frames_after_last_word) const {
    std::vector<Segment> path;
    for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || word[0] != 'w' || word[1] < '0' || word[1] > '9') continue;  // silence and fillers
        Segment s{};
        s.index = static_cast<int>(std::strtol(word + 1, nullptr, 10));
        ps_seg_frames(seg, &s.first_frame, &s.last_frame);
        int32 acoustic = 0, language = 0, backoff = 0;
        ps_seg_prob(seg, &acoustic, &language, &backoff);
        s.acoustic = acoustic;
        if (s.index >= 0 && s.index < word_count()) path.push_back(s);
    }
    if (frames_after_last_word)
        *frames_after_last_word = path.empty() ? 0 : frames_ - 1 - path.back().last_frame;
    return path;
}

void Tracker::Analyse(const Emit& emit) {
    int after_last = 0;
    std::vector<Segment> path = Path(&after_last);
    history_.push_back(path);
    if (history_.size() > kHistory) history_.pop_front();
    if (settings_.live) Commit(path, emit);

    // How far the reading got: the partial result may fall back in a long silence, so the
    // furthest word held by two partial results in a row counts, and so do settled words.
    const int partial_last = path.empty() ? -1 : path.back().index;
    if (partial_last >= 0 && partial_last == previous_partial_last_) furthest_ = std::max(furthest_, partial_last);
    previous_partial_last_ = partial_last;
    const int last_index = std::max({partial_last, last_committed_, furthest_});
    if (last_index == word_count() - 1 && (silence_run_ >= kEndSilenceFrames || after_last >= kEndSilenceFrames)) {
        ended_ = true;
        end_extra_ = KSV_END_COMPLETE;
    } else if ((last_index >= word_count() - 1 - kNearEndWords && speech_heard_ && silence_run_ >= kNearEndSilenceFrames) ||
               (settings_.end_detect_ms > 0 && speech_heard_ && silence_run_ * 10 >= settings_.end_detect_ms)) {
        // Whether the last word was read is left to the final alignment: a partial result
        // leaves out a last word that matches a little worse than stretching the one before.
        ended_ = true;
        ended_by_silence_ = true;
        end_extra_ = KSV_END_FAILED;
    }
}

bool Tracker::Settled(const Segment& segment) const {
    if (history_.size() < kHistory) return false;
    for (const std::vector<Segment>& past : history_) {
        bool found = std::any_of(past.begin(), past.end(), [&](const Segment& s) {
            return s.index == segment.index && s.first_frame == segment.first_frame;
        });
        if (!found) return false;
    }
    return segment.last_frame + kSettleFrames <= frames_;
}

void Tracker::Commit(const std::vector<Segment>& path, const Emit& emit) {
    for (size_t k = 0; k < path.size(); ++k) {
        const Segment& s = path[k];
        if (s.index <= last_committed_) continue;
        if (!Settled(s)) break;
        // A jump forward stands only once the reading goes on from where it landed.
        if (s.index > last_committed_ + 1 && !(k + 1 < path.size() && path[k + 1].index == s.index + 1)) break;
        for (int skipped = last_committed_ + 1; skipped < s.index; ++skipped) {
            sent_[skipped] = GapRecord(skipped, -1, -1);
            sent_flags_[skipped] = true;
            emit(sent_[skipped]);
        }
        sent_[s.index] = Record(s, last_committed_end_, 90);
        sent_flags_[s.index] = true;
        emit(sent_[s.index]);
        last_committed_ = s.index;
        last_committed_end_ = s.last_frame;
    }
}

TrackInfo Tracker::Record(const Segment& s, int previous_end_frame, int confidence) const {
    TrackInfo t{};
    t.unit_type = KSV_UNIT_WORD;
    t.word_index = s.index;
    const int frames = s.last_frame - s.first_frame + 1;
    // The decoder scores each frame against its best senone, so the mean acoustic score
    // per frame is a goodness of pronunciation: -30 maps to 100, -130 to 0.
    const double per_frame = static_cast<double>(s.acoustic) / std::max(1, frames);
    t.accuracy = Clamp100(per_frame + 130.0);
    const double pause_ms = previous_end_frame < 0 ? 0 : (s.first_frame - previous_end_frame - 1) * 10.0;
    const double ratio = frames / static_cast<double>(phone_counts_[s.index] * kFramesPerPhone);
    double fluency = 100 - std::min(40.0, std::max(0.0, pause_ms - 400) / 20);
    if (ratio > 2.0) fluency -= std::min(40.0, (ratio - 2.0) * 30);
    if (ratio < 0.4) fluency -= std::min(40.0, (0.4 - ratio) * 100);
    t.fluency = Clamp100(fluency);
    t.confidence = confidence;
    t.score = Clamp100(0.7 * t.accuracy + 0.3 * t.fluency);
    const int poor_below = settings_.hard ? 55 : 40;
    t.ureadstatus = t.accuracy < poor_below ? KSV_READ_POOR : KSV_READ_OK;
    t.errcheckstatus = t.ureadstatus == KSV_READ_OK ? KSV_CHECK_WORD_NONE : KSV_CHECK_WORD_LOW_SCORE;
    t.timeBegin = static_cast<uint32_t>(s.first_frame * 10);
    t.timeEnd = static_cast<uint32_t>((s.last_frame + 1) * 10);
    return t;
}

TrackInfo Tracker::GapRecord(int index, int gap_first, int gap_last) const {
    TrackInfo t{};
    t.unit_type = KSV_UNIT_WORD;
    t.word_index = index;
    t.confidence = 60;
    const bool replaced = gap_first >= 0 && SpeechFramesBetween(gap_first, gap_last) >= kGapSpeechFrames;
    if (replaced) {
        t.ureadstatus = KSV_READ_POOR;
        t.errcheckstatus = KSV_CHECK_WORD_REPLACED;
        t.timeBegin = static_cast<uint32_t>(gap_first * 10);
        t.timeEnd = static_cast<uint32_t>((gap_last + 1) * 10);
    } else {
        t.ureadstatus = KSV_READ_SKIPPED;
        t.errcheckstatus = KSV_CHECK_WORD_MISSING;
    }
    return t;
}

int Tracker::SpeechFramesBetween(int first, int last) const {
    int count = 0;
    for (int f = std::max(0, first); f <= last && f < static_cast<int>(speech_.size()); ++f) count += speech_[f];
    return count;
}

void Tracker::Finish(const Emit& emit) {
    if (finished_ || !started_) return;
    finished_ = true;
    ps_end_utt(decoder_);
    std::vector<Segment> path = Path(nullptr);
    std::map<int, Segment> aligned;
    for (const Segment& s : path) aligned.emplace(s.index, s);
    if (aligned.empty()) return;
    bool complete = aligned.count(word_count() - 1) > 0 || (ended_ && end_extra_ == KSV_END_COMPLETE);
    // The last words may be missing because the word before them was stretched over them:
    // speech well past twice that word's expected length means the reader went on.
    int stretched_from = -1;
    if (const Segment& last = aligned.rbegin()->second; !complete && last.index >= word_count() - 1 - kNearEndWords) {
        const int expected_end = last.first_frame + 2 * kFramesPerPhone * phone_counts_[last.index];
        if (SpeechFramesBetween(expected_end, last.last_frame) >= kGapSpeechFrames) {
            complete = true;
            stretched_from = expected_end;
        }
    }
    if (ended_by_silence_) end_extra_ = complete ? KSV_END_COMPLETE : KSV_END_FAILED;
    const int limit = complete ? word_count() - 1 : aligned.rbegin()->first;

    int previous_end = -1;
    for (int i = 0; i <= limit; ++i) {
        TrackInfo t{};
        auto it = aligned.find(i);
        if (it != aligned.end()) {
            const bool agrees = sent_flags_[i] && sent_[i].ureadstatus != KSV_READ_SKIPPED &&
                                std::abs(static_cast<int>(sent_[i].timeBegin) - it->second.first_frame * 10) <= 100;
            t = Record(it->second, previous_end, agrees ? 95 : 75);
            previous_end = it->second.last_frame;
        } else {
            auto next = aligned.upper_bound(i);
            if (next == aligned.end() && stretched_from >= 0) {
                t = GapRecord(i, stretched_from, previous_end);
            } else {
                int gap_last = next == aligned.end() ? frames_ - 1 : next->second.first_frame - 1;
                t = GapRecord(i, previous_end + 1, gap_last);
            }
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
