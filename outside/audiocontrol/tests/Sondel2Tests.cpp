/*
 * Drives the Sondel2 control end to end on a virtual sound device. SetUp registers the library,
 * creates a control through the registry and advises a TRecordingSink, which fetches each buffer
 * as soon as its event arrives. Tests write test waves into a temporary folder and either play
 * them or feed them to a recording through the "VirtualMic" named parameter. They then poll
 * GetCurrentStatus until the control is idle before checking positions, energies, saved files and
 * event counts. The device runs at twenty times real pace unless a test sets "Speed" to 1 where
 * timing matters.
 */
#include "outside/audiocontrol/Sondel2.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace talvic::testing;

namespace {

// TALVIC_BINARY_DIR must be defined by the build, or this file does not compile.
const std::string kLibrary = std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so";

// Events arrive on the control's threads while the test thread reads the counts, so every access
// to ends, numbers and data takes mutex; tests that read data directly lock it themselves.
class TRecordingSink : public ISondel2Events {
public:
    void OnEndPlay() override {
        std::lock_guard lock(mutex);
        ++ends;
    }
    // bufNum counts from 1, so buffer bufNum - 1 is fetched; its size comes from GetBufferSize
    // just before, and only the copied bytes are appended. Both control calls run before the lock
    // is taken, so the lock covers only the shared vectors. A failing ASSERT_EQ here returns from
    // this handler only.
    void OnNewDataComing(int32_t bufNum) override {
        // Fetch at once, as a host does when the event reaches it.
        int32_t size = 0;
        control->GetBufferSize(&size);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        int32_t copied = 0;
        ASSERT_EQ(control->GetBuffer(bufNum - 1, bytes.data(), size, &copied), kSondelOk);
        std::lock_guard lock(mutex);
        numbers.push_back(bufNum);
        data.insert(data.end(), bytes.begin(), bytes.begin() + copied);
    }
    size_t DataSize() {
        std::lock_guard lock(mutex);
        return data.size();
    }
    int Ends() {
        std::lock_guard lock(mutex);
        return ends;
    }
    // Set by SetUp before Advise, since OnNewDataComing calls back into it.
    ISondel2* control = nullptr;
    std::mutex mutex;
    int ends = 0;
    std::vector<int32_t> numbers;
    std::vector<uint8_t> data;
};

class AudioControl : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment is set before the library is registered and the control created, so the
        // control starts on the virtual device at twenty times the pace. The microphone variable
        // is removed so that one left in the process does not reach a test, which names its
        // microphone file through Param instead.
        setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        setenv("TALVIC_AUDIO_SPEED", "20", 1);
        unsetenv("TALVIC_VIRTUAL_MIC");
        ASSERT_TRUE(RegisterControlLibrary(kLibrary));
        control = static_cast<ISondel2*>(CreateRegisteredControl(kSondel2ClassName));
        sink.control = control;
        // Advise comes after sink.control is set, because the first data event already uses it.
        control->Advise(&sink);
        folder = MakeTempFolder("sondel");
    }
    void TearDown() override {
        // Release goes first: no event comes after it returns, so the sink, which the fixture
        // destroys later, is not called again.
        control->Release();
        std::filesystem::remove_all(folder);
    }
    void Param(const std::string& name, const std::string& value) {
        // -9 is neither success nor a known result, so a call that leaves result untouched fails
        // the second check, which prints the name.
        int32_t result = -9;
        ASSERT_EQ(control->SetNamedParam(reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()),
                                         reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                         &result),
                  kSondelOk);
        ASSERT_EQ(result, 0) << name;
    }
    int32_t Status() {
        int32_t status = -1;
        control->GetCurrentStatus(&status);
        return status;
    }
    bool WaitStatus(int32_t status, std::chrono::milliseconds timeout) {
        return WaitFor([&] { return Status() == status; }, timeout);
    }
    template <class F>
    bool WaitFor(F done, std::chrono::milliseconds timeout) {
        // Polls every 2 ms. It returns true as soon as done holds, and false once the deadline
        // passes with done still false.
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Widens each byte to one char16_t, which is right only for ASCII paths; the long non-ASCII
    // name below appends its characters as char16_t directly.
    std::u16string Wide(const std::string& path) { return std::u16string(path.begin(), path.end()); }
    // Worked values: speech counts after 100 ms above level 64, that is -100 + 64 = -36 dBFS, and
    // silence is anything below -45 dBFS. Without speech the recording ends after 68 tenths = 6.8
    // s; after speech, 250 centiseconds = 2.5 s of silence ends it.
    void ApplyAutoStop() {
        control->SetAutoStopOn(1);
        control->SetSpeechOnsetMs(100);
        control->SetSilenceLevel(-45.0f);
        control->SetNoSpeechStopOn(1);
        control->SetSpeechLevel(64.0f);
        control->SetNoSpeechTimeout(68.0f);
        control->SetTrailingSilence(250);
    }

    ISondel2* control = nullptr;
    TRecordingSink sink;
    std::string folder;
};

}  // namespace

TEST_F(AudioControl, PlaysAWholeFileAtTheDevicePaceAndReportsItsEnd) {
    std::string wav = folder + "/tone.wav";
    // The rate check below expects the tone at 16000 samples per second; at twenty times the pace
    // its 2.7 s play in about 135 ms, well inside the 3 s wait.
    ASSERT_TRUE(WriteWave(wav, Tone(2.7, 440)));
    ASSERT_EQ(control->OpenFile(Wide(wav).c_str()), kSondelOk);
    float length = 0;
    control->GetAudioLength(&length);
    EXPECT_NEAR(length, 2.7, 1e-4);
    int32_t rate = 0;
    control->GetSamplesPerSec(&rate);
    EXPECT_EQ(rate, 16000);
    int32_t result = -1;
    ASSERT_EQ(control->Play(&result), kSondelOk);
    EXPECT_EQ(Status(), kSondelPlaying);
    // 30 ms at twenty times the pace is 600 ms of sound, more than the 100 ms over which energy is
    // measured, so the reading is the tone's alone.
    std::this_thread::sleep_for(30ms);
    float energy = 0;
    control->GetCurAudioEnergy(&energy);
    EXPECT_NEAR(energy, 70.7f, 0.5f);  // a tone of -11.7 dBFS RMS, where speech would begin to clip
    ASSERT_TRUE(WaitStatus(kSondelIdle, 3s));
    float position = 0;
    control->GetCurrentPosition(&position);
    EXPECT_NEAR(position, 2.7, 0.011);
    // The end event comes on the control's own thread, so its count is polled rather than read
    // once.
    EXPECT_TRUE(WaitFor([&] { return sink.Ends() == 1; }, 1s));
}

TEST_F(AudioControl, PlaysAChosenRangePausesAndResumes) {
    std::string wav = folder + "/tone.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(3.0, 440)));
    // Real pace, so the pause lands inside the range: samples 16000 to 20800 are 1.0 s to 1.3 s at
    // 16000 per second, 300 ms of playing.
    Param("Speed", "1");
    ASSERT_EQ(control->OpenFile(Wide(wav).c_str()), kSondelOk);
    int32_t result;
    ASSERT_EQ(control->SelectRange(16000, 20800, &result), kSondelOk);
    ASSERT_EQ(control->Play(&result), kSondelOk);
    control->PausePlay(&result);
    EXPECT_EQ(Status(), kSondelPaused);
    float paused = 0, later = 0;
    std::this_thread::sleep_for(30ms);  // the step being played when paused still counts
    control->GetCurrentPosition(&paused);
    std::this_thread::sleep_for(60ms);
    control->GetCurrentPosition(&later);
    // Exact equality: while paused the position must not move at all.
    EXPECT_EQ(paused, later);
    control->ResumePlay(&result);
    ASSERT_TRUE(WaitStatus(kSondelIdle, 2s));
    control->GetCurrentPosition(&later);
    // Playback stops at the range's end, 20800 / 16000 = 1.3 s, not at the file's 3.0 s.
    EXPECT_NEAR(later, 1.3, 0.011);
    EXPECT_TRUE(WaitFor([&] { return sink.Ends() == 1; }, 1s));
}

TEST_F(AudioControl, RecordsTheMicrophoneIntoBuffersAndTheSavedFile) {
    std::string mic = folder + "/mic.wav";
    // 1.25 s at 16000 per second is 20000 samples, 40000 bytes of 16-bit sound.
    auto samples = SpeechLikeNoise(1.25);
    ASSERT_TRUE(WriteWave(mic, samples));
    Param("VirtualMic", mic);
    int32_t result;
    ASSERT_EQ(control->StartRecord(&result), kSondelOk);
    EXPECT_EQ(Status(), kSondelRecording);
    // Until the microphone file has passed (at twenty times the pace).
    ASSERT_TRUE(WaitFor([&] { return sink.DataSize() > samples.size() * 2 + 3200; }, 5s));
    // The wait above asks for 3200 bytes beyond the file's 40000, that is 0.1 s more, so the
    // recording runs past the file's end before it stops.
    ASSERT_EQ(control->StopRecord(&result), kSondelOk);
    EXPECT_EQ(Status(), kSondelIdle);
    std::string saved = folder + "/saved.wav";
    ASSERT_EQ(control->SaveRecord(Wide(saved).c_str()), kSondelOk);
    auto recorded = ReadSamples(saved);
    ASSERT_GT(recorded.size(), samples.size());
    // The saved file begins with the microphone samples exactly and continues with zeros only, the
    // virtual microphone giving silence once its file has passed.
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), recorded.begin()));
    EXPECT_TRUE(std::all_of(recorded.begin() + std::ptrdiff_t(samples.size()), recorded.end(),
                            [](int16_t s) { return s == 0; }));
    std::lock_guard lock(sink.mutex);
    // Every recorded byte reached the sink before this point and in order: the fetched buffers
    // joined together equal the saved samples.
    ASSERT_EQ(sink.data.size(), recorded.size() * 2);
    EXPECT_EQ(std::memcmp(sink.data.data(), recorded.data(), sink.data.size()), 0);
    // Numbers start at 1 and skip none, since this is the control's first recording.
    for (size_t i = 0; i < sink.numbers.size(); ++i) EXPECT_EQ(sink.numbers[i], int32_t(i) + 1);
}

TEST_F(AudioControl, RecordsEightBitSamplesAtEightThousandPerSecond) {
    std::string mic = folder + "/mic.wav";
    // 0.5 s at 8000 per second is 4000 samples of one byte each at 8 bits, so waiting for 4400
    // bytes lets 0.05 s past the file's end in.
    ASSERT_TRUE(WriteWave(mic, Tone(0.5, 300, 8000), 8000));
    Param("VirtualMic", mic);
    control->SetRecSamplesPerSec(8000);
    control->SetSampleWidth(8);
    int32_t result;
    control->StartRecord(&result);
    ASSERT_TRUE(WaitFor([&] { return sink.DataSize() >= 4400; }, 5s));
    control->StopRecord(&result);
    std::string saved = folder + "/saved.wav";
    ASSERT_EQ(control->SaveRecord(Wide(saved).c_str()), kSondelOk);
    int rate = 0;
    auto recorded = ReadSamples(saved, &rate);
    EXPECT_EQ(rate, 8000);
    ASSERT_GE(recorded.size(), 4000u);
    // The recorded value is compared with the 16-bit tone, so 256, one step of 8-bit sound widened
    // to 16 bits, is the allowed error.
    EXPECT_NEAR(recorded[200], Tone(0.5, 300, 8000)[200], 256);
}

TEST_F(AudioControl, EnergyFollowsTheSignal) {
    std::string mic = folder + "/mic.wav";
    ASSERT_TRUE(WriteWave(mic, Join({Silence(0.4), Tone(0.4, 500), Silence(2.0)})));
    Param("VirtualMic", mic);
    // Real pace, so the 5 ms polls below see each phase: 0.4 s of silence, 0.4 s of tone, then
    // silence through the end of the 1.5 s loop.
    Param("Speed", "1");
    int32_t result;
    control->StartRecord(&result);
    // Quiet first, loud while the tone comes in, quiet again after it.
    std::vector<int> phases;
    auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        float energy = 0;
        control->GetCurAudioEnergy(&energy);
        // Readings between 1 and 65 count as transitions and are dropped, and repeats collapse, so
        // the list holds only changes between clearly quiet and clearly loud.
        int phase = energy < 1.0f ? 0 : energy > 65.0f ? 1 : -1;
        if (phase >= 0 && (phases.empty() || phases.back() != phase)) phases.push_back(phase);
        std::this_thread::sleep_for(5ms);
    }
    control->StopRecord(&result);
    EXPECT_EQ(phases, (std::vector<int>{0, 1, 0}));
}

// The scale a learner reads on the volume bars: quiet speech about 30, normal speech up to 70,
// only a voice close to clipping above it.
TEST_F(AudioControl, EnergyIsCalibratedForSpeech) {
    struct {
        double dbfs;  // RMS level of a steady tone
        float low, high;
    } rows[] = {
        {-70, 0, 0},     {-50, 15, 17},   {-40, 29, 31}, {-30, 43.5, 45},
        {-15, 65, 66.5}, {-12, 69.5, 70.5}, {-6, 84.5, 85.5}, {-3.02, 92, 93},
    };
    for (auto& row : rows) {
        std::string mic = folder + "/mic.wav";
        // A sine's peak is its RMS times sqrt(2); for -12 dBFS that is 32768 * 10^(-0.6) * 1.414,
        // about 11640. The last row uses -3.02 rather than -3 so that the peak, about 32730, still
        // fits in int16, where -3 would give about 32807.
        auto amplitude = int16_t(std::lround(32768.0 * std::pow(10.0, row.dbfs / 20.0) * std::sqrt(2.0)));
        ASSERT_TRUE(WriteWave(mic, Tone(20.0, 500, 16000, amplitude)));
        Param("VirtualMic", mic);
        int32_t result;
        // The sink's data is never cleared in this test, so each row waits for it to grow past the
        // total left by earlier rows.
        const size_t before = sink.DataSize();
        ASSERT_EQ(control->StartRecord(&result), kSondelOk);
        // A buffer of the tone is in: the energy is the tone's from then on.
        ASSERT_TRUE(WaitFor([&] { return sink.DataSize() > before; }, 10s)) << row.dbfs << " dBFS";
        float energy = -1;
        control->GetCurAudioEnergy(&energy);
        control->StopRecord(&result);
        EXPECT_GE(energy, row.low) << row.dbfs << " dBFS";
        EXPECT_LE(energy, row.high) << row.dbfs << " dBFS";
    }
}

// Without a card mixer (the virtual device here) the level is a gain on the recorded samples.
TEST_F(AudioControl, RecordVolumeScalesTheRecordedSamples) {
    std::string mic = folder + "/mic.wav";
    auto tone = Tone(0.5, 300, 16000, 10000);
    ASSERT_TRUE(WriteWave(mic, tone));
    Param("VirtualMic", mic);
    struct {
        int32_t level;
        double gain;
    } rows[] = {{50, 1.0}, {25, 0.25}, {0, 0.0}, {100, 4.0}, {71, 71.0 * 71 / 2500}};
    for (auto& row : rows) {
        ASSERT_EQ(control->SetRecVolume(row.level), kSondelOk);
        int32_t level = -1;
        control->GetRecVolume(&level);
        EXPECT_EQ(level, row.level);
        int32_t result;
        control->StartRecord(&result);
        // All 8000 samples of the 0.5 s tone, two bytes each.
        ASSERT_TRUE(WaitFor([&] { return sink.DataSize() >= tone.size() * 2; }, 5s));
        control->StopRecord(&result);
        ASSERT_EQ(control->SaveRecord(Wide(folder + "/saved.wav").c_str()), kSondelOk);
        auto saved = ReadSamples(folder + "/saved.wav");
        ASSERT_GE(saved.size(), tone.size());
        for (size_t i = 0; i < tone.size(); i += 97) {
            // The expected sample is rounded and clamped to int16: at level 100 a sample of 10000
            // becomes 40000 and is cut to 32767.
            double expected = std::clamp(std::round(tone[i] * row.gain), -32768.0, 32767.0);
            ASSERT_EQ(saved[i], expected) << "level " << row.level << " sample " << i;
        }
        std::lock_guard lock(sink.mutex);
        // Cleared so the next row's wait counts only its own recording's bytes.
        sink.data.clear();
    }
    EXPECT_EQ(control->SetRecVolume(101), kSondelBadArgument);
    EXPECT_EQ(control->SetRecVolume(-1), kSondelBadArgument);
    int32_t level = -1;
    control->GetRecVolume(&level);
    // The refused levels left the last accepted one, 71, in effect.
    EXPECT_EQ(level, 71);
}

TEST_F(AudioControl, AutomaticStopEndsAfterTrailingSilenceOnceSpeechWasHeard) {
    std::string mic = folder + "/mic.wav";
    // The 8 s of closing silence outlast the 2.5 s limit, so the stop must come from the silence
    // rule and not from the file's end.
    ASSERT_TRUE(WriteWave(mic, Join({Silence(0.5), SpeechLikeNoise(1.0), Silence(8.0)})));
    Param("VirtualMic", mic);
    ApplyAutoStop();
    int32_t result;
    control->StartRecord(&result);
    ASSERT_TRUE(WaitStatus(kSondelIdle, 3s));
    ASSERT_EQ(control->SaveRecord(Wide(folder + "/saved.wav").c_str()), kSondelOk);
    double seconds = 0;
    ReadSamples(folder + "/saved.wav", nullptr, &seconds);
    // 0.5 s of silence, 1.0 s of speech, then the 2.5 s of trailing silence set by ApplyAutoStop.
    EXPECT_NEAR(seconds, 0.5 + 1.0 + 2.5, 0.15);
}

TEST_F(AudioControl, AutomaticStopEndsARecordingWithoutSpeechAtTheTimeout) {
    ApplyAutoStop();
    // No VirtualMic is named, and the test expects no speech to begin; 5 tenths replaces the 6.8 s
    // timeout, so the recording ends at 0.5 s.
    control->SetNoSpeechTimeout(5.0f);
    int32_t result;
    control->StartRecord(&result);
    ASSERT_TRUE(WaitStatus(kSondelIdle, 3s));
    control->SaveRecord(Wide(folder + "/saved.wav").c_str());
    double seconds = 0;
    ReadSamples(folder + "/saved.wav", nullptr, &seconds);
    EXPECT_NEAR(seconds, 0.5, 0.02);
}

TEST_F(AudioControl, ExportsTheOpenedFileAsMp3OfTheSameLength) {
    std::string wav = folder + "/speech.wav";
    // 1.2 s of tone and 1.5 s of noise make the 2.7 s the mp3 must keep, within 0.1 s.
    ASSERT_TRUE(WriteWave(wav, Join({Tone(1.2, 330), SpeechLikeNoise(1.5)})));
    ASSERT_EQ(control->OpenFile(Wide(wav).c_str()), kSondelOk);
    int32_t result;
    std::string mp3 = folder + "/speech.mp3";
    ASSERT_EQ(control->ExportMp3(Wide(mp3).c_str(), &result), kSondelOk);
    double seconds = 0;
    EXPECT_FALSE(ReadSamples(mp3, nullptr, &seconds).empty());
    EXPECT_NEAR(seconds, 2.7, 0.1);
}

// Every lead byte is followed by as many continuation bytes as it announces.
static bool WholeUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // Leads 0x00-0x7F take one byte, 0xC0 and above two, 0xE0 and above three, 0xF0 and above
        // four. A lead in 0x80-0xBF is a continuation byte out of place, gets length 0 and fails.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // A sequence running past the end fails, which is how a reason cut in the middle of a
        // character shows.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

TEST_F(AudioControl, BadInputFailsWithAReason) {
    std::string text = folder + "/notes.wav";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // OpenFile reads it.
    std::ofstream(text) << "not a sound file";
    // A reason longer than the control keeps is cut on a whole character.
    std::u16string longName = Wide(folder + "/");
    // Each é is two bytes in UTF-8, so 700 of them make the name over 1400 bytes.
    for (int i = 0; i < 700; ++i) longName += u'\u00e9';
    struct Case {
        const char* name;
        std::u16string file;
    } cases[] = {{"missing", Wide(folder + "/missing.wav")},
                 {"not audio", Wide(text)},
                 {"folder", Wide(folder)},
                 {"long non-ASCII name", longName}};
    for (auto& c : cases) {
        EXPECT_EQ(control->OpenFile(c.file.c_str()), kSondelFileError) << c.name;
        const std::string reason = control->LastError();
        EXPECT_NE(reason, "") << c.name;
        EXPECT_TRUE(WholeUtf8(reason)) << c.name;
    }
    int32_t result;
    // Every open failed, so Play and ExportMp3 have no file to work on, and GetBuffer fails for a
    // buffer that was never filled.
    EXPECT_LT(control->Play(&result), 0);
    EXPECT_LT(control->ExportMp3(Wide(folder + "/x.mp3").c_str(), &result), 0);
    EXPECT_LT(control->SaveRecord(Wide(folder + "/x.wav").c_str()), 0);  // nothing recorded
    EXPECT_EQ(control->SetSampleWidth(12), kSondelBadArgument);
    EXPECT_LT(control->GetBuffer(5, nullptr, 0, &result), 0);
}

TEST_F(AudioControl, ADeviceThatDisappearsEndsPlaybackWithItsEvent) {
    std::string wav = folder + "/tone.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(3.0, 440)));
    Param("Speed", "1");
    ASSERT_EQ(control->OpenFile(Wide(wav).c_str()), kSondelOk);
    int32_t result;
    ASSERT_EQ(control->Play(&result), kSondelOk);
    // 50 ms at real pace plays only about 0.05 s of the 3 s tone before the device goes.
    std::this_thread::sleep_for(50ms);
    std::u16string a = u"device", b = u"unplug", c;
    control->TextCommand(a, b, c, &result);
    ASSERT_TRUE(WaitStatus(kSondelIdle, 1s));
    EXPECT_TRUE(WaitFor([&] { return sink.Ends() == 1; }, 1s));
    float position = 0;
    control->GetCurrentPosition(&position);
    // Under 1.0 s shows that playback ended at the unplug rather than running on to 3.0 s.
    EXPECT_LT(position, 1.0f);
}

TEST_F(AudioControl, ADeviceThatDisappearsEndsTheRecordingWithWhatItHasAndSaysSo) {
    Param("Speed", "1");
    int32_t result;
    // Result 0 from "device" "failed" means the latest recording ended because its device failed.
    auto deviceFailed = [&] {
        std::u16string a = u"device", b = u"failed", c;
        control->TextCommand(a, b, c, &result);
        return result == 0;
    };
    control->StartRecord(&result);
    // 150 ms at real pace records about 0.15 s before the unplug, which the saved file must keep.
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(deviceFailed());
    std::u16string a = u"device", b = u"unplug", c;
    ASSERT_EQ(control->TextCommand(a, b, c, &result), kSondelOk);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(WaitStatus(kSondelIdle, 1s));
    EXPECT_TRUE(deviceFailed());
    EXPECT_EQ(control->SaveRecord(Wide(folder + "/saved.wav").c_str()), kSondelOk);
    double seconds = 0;
    ReadSamples(folder + "/saved.wav", nullptr, &seconds);
    // At least 0.09 s of the roughly 0.15 s recorded before the unplug remains in the saved file.
    EXPECT_GE(seconds, 0.09);

    // A recording stopped as usual, on a device that works again, is no failure.
    control->StartRecord(&result);
    // Starting a new recording already clears the answer, since the latest recording has not ended
    // through a device failure.
    EXPECT_FALSE(deviceFailed());
    control->StopRecord(&result);
    EXPECT_FALSE(deviceFailed());
}

TEST_F(AudioControl, NamedParametersAndTextCommands) {
    // The value /tmp/talvic is 11 bytes long.
    Param("TempPath", "/tmp/talvic");
    uint8_t answer[20] = {};
    int32_t length = 4, result = -1;
    const uint8_t name[] = "TempPath";
    // Name length 9 includes the terminating 0, where the name ends; only 4 bytes of room are
    // offered for the answer.
    ASSERT_EQ(control->GetNamedParam(name, 9, answer, &length, &result), kSondelOk);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(length, 11);  // the whole value's length; only 4 bytes copied
    // answer was zero-filled, so the 4 copied bytes are followed by a 0 and read as /tmp.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer)), "/tmp");
    const uint8_t unknown[] = "Nothing";
    length = 20;
    control->GetNamedParam(unknown, 8, answer, &length, &result);
    // An unknown name gives result -1, as does the value "fast" for Speed below.
    EXPECT_EQ(result, -1);
    const uint8_t speed[] = "Speed", bad[] = "fast";
    control->SetNamedParam(speed, 6, bad, 5, &result);
    EXPECT_EQ(result, -1);

    std::u16string a = u"version", b, c;
    control->TextCommand(a, b, c, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(b, u"1.0");
    // setparam stores c under b; param then reads it back into c, which is cleared first so any
    // answer comes from the control.
    a = u"setparam", b = u"Device", c = u"virtual";
    control->TextCommand(a, b, c, &result);
    a = u"param", c.clear();
    control->TextCommand(a, b, c, &result);
    EXPECT_EQ(c, u"virtual");
    a = u"explode";
    control->TextCommand(a, b, c, &result);
    // An unknown command gives result -1.
    EXPECT_EQ(result, -1);
}
