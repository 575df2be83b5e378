// CPU time the audio control and the speech manager spend per second of recorded audio,
// recording 60 s of speech through the virtual device at a hundred times real time.
#include "shared/speech/uSpeechMgr.h"

#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"
#include "ratio_main.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>

namespace {

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

std::string folder;
std::string microphone;
double msPerSecond = -1;

void PrepareSpeech() {
    using namespace talvic::testing;
    folder = MakeTempFolder("speech-bench");
    microphone = folder + "/speech.wav";
    std::string part = folder + "/part.wav";
    WriteSpeech(part, "Every morning the students read a short passage aloud. They listen to the teacher, "
                      "repeat each sentence slowly, and then record their own voice for the check.");
    auto sentence = ReadSamples(part);
    std::vector<int16_t> speech;
    while (speech.size() < 60u * 16000u) {
        speech.insert(speech.end(), sentence.begin(), sentence.end());
        auto pause = Silence(0.4);
        speech.insert(speech.end(), pause.begin(), pause.end());
    }
    speech.resize(60u * 16000u);
    WriteWave(microphone, speech);
}

// One recording of the whole microphone file; adds its CPU time and recorded seconds.
void RecordOnce(double& cpu, double& audio) {
    TPlainUiLoop loop;
    TPlainWindow window(loop);
    TSpeechMgr mgr;
    mgr.Init(&window);
    mgr.SetParam("VirtualMic", microphone);
    mgr.SetParam("Speed", "100");
    auto release = [](TAudioBlock* block) { FreeAudioBlock(block); };
    mgr.OnRecordData.Set(TRecordDataEvent::TMethod::OfCallable(release));
    std::string take = folder + "/take.wav";
    double start = CpuSeconds();
    mgr.RecordFile(take, 600);
    loop.RunFor(std::chrono::milliseconds(620));
    mgr.Stop();
    loop.RunUntil([&] { return mgr.IsIdle(); }, std::chrono::seconds(5));
    loop.ProcessPending();
    cpu += CpuSeconds() - start;
    double seconds = 0;
    talvic::testing::ReadSamples(take, nullptr, &seconds);
    audio += seconds;
}

void BM_RecordSixtySecondsOfSpeech(benchmark::State& state) {
    double cpu = 0, audio = 0;
    for (auto _ : state) RecordOnce(cpu, audio);
    msPerSecond = audio > 0 ? cpu * 1000.0 / audio : -1;
    state.counters["cpu_ms_per_audio_s"] = msPerSecond;
}
BENCHMARK(BM_RecordSixtySecondsOfSpeech)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so");
    PrepareSpeech();
    double cpu = 0, audio = 0;
    RecordOnce(cpu, audio);  // warm-up: first touches of the heap and the library are not counted
    int rc = talvic::bench::RunWithRatios(argc, argv, {});
    talvic::bench::PrintRatio("speech-cpu-ms-per-s", msPerSecond, 2);
    std::filesystem::remove_all(folder);
    return rc != 0 || msPerSecond < 0;
}
