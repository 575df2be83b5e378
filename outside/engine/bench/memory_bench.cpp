// A long day of practice: 200 readings of different texts, one after another on one engine.
// The peak memory after all of them over the peak after the first ten.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"
#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// main sets the peak after all readings against the peak after the first ten, so growth during the
// first readings is left out of the ratio.
constexpr int kReadings = 200;
constexpr int kFirstReadings = 10;

const char* const kWords[] = {
    "apple", "river", "garden", "teacher", "yellow", "morning", "window", "kitchen", "orange", "mountain",
    "pencil", "rabbit", "summer", "winter", "bridge", "candle", "doctor", "farmer", "forest", "island",
    "jacket", "ladder", "market", "number", "ocean", "pocket", "rocket", "silver", "spider", "ticket",
    "button", "camera", "dinner", "engine", "father", "guitar", "hammer", "letter", "mother", "museum",
    "napkin", "parrot", "planet", "puzzle", "rainbow", "saddle", "sister", "tiger", "tomato", "wallet",
    "blanket", "bottle", "carpet", "castle", "cookie", "basket", "flower", "monkey", "pepper", "turtle",
    "quickly", "slowly", "happy", "little", "purple", "bright", "quiet", "gentle", "clever", "brave",
    "opens", "carries", "paints", "watches", "builds", "finds", "reads", "writes", "plays", "jumps",
    "the", "a", "my", "our", "his", "her", "their", "every", "this", "that",
    "under", "behind", "near", "over", "across", "inside", "beside", "after", "before", "with",
};

// A sentence of eight to twelve words, different for every reading.
std::string Sentence(int reading) {
    // Seeded from the reading number alone, so every run of the benchmark gets the same sentences.
    std::mt19937 random(static_cast<unsigned>(reading) * 7919u + 13u);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    std::uniform_int_distribution<int> length(8, 12);
    std::string text;
    // A space before every word but the first.
    for (int i = length(random); i > 0; --i) text += std::string(text.empty() ? "" : " ") + kWords[word(random)];
    return text + ".";
}

// A figure of the process's status in kB: "VmHWM:" (peak resident memory) or "VmRSS:" (now).
long StatusKilobytes(const std::string& key) {
    // rfind(key, 0) == 0 tests for the prefix; std::stol skips the spaces after the key and stops
    // at the unit, so "VmHWM:  123456 kB" gives 123456. Returns -1 when the key is absent.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// -1 until measured; main treats a non-positive peak as a failed run and returns 1.
long g_after_first = -1, g_after_all = -1, g_now_first = -1, g_now_all = -1;

// Runs the readings in a row, synthesizing each sentence into the same file, and stops with an
// error at the first failed synthesis or reading.
void BM_DayOfReadings(benchmark::State& state) {
    ksvtest::TempDir dir;
    if (KsvInitialize(nullptr) != 0) {
        state.SkipWithError("no model");
        return;
    }
    ksvtest::ReadingOptions options;
    options.params = {{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}};
    // Two seconds of noise after each reading leave end detection room to fire.
    options.tail_noise_ms = 2000;
    for (auto _ : state) {
        for (int i = 0; i < kReadings; ++i) {
            const std::string text = Sentence(i);
            if (!ksvtest::Synthesize(text, 160, dir.File("reading.wav"))) {
                state.SkipWithError("no speech synthesizer");
                return;
            }
            const ksvtest::Reading r = ksvtest::RunReading(ksvtest::Script(text), ksvtest::ReadSamples(dir.File("reading.wav")), options);
            if (r.rc != 0) {
                state.SkipWithError("a reading failed");
                return;
            }
            // After the tenth reading, when i is 9.
            if (i + 1 == kFirstReadings) {
                g_after_first = StatusKilobytes("VmHWM:");
                g_now_first = StatusKilobytes("VmRSS:");
            }
        }
        g_after_all = StatusKilobytes("VmHWM:");
        g_now_all = StatusKilobytes("VmRSS:");
    }
}
BENCHMARK(BM_DayOfReadings)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    int rc = talvic::bench::RunWithRatios(argc, argv, {});
    if (g_after_first <= 0 || g_after_all <= 0) return 1;
    // The console report ends with a colour reset that would otherwise lead the goal line.
    std::printf("\n");
    // Peak after all over peak after ten, against a goal of 1.1: 220 MB over 200 MB is exactly at
    // it.
    talvic::bench::PrintRatio("engine-memory-growth", static_cast<double>(g_after_all) / g_after_first, 1.1);
    std::printf("INFO engine-memory-mb after %d readings peak %.1f now %.1f, after %d peak %.1f now %.1f\n",
                kFirstReadings, g_after_first / 1024.0, g_now_first / 1024.0, kReadings, g_after_all / 1024.0,
                g_now_all / 1024.0);
    return rc;
}
