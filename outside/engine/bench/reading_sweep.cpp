#include "outside/engine/bench/reading_sweep.h"

#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace ksvbench {
namespace {

struct Passage {
    const char* text;
    std::map<int, std::string> replaced;   // word number -> the word read instead
    std::map<int, std::string> misspoken;  // word number -> the spelling it is said as
    int pause_after;                       // the reader stops for 3 s after this word
    int stop_after;                        // the last word of a reading stopped halfway
};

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
};

struct VoiceSetting {
    const char* name;
    int words_per_minute;
};

// Male, female, British, fast and slow readers.
const VoiceSetting kVoices[] = {
    {"en-us", 150}, {"en-us+f3", 135}, {"en-gb", 160}, {"en-us+m3", 185}, {"en-us+f2", 115},
};

// The hard tracking mode only raises the accuracy an aligned word needs (README), so its
// statuses follow from the records of a normal reading.
constexpr int kHardPoorBelow = 50;

enum class Kind { Clean, Replaced, Misspoken, Skipped, Noise15, Noise10, Pause, Stopped };
const char* const kKindNames[] = {"clean", "replaced", "misspoken", "skipped", "noise15", "noise10", "pause", "stopped"};

struct Job {
    int passage;
    int voice;
    Kind kind;
};

std::vector<std::string> Pieces(const std::string& text) {
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; in >> piece;) pieces.push_back(piece);
    return pieces;
}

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
        case Kind::Stopped: {
            std::vector<std::string> pieces = Pieces(p.text);
            std::string out;
            const int last = kind == Kind::Pause ? static_cast<int>(pieces.size()) - 1 : p.stop_after;
            for (int i = 0; i <= last; ++i) {
                out += pieces[i];
                if (kind == Kind::Pause && i == p.pause_after) out += " <break time=\"3s\"/>";
                out += ' ';
            }
            return out;
        }
        default: return p.text;
    }
}

struct Outcome {
    Job job;
    ksvtest::Reading reading;
    double speech_end_ms = 0;
    bool synthesized = false;
};

Outcome Run(const Job& job, const std::string& folder) {
    Outcome out{job, {}, 0, false};
    const Passage& p = kPassages[job.passage];
    const VoiceSetting& v = kVoices[job.voice];
    const std::string wav = folder + "/sweep-" + std::to_string(job.passage) + "-" + std::to_string(job.voice) + "-" +
                            kKindNames[static_cast<int>(job.kind)] + ".wav";
    if (!ksvtest::Synthesize(Spoken(p, job.kind), v.words_per_minute, wav, {}, v.name)) return out;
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
    return out;
}

void Count(const Outcome& o, SweepFigures& f, bool detail) {
    const Passage& p = kPassages[o.job.passage];
    const ksvtest::Reading& r = o.reading;
    const int words = static_cast<int>(Pieces(p.text).size());
    const bool stopped = o.job.kind == Kind::Stopped;
    auto status = [&](int i) { auto it = r.last.find(i); return it == r.last.end() ? -1 : it->second.ureadstatus; };
    auto hard_status = [&](int i) {
        auto it = r.last.find(i);
        if (it == r.last.end()) return -1;
        return it->second.ureadstatus == KSV_READ_OK && it->second.accuracy < kHardPoorBelow ? KSV_READ_POOR
                                                                                           : it->second.ureadstatus;
    };
    ++f.readings;
    const bool complete = r.end_extra == KSV_END_COMPLETE;
    if (complete && (stopped || r.end_audio_ms < o.speech_end_ms)) ++f.false_ends;
    if (!stopped && !complete) ++f.missed_ends;
    std::string marks, accuracies;
    for (int i = 0; i < words; ++i) {
        const int s = status(i);
        marks += s < 0 ? '?' : static_cast<char>('0' + s);
        if (auto it = r.last.find(i); it != r.last.end())
            accuracies += " " + std::to_string(it->second.accuracy) + "/" + std::to_string(it->second.errcheckstatus);
        else
            accuracies += " -";
        if (stopped) continue;
        switch (o.job.kind) {
            case Kind::Replaced:
                if (p.replaced.count(i)) { ++f.replaced; f.replaced_caught += s == KSV_READ_POOR; }
                else { ++f.neighbours; f.neighbours_right += s == KSV_READ_OK; }
                break;
            case Kind::Misspoken:
                if (p.misspoken.count(i)) {
                    ++f.misspoken;
                    f.misspoken_caught += s == KSV_READ_POOR;
                    f.misspoken_caught_hard += hard_status(i) == KSV_READ_POOR;
                } else {
                    ++f.neighbours;
                    f.neighbours_right += s == KSV_READ_OK;
                }
                break;
            case Kind::Skipped:
                if (p.replaced.count(i)) { ++f.skipped; f.skipped_right += s == KSV_READ_SKIPPED; }
                else { ++f.neighbours; f.neighbours_right += s == KSV_READ_OK; }
                break;
            case Kind::Noise15: ++f.noisy15_words; f.noisy15_right += s == KSV_READ_OK; break;
            case Kind::Noise10: ++f.noisy10_words; f.noisy10_right += s == KSV_READ_OK; break;
            default:
                ++f.clean_words;
                f.clean_right += s == KSV_READ_OK;
                f.clean_right_hard += hard_status(i) == KSV_READ_OK;
                break;
        }
    }
    if (o.job.kind == Kind::Clean && complete) f.end_delays_ms.push_back(r.end_audio_ms - o.speech_end_ms);
    if (o.job.kind == Kind::Noise15 && complete) f.noisy_end_delays_ms.push_back(r.end_audio_ms - o.speech_end_ms);
    if (detail) {
        std::fprintf(stderr, "%d %-9s %-9s end %d at %+6.0f ms  %s |%s\n", o.job.passage, kVoices[o.job.voice].name,
                     kKindNames[static_cast<int>(o.job.kind)], r.end_extra, r.end_audio_ms - o.speech_end_ms, marks.c_str(),
                     accuracies.c_str());
    }
}

}  // namespace

SweepFigures RunSweep(const std::string& folder, int threads, bool detail) {
    std::vector<Job> jobs;
    for (int p = 0; p < static_cast<int>(std::size(kPassages)); ++p)
        for (int v = 0; v < static_cast<int>(std::size(kVoices)); ++v)
            for (int k = 0; k < static_cast<int>(std::size(kKindNames)); ++k) jobs.push_back({p, v, static_cast<Kind>(k)});
    std::vector<Outcome> outcomes(jobs.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < jobs.size();) outcomes[i] = Run(jobs[i], folder);
        });
    }
    for (std::thread& w : workers) w.join();
    SweepFigures f;
    for (const Outcome& o : outcomes)
        if (o.synthesized) Count(o, f, detail);
    return f;
}

}  // namespace ksvbench
