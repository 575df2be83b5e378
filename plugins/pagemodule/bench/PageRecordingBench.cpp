// A page's recording live: an espeak-ng reading, followed by a quiet room, plays into the
// virtual microphone in real time while the page recorder records it through the speech
// manager and the engine scores it. Measures the wait from the end of the speech in the
// microphone audio to the page's result: for words said alone, as the word drill records them,
// and for passages, as the reading page records them (one of them read slowly, with a pause
// after every sentence).
#include <benchmark/benchmark.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/engine/tests/speech_fixture.h"
#include "platform/controlhost/ControlRegistry.h"
#include "platform/json/JsonText.h"
#include "platform/uiloop/UiLoop.h"
#include "plugins/pagemodule/uPageRecorder.h"
#include "ratio_main.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

using Clock = std::chrono::steady_clock;

struct TSpoken {
    std::string Text, Voice;
    int WordsPerMinute;
};

// Words of the demo course's first unit, each compared with the unit's others as the drill does.
const char* const kUnit[] = {"family", "mother", "father", "sister", "brother", "grandma", "love", "hello"};
const TSpoken kWordVoices[] = {{"", "en-us", 150}, {"", "en-us+f3", 135}};

const TSpoken kPassages[] = {
    {"My name is Lily and this is my family. My father is a doctor and my mother is a teacher. "
     "I have a brother and a sister.",
     "en-us", 150},
    {"Every morning the students read a short passage aloud. They listen to the teacher and repeat "
     "each sentence slowly.",
     "en-us+f3", 135},
    // A slow reader who stops after every sentence.
    {"My name is Lily and this is my family. <break time=\"1500ms\"/> My father is a doctor and my mother "
     "is a teacher. <break time=\"1500ms\"/> I have a brother and a sister.",
     "en-us", 110},
};

// Seconds of a quiet room after the reading: longer than any wait for the end.
constexpr double kRoomSeconds = 5.0;

struct TFigures {
    std::vector<double> WordDelays, PassageDelays;
    std::vector<std::string> Words;  // "word score" per reading
    int PassagesCut = 0;             // passage readings whose result lacks words or its end
    int Failed = 0;
};
TFigures gFigures;

std::string gFolder;

TPlainUiLoop& Loop() {
    static TPlainUiLoop loop;
    return loop;
}

std::string WordScript(const std::string& word) {
    std::string script = "[word]\r\n" + word + "\r\n\r\n[keywords]\r\n[vocabulary]\r\n" + word + "/x/\r\n[compare]";
    for (const char* other : kUnit)
        if (word != other) script += std::string("\r\n") + other;
    return script;
}

// Speaks one reading into the microphone file; the end of its speech in ms, -1 on failure.
double Microphone(const TSpoken& spoken, const std::string& wav) {
    if (!ksvtest::Synthesize(spoken.Text, spoken.WordsPerMinute, wav, {}, spoken.Voice)) return -1;
    std::vector<int16_t> samples = ksvtest::ReadSamples(wav);
    const double end = ksvtest::SpeechEndMs(samples);
    const std::vector<int16_t> room = ksvtest::QuietNoise(size_t(kRoomSeconds * 16000));
    samples.insert(samples.end(), room.begin(), room.end());
    return ksvtest::WriteWave(wav, samples) ? end : -1;
}

// Records one reading through the page recorder; the wait from the end of the speech to the
// result in ms (-1 when no result came), and the result.
double RecordOne(TSpeechMgr& mgr, const TSpoken& spoken, const std::string& script, const std::string& category,
                 int32_t seconds, TJsonValue& result) {
    const std::string mic = gFolder + "/mic.wav";
    const double speechEnd = Microphone(spoken, mic);
    if (speechEnd < 0 || mgr.SetParam("VirtualMic", mic) != 0) return -1;
    std::string text;
    Clock::time_point done{};
    TPageRecorder recorder(mgr, [&](const std::string& r) {
        text = r;
        done = Clock::now();
    });
    const Clock::time_point start = Clock::now();
    if (!recorder.Start(gFolder + "/take.wav", script, category, seconds)) return -1;
    if (!Loop().RunUntil([&] { return !text.empty(); }, std::chrono::seconds(seconds + 30))) return -1;
    // The manager's worker has ended before the next recording starts.
    Loop().RunUntil([&] { return mgr.IsIdle(); }, std::chrono::seconds(5));
    result = JsonParse(text);
    return std::chrono::duration<double, std::milli>(done - start).count() - speechEnd;
}

int Score(const TJsonValue& result, int index) {
    if (!result.contains("Words")) return -1;
    for (const TJsonValue& word : result["Words"])
        if (word["Index"] == index) return word["Score"].get<int>();
    return 0;
}

// The text as read, without the synthesizer's pauses.
std::string Plain(const std::string& text) {
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') i = text.find('>', i);
        else plain += text[i];
    }
    return plain;
}

size_t WordsOf(const std::string& text) {
    size_t words = 0;
    bool in = false;
    for (char c : text) {
        const bool letter = std::isalnum(static_cast<unsigned char>(c)) || c == '\'';
        words += letter && !in;
        in = letter;
    }
    return words;
}

void BM_PageRecordings(benchmark::State& state) {
    for (auto _ : state) {
        TPlainWindow window(Loop());
        TSpeechMgr mgr;
        mgr.Init(&window);
        for (const TSpoken& voice : kWordVoices) {
            for (const char* word : kUnit) {
                TJsonValue result;
                const double delay = RecordOne(mgr, {word, voice.Voice, voice.WordsPerMinute}, WordScript(word),
                                               "read_word", 6, result);
                if (delay < 0 || result["Usable"] != true) {
                    ++gFigures.Failed;
                    continue;
                }
                gFigures.WordDelays.push_back(delay);
                gFigures.Words.push_back(std::string(word) + " " + std::to_string(Score(result, 0)));
            }
        }
        for (const TSpoken& passage : kPassages) {
            TJsonValue result;
            const std::string text = Plain(passage.Text);
            const double delay = RecordOne(mgr, passage, ksvtest::Script(text), "read_chapter", 120, result);
            if (delay < 0 || result["Usable"] != true) {
                ++gFigures.Failed;
                continue;
            }
            gFigures.PassageDelays.push_back(delay);
            const bool whole = result["Complete"] == true && result["Words"].size() == WordsOf(text);
            gFigures.PassagesCut += !whole;
        }
    }
}
BENCHMARK(BM_PageRecordings)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so");
    TEvaHelper::Initialize();
    ksvtest::TempDir folder;
    gFolder = folder.File("bench");
    std::filesystem::create_directories(gFolder);
    const int rc = talvic::bench::RunWithRatios(argc, argv, {});
    std::printf("\n");
    talvic::bench::PrintRoundsRatio("word-alone-score-delay-ms", gFigures.WordDelays, 1000, " ms");
    talvic::bench::PrintRoundsRatio("passage-score-delay-ms", gFigures.PassageDelays, 1500, " ms");
    std::string words;
    for (const std::string& w : gFigures.Words) words += ", " + w;
    std::printf("INFO page-recording-words%s\n", words.c_str());
    std::printf("INFO page-recording-passages-cut %d of %zu; failed readings %d\n", gFigures.PassagesCut,
                gFigures.PassageDelays.size(), gFigures.Failed);
    return gFigures.WordDelays.empty() || gFigures.PassageDelays.empty() ? 1 : rc;
}
