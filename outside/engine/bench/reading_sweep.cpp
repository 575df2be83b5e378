/*
 * Synthesizes every passage in every voice as every kind of reading, runs each through the engine
 * with the test fixture and tallies the statuses and timings into SweepFigures. RunSweep builds
 * the jobs and lets worker threads take them by a shared atomic index, each writing only its own
 * Outcome slot. It then counts all outcomes on one thread after the join, so SweepFigures is never
 * written by two threads at once. Count pairs each reading with the clean reading of the same
 * passage and voice for the noise comparisons. CountDelays measures clean and sentence-pause
 * readings against a second reading of the same audio with tracking off, and Percentile is shared
 * with the engine benchmark.
 */
#include "outside/engine/bench/reading_sweep.h"

#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

namespace ksvbench {
namespace {

// A reference text and how it is changed; word numbers are the zero-based indices Count walks, and
// pause_after and stop_after index the whitespace-split pieces Spoken builds from.
struct Passage {
    const char* text;
    std::map<int, std::string> replaced;   // word number -> the word read instead
    std::map<int, std::string> misspoken;  // word number -> the spelling it is said as
    int pause_after;                       // the reader stops for 3 s after this word
    int stop_after;                        // the last word of a reading stopped halfway
};

// Replacements of similar length and sound, counted apart as well.
const char* const kSimilar[] = {"paint", "played", "mother", "songs", "fourteen", "Monday"};

// Each passage has three replacements, used by the replaced and skipped kinds, and two
// misspellings.
const Passage kPassages[] = {
    {"Every morning the baker on our street opens his small shop before the sun comes up. "
     "He bakes bread, cakes and sweet rolls, and the smell fills the whole street.",
     {{3, "doctor"}, {13, "moon"}, {25, "noise"}}, {{10, "ship"}, {26, "feels"}}, 15, 14},
    {"Last summer my family went camping near a quiet lake in the mountains. "
     "We cooked dinner over a fire, told funny stories and watched the stars until we fell asleep.",
     {{5, "fishing"}, {15, "breakfast"}, {21, "songs"}}, {{9, "lack"}, {25, "stores"}}, 12, 16},
    {"Tom likes to read books in the evening. His favorite story is about a brave girl "
     "who sails across the ocean to find her lost brother.",
     {{4, "games"}, {14, "quiet"}, {20, "river"}}, {{10, "starry"}, {17, "sells"}}, 7, 12},
    {"Our school has a large garden behind the library. The students plant flowers and vegetables "
     "there every spring, and the teachers help them water the plants after class.",
     {{5, "kitchen"}, {12, "paint"}, {23, "carry"}}, {{4, "lark"}, {20, "teaches"}}, 8, 15},
    {"The old river runs through the middle of the town. On warm afternoons children swim near "
     "the bridge while their parents sit on the grass and talk.",
     {{2, "green"}, {14, "play"}, {24, "floor"}}, {{9, "tone"}, {17, "bride"}}, 9, 13},
    {"Yesterday it rained all day, so we stayed at home. My little sister painted a picture of a "
     "yellow bird, and I helped my father cook soup for dinner.",
     {{7, "played"}, {18, "purple"}, {24, "mother"}}, {{2, "ran"}, {26, "soap"}}, 9, 14},
    // Names, and the short words between them.
    {"Hello, my name is Li Ming. I am thirteen years old. My best friend is Wang Fang. "
     "We walk to school together, and we often play ping-pong after class.",
     {{8, "fourteen"}, {13, "cousin"}, {20, "church"}}, {{18, "work"}, {28, "glass"}}, 10, 14},
    {"Lucy and Jack visit their grandmother every Sunday. She lives in a small house near the river. "
     "When they knock on the door, she gives them apple pie, and they help her in the garden.",
     {{7, "Monday"}, {22, "window"}, {30, "watch"}}, {{13, "horse"}, {27, "pay"}}, 16, 19},
};

struct VoiceSetting {
    const char* name;
    int words_per_minute;
    std::vector<std::string> effects;  // sox effects on the voice: pitch, speed, timbre
};

// Male, female, British, fast and slow readers, and other voices and variants changed by signal
// processing: a higher pitch (a child), a lower one, faster, more treble, a raised mid band,
// more bass (the gain lowered first, so that nothing clips).
const VoiceSetting kVoices[] = {
    {"en-us", 150, {}},
    {"en-us+f3", 135, {}},
    {"en-gb", 160, {}},
    {"en-us+m3", 185, {}},
    {"en-us+f2", 115, {}},
    {"en-us+f4", 140, {"pitch", "150"}},
    {"en-us+m6", 150, {"pitch", "-150"}},
    {"en-us+klatt2", 150, {"tempo", "1.15"}},
    {"en-us+f5", 140, {"gain", "-4", "treble", "+4"}},
    {"en-us-nyc+klatt", 165, {"gain", "-4", "equalizer", "1500", "1q", "+6"}},
    {"en-us+Mike", 150, {"gain", "-4", "bass", "+4"}},
};

// The hard tracking mode only raises the accuracy an aligned word needs (README), so its
// statuses follow from the records of a normal reading.
constexpr int kHardPoorBelow = 50;

// Kinds of reading run for every passage and voice; kKindNames must keep this order, since names
// are looked up by the kind's value.
enum class Kind { Clean, Replaced, Misspoken, Skipped, Noise15, Noise10, Pause, SentencePauses, Stopped };
const char* const kKindNames[] = {"clean",   "replaced", "misspoken", "skipped", "noise15",
                                  "noise10", "pause",    "sentences", "stopped"};
// Nine kinds, counted from the name table, which RunSweep casts back to Kind.
constexpr int kKinds = static_cast<int>(std::size(kKindNames));

struct Job {
    int passage;
    int voice;
    Kind kind;
};

// Splits on whitespace only, so punctuation stays on its word: "street." is one piece, which is
// how sentence ends are found.
std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; in >> piece;) pieces.push_back(piece);
    return pieces;
}

// The text the synthesizer speaks for a kind. Skipped respells the replaced words as empty,
// Stopped ends at piece stop_after, Pause puts a 3 s break after piece pause_after, SentencePauses
// a 1200 ms break after every sentence but the last; clean and noisy readings speak the plain
// text, noise being added when the reading runs.
std::string Spoken(const Passage& p, Kind kind) {
    switch (kind) {
        case Kind::Replaced: return ksvtest::Respell(p.text, p.replaced);
        case Kind::Misspoken: return ksvtest::Respell(p.text, p.misspoken);
        case Kind::Skipped: {
            std::map<int, std::string> left_out;
            for (const auto& [index, word] : p.replaced) left_out[index] = "";
            return ksvtest::Respell(p.text, left_out);
        }
        case Kind::Pause:
        case Kind::SentencePauses:
        case Kind::Stopped: {
            std::vector<std::string> pieces = Pieces(p.text);
            std::string out;
            const int last = kind == Kind::Stopped ? p.stop_after : static_cast<int>(pieces.size()) - 1;
            for (int i = 0; i <= last; ++i) {
                out += pieces[i];
                if (kind == Kind::Pause && i == p.pause_after) out += " <break time=\"3s\"/>";
                if (kind == Kind::SentencePauses && pieces[i].back() == '.' && i < last) out += " <break time=\"1200ms\"/>";
                out += ' ';
            }
            return out;
        }
        default: return p.text;
    }
}

// synthesized stays false when synthesis failed or gave no samples, and such outcomes are left out
// of every count.
struct Outcome {
    Job job{};
    ksvtest::Reading reading;
    ksvtest::Reading aligned;  // the same audio with tracking off: where the words are
    double speech_end_ms = 0;
    bool synthesized = false;
};

// Synthesizes the job's text into a file named after passage, voice and kind, so parallel workers
// never share one, removes it once read, and runs the reading with 4 s of noise after the speech,
// plus mixed noise at 15 or 10 dB for the noisy kinds. Clean and sentence-pause readings are read
// a second time with tracking off for CountDelays.
Outcome Run(const Job& job, const std::string& folder) {
    Outcome out;
    out.job = job;
    const Passage& p = kPassages[job.passage];
    const VoiceSetting& v = kVoices[job.voice];
    const std::string wav = folder + "/sweep-" + std::to_string(job.passage) + "-" + std::to_string(job.voice) + "-" +
                            kKindNames[static_cast<int>(job.kind)] + ".wav";
    if (!ksvtest::Synthesize(Spoken(p, job.kind), v.words_per_minute, wav, v.effects, v.name)) return out;
    const std::vector<int16_t> audio = ksvtest::ReadSamples(wav);
    std::remove(wav.c_str());
    out.synthesized = !audio.empty();
    out.speech_end_ms = ksvtest::SpeechEndMs(audio);
    ksvtest::ReadingOptions options;
    options.params = {{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}};
    options.tail_noise_ms = 4000;
    if (job.kind == Kind::Noise15) options.noise_snr_db = 15;
    if (job.kind == Kind::Noise10) options.noise_snr_db = 10;
    out.reading = ksvtest::RunReading(ksvtest::Script(p.text), audio, options);
    if (job.kind == Kind::Clean || job.kind == Kind::SentencePauses) {
        options.params["auto_tracking"] = "off";
        out.aligned = ksvtest::RunReading(ksvtest::Script(p.text), audio, options);
    }
    return out;
}

// A word's final status, or -1 when the word has no record; Count marks -1 as '?'.
int Status(const ksvtest::Reading& r, int i) {
    auto it = r.last.find(i);
    return it == r.last.end() ? -1 : it->second.ureadstatus;
}

// Accuracy 45 with status right becomes poor, 50 stays right; words without a record give -1.
int HardStatus(const ksvtest::Reading& r, int i) {
    auto it = r.last.find(i);
    if (it == r.last.end()) return -1;
    return it->second.ureadstatus == KSV_READ_OK && it->second.accuracy < kHardPoorBelow ? KSV_READ_POOR
                                                                                         : it->second.ureadstatus;
}

bool IsSimilar(const std::string& word) {
    return std::any_of(std::begin(kSimilar), std::end(kSimilar), [&](const char* s) { return word == s; });
}

// Delays from the end of each word read (where the whole reading aligns it) to its first record;
// returns the words that came later than 600 ms, with their delays.
std::string CountDelays(const Outcome& o, SweepFigures& f) {
    std::string late;
    std::map<int, double> first_ms;
    std::map<int, int> first_confidence;
    // Takes each word's first record (emplace's second is false for later ones) and, for first
    // records with confidence 90 or 60, counts those the final verdict corrected: a word first
    // placed at 1200 ms and finally at 1400 ms moved 200 ms, over 150, so it counts.
    for (size_t k = 0; k < o.reading.records.size(); ++k) {
        const TrackInfo& t = o.reading.records[k];
        if (!first_ms.emplace(t.word_index, o.reading.record_audio_ms[k]).second) continue;
        first_confidence[t.word_index] = t.confidence;
        if (t.confidence != 90 && t.confidence != 60) continue;
        // A live record the final alignment changed: another status, or moved by more than 150 ms.
        ++f.live_records;
        const TrackInfo& last = o.reading.last.at(t.word_index);
        f.live_corrected += last.ureadstatus != t.ureadstatus ||
                            std::abs(static_cast<int>(last.timeBegin) - static_cast<int>(t.timeBegin)) > 150;
    }
    // Only words the tracking-off reading placed (not skipped and with a non-zero end) that the
    // live reading also recorded enter the delays; "(end)" is added to the returned text for each
    // such word whose first record had neither confidence 90 nor 60.
    for (const auto& [index, t] : o.aligned.last) {
        if (t.ureadstatus == KSV_READ_SKIPPED || t.timeEnd == 0 || !first_ms.count(index)) continue;
        f.word_delays_ms.push_back(first_ms[index] - t.timeEnd);
        if (f.word_delays_ms.back() > 600) late += " " + std::to_string(index) + ":" + std::to_string(static_cast<int>(f.word_delays_ms.back()));
        // Live records have confidence 90, records of the final alignment 75 (60 for words it did not align).
        if (first_confidence[index] != 90 && first_confidence[index] != 60) {
            ++f.final_only;
            late += "(end)";
        }
    }
    return late;
}

// Tallies one reading into f. A complete end counts as false when the reading was stopped halfway
// or the end lies before the speech ends, and a reading that was not stopped and got no complete
// end counts as missed. Each word of the reference then adds its status mark and accuracy/error
// pair for the detail line and is counted under its kind; stopped readings count no words.
void Count(const Outcome& o, const Outcome* clean, SweepFigures& f, bool detail) {
    const Passage& p = kPassages[o.job.passage];
    const ksvtest::Reading& r = o.reading;
    const int words = static_cast<int>(Pieces(p.text).size());
    const bool stopped = o.job.kind == Kind::Stopped;
    ++f.readings;
    const bool complete = r.end_extra == KSV_END_COMPLETE;
    if (complete && (stopped || r.end_audio_ms < o.speech_end_ms)) ++f.false_ends;
    if (!stopped && !complete) ++f.missed_ends;
    std::string marks, accuracies;
    for (int i = 0; i < words; ++i) {
        const int s = Status(r, i);
        marks += s < 0 ? '?' : static_cast<char>('0' + s);
        if (auto it = r.last.find(i); it != r.last.end())
            accuracies += " " + std::to_string(it->second.accuracy) + "/" + std::to_string(it->second.errcheckstatus);
        else
            accuracies += " -";
        if (stopped) continue;
        switch (o.job.kind) {
            case Kind::Replaced:
                if (auto it = p.replaced.find(i); it != p.replaced.end()) {
                    ++f.replaced;
                    f.replaced_caught += s == KSV_READ_POOR;
                    f.replaced_caught_hard += HardStatus(r, i) == KSV_READ_POOR;
                    if (IsSimilar(it->second)) {
                        ++f.similar;
                        f.similar_caught += s == KSV_READ_POOR;
                    }
                } else {
                    ++f.neighbours;
                    f.neighbours_right += s == KSV_READ_OK;
                }
                break;
            case Kind::Misspoken:
                if (p.misspoken.count(i)) {
                    ++f.misspoken;
                    f.misspoken_caught += s == KSV_READ_POOR;
                    f.misspoken_caught_hard += HardStatus(r, i) == KSV_READ_POOR;
                } else {
                    ++f.neighbours;
                    f.neighbours_right += s == KSV_READ_OK;
                }
                break;
            case Kind::Skipped:
                if (p.replaced.count(i)) {
                    ++f.skipped;
                    f.skipped_right += s == KSV_READ_SKIPPED;
                } else {
                    ++f.neighbours;
                    f.neighbours_right += s == KSV_READ_OK;
                }
                break;
            case Kind::Noise15:
            case Kind::Noise10:
                (o.job.kind == Kind::Noise15 ? f.noisy15_words : f.noisy10_words)++;
                (o.job.kind == Kind::Noise15 ? f.noisy15_right : f.noisy10_right) += s == KSV_READ_OK;
                // Words whose status differs from the clean reading of the same passage and voice;
                // skipped when that reading was not synthesized.
                if (clean) f.noisy_changed += s != Status(clean->reading, i);
                break;
            // Clean, pause and sentence-pause readings all count as clean words.
            default:
                ++f.clean_words;
                f.clean_right += s == KSV_READ_OK;
                f.clean_right_hard += HardStatus(r, i) == KSV_READ_OK;
                break;
        }
    }
    // Only complete clean readings give an end delay; a negative end time on either side keeps a
    // noisy reading out of the end shifts.
    if (o.job.kind == Kind::Clean && complete) f.end_delays_ms.push_back(r.end_audio_ms - o.speech_end_ms);
    if ((o.job.kind == Kind::Noise15 || o.job.kind == Kind::Noise10) && clean && clean->reading.end_audio_ms >= 0 &&
        r.end_audio_ms >= 0)
        f.noisy_end_shifts_ms.push_back(r.end_audio_ms - clean->reading.end_audio_ms);
    const std::string late = o.job.kind == Kind::Clean || o.job.kind == Kind::SentencePauses ? CountDelays(o, f) : "";
    if (detail) {
        std::fprintf(stderr, "%d %-16s %-9s end %d at %+6.0f ms  %s |%s%s%s\n", o.job.passage, kVoices[o.job.voice].name,
                     kKindNames[static_cast<int>(o.job.kind)], r.end_extra, r.end_audio_ms - o.speech_end_ms, marks.c_str(),
                     accuracies.c_str(), late.empty() ? "" : " | late", late.c_str());
    }
}

}  // namespace

// Sorts a copy and takes the nearest rank: of 4 values the median index 0.5*3+0.5 = 2 picks the
// third, and of 10 values p95 picks index 9, the maximum; empty gives -1.
double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

SweepFigures RunSweep(const std::string& folder, int threads, bool detail, const std::string& kinds) {
    std::vector<Job> jobs;
    // 8 passages, 11 voices and 9 kinds make 792 jobs before filtering.
    for (int p = 0; p < static_cast<int>(std::size(kPassages)); ++p)
        for (int v = 0; v < static_cast<int>(std::size(kVoices)); ++v)
            for (int k = 0; k < kKinds; ++k) jobs.push_back({p, v, static_cast<Kind>(k)});
    // Clean readings stay in: the noisy ones are compared with them.
    std::erase_if(jobs, [&](const Job& job) {
        // Commas on both sides match whole names only: "replaced,noise15" becomes
        // ",replaced,noise15," which holds ",noise15," but not ",noise10,".
        return !kinds.empty() && job.kind != Kind::Clean &&
               ("," + kinds + ",").find("," + std::string(kKindNames[static_cast<int>(job.kind)]) + ",") == std::string::npos;
    });
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // next++ is atomic, so each index goes to exactly one worker; outcomes is sized
            // beforehand, so workers write separate elements and need no lock.
            for (size_t i; (i = next++) < jobs.size();) outcomes[i] = Run(jobs[i], folder);
        });
    }
    for (std::thread& w : workers) w.join();
    SweepFigures f;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const Outcome& o = outcomes[i];
        if (!o.synthesized) continue;
        // The clean reading of the same passage and voice leads the other kinds.
        const Outcome* clean = nullptr;
        // A linear search; each passage and voice has at most one clean job, so at most one match.
        // A clean outcome finds itself, which Count uses only for noisy kinds.
        for (const Outcome& c : outcomes)
            if (c.synthesized && c.job.kind == Kind::Clean && c.job.passage == o.job.passage && c.job.voice == o.job.voice)
                clean = &c;
        Count(o, clean, f, detail);
    }
    return f;
}

}  // namespace ksvbench
