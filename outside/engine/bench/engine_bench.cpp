// A one-minute synthetic reading fed live in 100 ms blocks: real-time factor, delay from a
// word's end in the audio to its record, share of words read right, peak memory. Then a sweep
// of short readings in several voices: misread words caught, false ends, words right in noise.
// Last the course's words said alone as the word drill judges them: other words said in their
// place that pass, and how the words themselves score.
// KSVENG_SWEEP_DETAIL=1 prints a line per reading of the sweep; KSVENG_SWEEP_KINDS=replaced,noise15
// runs only those kinds of readings (and the clean ones).
#include "outside/engine/bench/reading_sweep.h"
#include "outside/engine/bench/word_alone.h"
#include "outside/engine/ksv_text.h"
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"
#include "ratio_main.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Synthesized at 150 words per minute; its word count from ksv::SplitWords is the denominator of
// the words-right share, so words the engine never reports count as wrong.
const char* const kPassage =
    "Every morning the baker on our street opens his small shop before the sun comes up. "
    "He bakes bread, cakes and sweet rolls, and the smell fills the whole street. "
    "Children stop by on their way to school and buy warm rolls for a few coins. "
    "Their parents come later and take home fresh bread for the family. "
    "In the afternoon the shop is quiet, so the baker cleans his tools and reads the newspaper. "
    "Sometimes he walks to the park and feeds the birds with old bread. "
    "On weekends his daughter helps him in the shop. "
    "She writes the prices on a small board and talks to every customer with a smile. "
    "People in the town say that his bread is the best they have ever eaten. "
    "When the evening comes, the baker closes the door, turns off the lights and walks home slowly. "
    "He is tired, but he is happy, because he loves his work. "
    "Tomorrow he will get up early again and make fresh bread for everyone in the town.";

// The -1 defaults mark a figure as not measured; main takes rtf < 0 to mean the live benchmark was
// skipped.
struct Figures {
    double rtf = -1, delay_median = -1, delay_p95 = -1, words_right = -1, audio_s = 0, peak_rss_mb = 0;
    int words = 0;
};
Figures g_figures;

// State shared by the feed loop and OnNotice through the user pointer: the loop sets fed_ms and
// block_start before each append, and the callback stamps records with them.
struct Feed {
    double fed_ms = 0;
    Clock::time_point block_start;
    std::map<int, double> first_report_ms;  // audio position plus processing time at the first record
    // Overwritten by every record of a word, so after the final pass it holds each reported word's
    // last verdict.
    std::map<int, TrackInfo> last;
    // Set by the end notice; the feed loop stops once this is true and all speech has been fed.
    bool ended = false;
};

// For a track notice the value carries a TrackInfo pointer; emplace keeps only a word's first
// record, stamped with the audio fed so far plus the time since that block was handed over.
int32_t OnNotice(KsvHandle, int32_t type, intptr_t value, int32_t, void* user) {
    auto* feed = static_cast<Feed*>(user);
    if (type == KSV_NOTICE_TRACK) {
        const TrackInfo& t = *reinterpret_cast<const TrackInfo*>(value);
        const double processing = std::chrono::duration<double, std::milli>(Clock::now() - feed->block_start).count();
        feed->first_report_ms.emplace(t.word_index, feed->fed_ms + processing);
        feed->last[t.word_index] = t;
    } else if (type == KSV_NOTICE_END) {
        feed->ended = true;
    }
    return 0;
}

using ksvbench::Percentile;

// Feeds the passage with three seconds of quiet noise after it in 100 ms blocks, as live audio
// would arrive, then runs the final pass and derives the live figures from what OnNotice
// collected.
void BM_LiveReading(benchmark::State& state) {
    ksvtest::TempDir dir;
    if (KsvInitialize(nullptr) != 0 || !ksvtest::Synthesize(kPassage, 150, dir.File("reading.wav"))) {
        state.SkipWithError("no model or no speech synthesizer");
        return;
    }
    std::vector<int16_t> audio = ksvtest::ReadSamples(dir.File("reading.wav"));
    const size_t speech_samples = audio.size();
    // The tail gives end detection silence after the speech; 16000 samples make one second
    // throughout this function.
    const std::vector<int16_t> tail = ksvtest::QuietNoise(16000 * 3);
    audio.insert(audio.end(), tail.begin(), tail.end());
    // Encoded once, outside the timed loop.
    const std::vector<uint8_t> script = ksvtest::Encode(ksvtest::Script(kPassage));

    for (auto _ : state) {
        Feed feed;
        KsvHandle h = 0;
        KsvCreateInstance(&h, nullptr, nullptr);
        for (auto [name, value] : {std::pair{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}})
            KsvSetParam(h, name, value, static_cast<int32_t>(std::string(value).size()));
        // Taken before KsvInputBegin so the busy time spans the whole session, final pass
        // included.
        const Clock::time_point start = Clock::now();
        KsvInputBegin(h, script.data(), static_cast<int32_t>(script.size()), OnNotice, &feed);
        size_t fed = 0;
        // Blocks of 1600 samples are 100 ms. Once the end notice has arrived, the loop stops
        // before any block that starts at or past the end of the speech, so only as much tail is
        // fed as the engine needs; without an end the whole tail goes in.
        for (size_t pos = 0; pos < audio.size() && !(feed.ended && pos >= speech_samples); pos += 1600) {
            const size_t n = std::min<size_t>(1600, audio.size() - pos);
            // Set before the append so records produced for this block count the audio up to its
            // end: the block at sample 16000 with 1600 samples ends at 1100 ms.
            feed.fed_ms = (pos + n) / 16.0;
            feed.block_start = Clock::now();
            // Length in bytes, two per 16-bit sample.
            KsvInputAppend(h, &audio[pos], static_cast<int32_t>(n * 2));
            // Samples actually fed: the audio length the real-time factor is taken over.
            fed = pos + n;
        }
        // The final pass may report words again; first_report_ms keeps the earlier records while
        // last takes the final ones.
        KsvInputFinish(h, 0);
        KsvFinalProcess(h, 0);
        const double busy_s = std::chrono::duration<double>(Clock::now() - start).count();
        KsvDestroyInstance(&h);

        // Delays only for words whose final status is right: first report minus the word's end in
        // the same milliseconds, negative for a word reported before its end.
        std::vector<double> delays;
        int right = 0;
        for (const auto& [index, t] : feed.last) {
            if (t.ureadstatus != KSV_READ_OK) continue;
            ++right;
            delays.push_back(feed.first_report_ms[index] - t.timeEnd);
        }
        g_figures.audio_s = fed / 16000.0;
        // 9 s busy over 60 s of audio gives 0.15.
        g_figures.rtf = busy_s / g_figures.audio_s;
        g_figures.delay_median = Percentile(delays, 0.5);
        g_figures.delay_p95 = Percentile(delays, 0.95);
        g_figures.words = static_cast<int>(feed.last.size());
        g_figures.words_right = static_cast<double>(right) / ksv::SplitWords(kPassage).size();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in kilobytes on Linux; it is the peak of the whole process so far, not of
        // this instance alone.
        g_figures.peak_rss_mb = usage.ru_maxrss / 1024.0;
    }
}
// One iteration, since each one overwrites g_figures.
BENCHMARK(BM_LiveReading)->Iterations(1)->Unit(benchmark::kMillisecond);

ksvbench::SweepFigures g_sweep;

void BM_ReadingSweep(benchmark::State& state) {
    ksvtest::TempDir dir;
    if (KsvInitialize(nullptr) != 0) {
        state.SkipWithError("no model");
        return;
    }
    const char* detail = std::getenv("KSVENG_SWEEP_DETAIL");
    const char* kinds = std::getenv("KSVENG_SWEEP_KINDS");
    // Detail is on only when the variable starts with '1'; an unset kinds variable becomes the
    // empty string, which runs every kind.
    for (auto _ : state) g_sweep = ksvbench::RunSweep(dir.File(""), 3, detail && *detail == '1', kinds ? kinds : "");
    // RunSweep counts only readings whose audio was synthesized, so zero means nothing was
    // synthesized.
    if (g_sweep.readings == 0) state.SkipWithError("no speech synthesizer");
}
BENCHMARK(BM_ReadingSweep)->Iterations(1)->Unit(benchmark::kMillisecond);

ksvbench::WordAloneFigures g_alone;
// The word drill's pass mark, of 100.
constexpr int kDrillPassMark = 60;

void BM_WordsAlone(benchmark::State& state) {
    ksvtest::TempDir dir;
    if (KsvInitialize(nullptr) != 0) {
        state.SkipWithError("no model");
        return;
    }
    for (auto _ : state) g_alone = ksvbench::RunWordsAlone(dir.File(""), 3, kDrillPassMark);
    // No right word scored is taken as a missing synthesizer or dictionary.
    if (g_alone.right == 0) state.SkipWithError("no speech synthesizer or dictionary");
}
BENCHMARK(BM_WordsAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

// Part over whole, or -1 when whole is zero so an empty category prints like an empty Percentile:
// Share(27, 30) is 0.9.
double Share(int part, int whole) { return whole > 0 ? static_cast<double>(part) / whole : -1; }

}  // namespace

// Runs the registered benchmarks, then prints a block for each that produced figures; PrintRatio
// lines carry a goal as their third argument, INFO lines only report. Returns 1 when none produced
// anything.
int main(int argc, char** argv) {
    int rc = talvic::bench::RunWithRatios(argc, argv, {});
    if (g_figures.rtf < 0 && g_sweep.readings == 0 && g_alone.right == 0) return 1;
    // The console report ends with a colour reset that would otherwise lead the first goal line.
    std::printf("\n");
    if (g_figures.rtf >= 0) {
        char extra[64];
        // The 95th percentile rides along as extra text on the median delay's line.
        std::snprintf(extra, sizeof extra, "p95 %.0f", g_figures.delay_p95);
        talvic::bench::PrintRatio("engine-rtf", g_figures.rtf, 0.3);
        talvic::bench::PrintRatio("engine-delay-ms", g_figures.delay_median, 400, extra);
        talvic::bench::PrintRatio("engine-words-right", g_figures.words_right, 0.97);
        std::printf("INFO engine-peak-rss-mb %.1f\n", g_figures.peak_rss_mb);
        std::printf("INFO engine-audio-s %.1f words-reported %d\n", g_figures.audio_s, g_figures.words);
    }
    if (g_sweep.readings > 0) {
        const ksvbench::SweepFigures& f = g_sweep;
        char extra[64];
        std::snprintf(extra, sizeof extra, "hard %.3f", Share(f.replaced_caught_hard, f.replaced));
        talvic::bench::PrintRatio("engine-misreads-caught", Share(f.replaced_caught, f.replaced), 0.9, extra);
        // A count held against a goal of zero, not a share.
        talvic::bench::PrintRatio("engine-false-ends", f.false_ends, 0);
        // Both noise levels pooled: 280 right of 300 noisy words gives 0.933.
        talvic::bench::PrintRatio("engine-noisy-words-right",
                                  Share(f.noisy15_right + f.noisy10_right, f.noisy15_words + f.noisy10_words), 0.97);
        std::printf("INFO engine-sweep-readings %d missed-ends %d\n", f.readings, f.missed_ends);
        std::printf("INFO engine-similar-replacements-caught %.3f of %d\n", Share(f.similar_caught, f.similar), f.similar);
        std::printf("INFO engine-misspoken-caught %.3f hard %.3f\n", Share(f.misspoken_caught, f.misspoken),
                    Share(f.misspoken_caught_hard, f.misspoken));
        std::printf("INFO engine-skips-right %.3f\n", Share(f.skipped_right, f.skipped));
        std::printf("INFO engine-neighbours-right %.3f\n", Share(f.neighbours_right, f.neighbours));
        std::printf("INFO engine-clean-words-right %.3f hard %.3f\n", Share(f.clean_right, f.clean_words),
                    Share(f.clean_right_hard, f.clean_words));
        std::printf("INFO engine-noise15-words-right %.3f noise10 %.3f, changed from clean %.3f\n",
                    Share(f.noisy15_right, f.noisy15_words), Share(f.noisy10_right, f.noisy10_words),
                    Share(f.noisy_changed, f.noisy15_words + f.noisy10_words));
        // Noisy readings whose end lies within 300 ms either way of the clean reading's end.
        const auto within = std::count_if(f.noisy_end_shifts_ms.begin(), f.noisy_end_shifts_ms.end(),
                                          [](double ms) { return std::abs(ms) <= 300; });
        // Percentile at 0.0 and 1.0 gives the minimum and the maximum.
        std::printf("INFO engine-end-after-speech-ms median %.0f max %.0f; in noise, after the clean reading's: "
                    "min %.0f median %.0f max %.0f, within 300 ms %.3f\n",
                    Percentile(f.end_delays_ms, 0.5), Percentile(f.end_delays_ms, 1.0),
                    Percentile(f.noisy_end_shifts_ms, 0.0), Percentile(f.noisy_end_shifts_ms, 0.5),
                    Percentile(f.noisy_end_shifts_ms, 1.0),
                    Share(static_cast<int>(within), static_cast<int>(f.noisy_end_shifts_ms.size())));
        std::printf("INFO engine-sweep-word-delay-ms median %.0f p95 %.0f max %.0f over %zu words, %d first reported at the end\n",
                    Percentile(f.word_delays_ms, 0.5), Percentile(f.word_delays_ms, 0.95),
                    Percentile(f.word_delays_ms, 1.0), f.word_delays_ms.size(), f.final_only);
        std::printf("INFO engine-live-records-corrected %.3f of %d\n", Share(f.live_corrected, f.live_records), f.live_records);
    }
    if (g_alone.right > 0) {
        const ksvbench::WordAloneFigures& f = g_alone;
        char extra[64];
        std::snprintf(extra, sizeof extra, "of %d", f.wrong);
        // Like Share, -1 when no wrong words were tried.
        talvic::bench::PrintRatio("word-alone-wrong-passes", f.wrong > 0 ? static_cast<double>(f.wrong_passed) / f.wrong : -1,
                                  0.05, extra);
        std::printf("INFO word-alone-right-passes %.3f of %d, unscored %d, median score %.0f\n",
                    Share(f.right_passed, f.right), f.right, f.right_unscored, Percentile(f.right_scores, 0.5));
        // At most ten of the passed wrong words are listed.
        for (size_t k = 0; k < std::min<size_t>(f.passed_pairs.size(), 10); ++k)
            std::printf("INFO word-alone-wrong-passed %s\n", f.passed_pairs[k].c_str());
    }
    return rc;
}
