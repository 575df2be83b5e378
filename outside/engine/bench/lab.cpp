// Temporary lab: one reading of a spoken text against a reference, details to stderr.
#include "outside/engine/tests/speech_fixture.h"
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <map>
#include <algorithm>
// Takes the reference text from argv[1] and synthesizes argv[2], returning 2 without both; V, WPM,
// SOX (space-separated effects), HARD and SNR set voice, speed, effects, tracking mode and noise.
// The same audio is read twice, with live tracking and with tracking off, and each word's first
// live record is measured against where the offline reading places it.
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    KsvInitialize(nullptr);
    ksvtest::TempDir dir;
    const char* voice = getenv("V") ? getenv("V") : "en-us";
    int wpm = getenv("WPM") ? atoi(getenv("WPM")) : 150;
    std::vector<std::string> sox;
    if (getenv("SOX")) { std::istringstream in(getenv("SOX")); for (std::string s; in >> s;) sox.push_back(s); }
    ksvtest::Synthesize(argv[2], wpm, dir.File("a.wav"), sox, voice);
    auto audio = ksvtest::ReadSamples(dir.File("a.wav"));
    ksvtest::ReadingOptions o;
    o.params = {{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}};
    if (getenv("HARD")) o.params["track_type"] = "hard";
    o.tail_noise_ms = 4000;
    if (getenv("SNR")) o.noise_snr_db = atof(getenv("SNR"));
    auto r = ksvtest::RunReading(ksvtest::Script(argv[1]), audio, o);
    ksvtest::ReadingOptions off = o;
    off.params["auto_tracking"] = "off";
    auto t = ksvtest::RunReading(ksvtest::Script(argv[1]), audio, off);
    printf("end %d at %.0f (speech end %.0f)\n", r.end_extra, r.end_audio_ms, ksvtest::SpeechEndMs(audio));
    std::map<int, double> first;
    for (size_t i = 0; i < r.records.size(); ++i) {
        auto& x = r.records[i];
        // emplace keeps each word's first record.
        first.emplace(x.word_index, r.record_audio_ms[i]);
        printf("  @%6.0f %2d st%d err%d acc%3d flu%3d conf%d %5u-%5u\n", r.record_audio_ms[i], x.word_index, x.ureadstatus, x.errcheckstatus, x.accuracy, x.fluency, x.confidence, x.timeBegin, x.timeEnd);
    }
    std::vector<double> d;
    for (auto& [i, x] : t.last) {
        // -1 for a word never reported live; only words with both a record and an offline end
        // enter the statistics.
        double delay = first.count(i) ? first[i] - x.timeEnd : -1;
        if (x.timeEnd > 0 && first.count(i)) d.push_back(delay);
        printf("word %2d offline %5u-%5u st%d acc%3d | first %6.0f delay %5.0f | last st%d acc%3d\n", i, x.timeBegin, x.timeEnd, x.ureadstatus, x.accuracy, first.count(i) ? first[i] : -1, delay, r.last[i].ureadstatus, r.last[i].accuracy);
    }
    std::sort(d.begin(), d.end());
    // Indexes into the sorted delays: of 20, the median is d[10] and p95 is d[18].
    if (!d.empty()) printf("delay median %.0f p95 %.0f max %.0f\n", d[d.size()/2], d[(size_t)(0.95*(d.size()-1)+0.5)], d.back());
}
