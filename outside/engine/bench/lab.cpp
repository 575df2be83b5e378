// Temporary lab: one reading of a spoken text against a reference, details to stderr.
#include "outside/engine/tests/speech_fixture.h"
#include <cstdio>
#include <cstdlib>
int main(int argc, char** argv) {
    if (argc < 3) return 2;
    KsvInitialize(nullptr);
    ksvtest::TempDir dir;
    const char* voice = getenv("V") ? getenv("V") : "en-us";
    int wpm = getenv("WPM") ? atoi(getenv("WPM")) : 150;
    ksvtest::Synthesize(argv[2], wpm, dir.File("a.wav"), {}, voice);
    auto audio = ksvtest::ReadSamples(dir.File("a.wav"));
    ksvtest::ReadingOptions o;
    o.params = {{"category", "read_chapter"}, {"end_detect", "8000"}, {"auto_tracking", "only"}};
    o.tail_noise_ms = 4000;
    if (getenv("SNR")) o.noise_snr_db = atof(getenv("SNR"));
    auto r = ksvtest::RunReading(ksvtest::Script(argv[1]), audio, o);
    printf("end %d at %.0f (speech end %.0f)\n", r.end_extra, r.end_audio_ms, ksvtest::SpeechEndMs(audio));
    for (auto& t : r.records) printf("  %2d st%d err%d acc%3d flu%3d conf%d %5u-%5u\n", t.word_index, t.ureadstatus, t.errcheckstatus, t.accuracy, t.fluency, t.confidence, t.timeBegin, t.timeEnd);
}
