// The reading game live: an espeak-ng reading of the demo passage plays into the virtual
// microphone in real time while the real plug-in, bound through the module host, scores it.
// Measures the delay from the end of each word in the microphone audio to its first
// "WordEvaResult" call (median and 95th percentile), and the share of the words shown as read well.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "plugins/zureridi/tests/ReadingHost.h"
#include "ratio_main.h"
#include "shared/speech/uEvaHelper.h"

namespace {

using namespace zureriditest;

struct Figures {
    double delayMedian = -1, delayP95 = -1, delayMax = -1, wordsShown = -1, audioSeconds = 0;
    int words = 0, reported = 0;
    bool readover = false;
};
Figures gFigures;

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * double(values.size() - 1) + 0.5)];
}

// Where each word of the text ends in the audio (ms), by the engine's alignment of the whole
// file, which is the closest to the audio that the engine gets.
std::map<int, uint32_t> WordEnds(const std::string& text, const std::string& wav) {
    struct TEnds {
        std::map<int, uint32_t> ends;
        static int32_t Notice(KsvHandle, int32_t type, intptr_t value, int32_t, void* self) {
            if (type == KSV_NOTICE_TRACK) {
                const auto* info = reinterpret_cast<const TrackInfo*>(value);
                if (info->timeEnd > 0) static_cast<TEnds*>(self)->ends[info->word_index] = info->timeEnd;
            }
            return 0;
        }
    } collected;
    const std::vector<int16_t> samples = talvic::testing::ReadSamples(wav);
    const std::string script = "[content]\r\n" + text + "\r\n";
    TEvaHelper eva;
    eva.SetParam("auto_tracking", "off");
    eva.InputBegin(script.data(), static_cast<int32_t>(script.size()), &TEnds::Notice, &collected);
    eva.InputAppend(samples.data(), static_cast<int32_t>(samples.size() * 2));
    eva.InputFinish();
    eva.FinalProcess();
    return collected.ends;
}

void BM_LiveReading(benchmark::State& state) {
    for (auto _ : state) {
        TReadingHost host("bench");
        host.Start("1");
        const std::string text = host.Passage.DisplayText();
        const std::string wav = Spoken(text, &gFigures.audioSeconds);
        const std::map<int, uint32_t> ends = WordEnds(text, wav);
        host.Microphone(wav);
        host.Command("startgame");
        host.Command("starttimer1");
        // The recording starts within "starttimer1", right before "readtimeout=0" is sent.
        Clock::time_point recordingStart{};
        for (const auto& r : host.Movie.Received)
            if (r.Text == "call flashvars=readtimeout=0") recordingStart = r.At;
        host.RunUntil([&] { return host.Movie.Has("invoke readover()") || host.Movie.Has("call flashvars=readtimeout=1"); },
                      std::chrono::seconds(static_cast<int>(gFigures.audioSeconds) + 60));
        gFigures.readover = host.Movie.Has("invoke readover()");

        // The n-th word position of the display text carries the engine's word n.
        const std::vector<int> positions = host.Passage.WordPositions();
        std::map<int, int> wordAt;
        for (size_t n = 0; n < positions.size(); ++n) wordAt[positions[n]] = static_cast<int>(n);
        std::map<int, double> firstShownMs;
        std::map<int, int> lastStatus;
        for (const TMovieWindow::TWord& w : host.Movie.Words()) {
            ++gFigures.reported;
            lastStatus[w.Display] = w.Status;
            firstShownMs.emplace(w.Display, std::chrono::duration<double, std::milli>(w.At - recordingStart).count());
        }
        std::vector<double> delays;
        int shownRight = 0;
        for (const auto& [display, status] : lastStatus) {
            auto word = wordAt.find(display);
            if (word == wordAt.end()) continue;
            shownRight += status == 0;
            if (auto end = ends.find(word->second); end != ends.end())
                delays.push_back(firstShownMs[display] - end->second);
        }
        gFigures.words = static_cast<int>(positions.size());
        gFigures.wordsShown = positions.empty() ? 0 : double(shownRight) / double(positions.size());
        gFigures.delayMedian = Percentile(delays, 0.5);
        gFigures.delayP95 = Percentile(delays, 0.95);
        gFigures.delayMax = Percentile(delays, 1.0);
    }
}
BENCHMARK(BM_LiveReading)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const int rc = talvic::bench::RunWithRatios(argc, argv, {});
    if (gFigures.delayMedian < 0) return 1;
    // The console report ends with a colour reset that would otherwise lead the first goal line.
    std::printf("\n");
    talvic::bench::PrintRatio("reading-word-delay-ms", gFigures.delayMedian, 350);
    char extra[32];
    std::snprintf(extra, sizeof extra, "max %.0f", gFigures.delayMax);
    talvic::bench::PrintRatio("reading-word-delay-p95-ms", gFigures.delayP95, 600, extra);
    talvic::bench::PrintRatio("reading-words-shown", gFigures.wordsShown, 0.95);
    std::printf("INFO reading-audio-s %.1f words %d word-results %d readover %s\n", gFigures.audioSeconds,
                gFigures.words, gFigures.reported, gFigures.readover ? "yes" : "no");
    return rc;
}
