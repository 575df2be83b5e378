/*
 * Tests the audio settings and the virtual audio device. The settings tests check that Set accepts
 * a value only when it reads back unchanged, and that environment variables fill FromEnvironment.
 * The device tests feed a stereo 22050 Hz file to a virtual capture stream opened at 16000 Hz, and
 * time a virtual playback stream run at ten times real speed.
 */
#include "platform/audiodevice/AudioDevice.h"
#include "platform/audiodevice/testing/TestWaves.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>

using namespace talvic::testing;

TEST(AudioSettings, NamedSettingsAcceptOnlyValuesThatRead) {
    struct {
        const char* name;
        const char* value;
        bool accepted;
    } rows[] = {
        {"Device", "virtual", true}, {"Device", "", false},      {"VirtualMic", "", true},
        {"Speed", "2.5", true},      {"Speed", "-1", false},     {"Speed", "fast", false},
        {"BufferMs", "40", true},    {"BufferMs", "0", false},   {"Volume", "3", false},
    };
    for (auto& row : rows) {
        TAudioSettings settings;
        // Each row starts from fresh settings, so one row's value cannot leak into the next.
        EXPECT_EQ(settings.Set(row.name, row.value), row.accepted) << row.name << "=" << row.value;
        std::string read;
        if (row.accepted) {
            // An accepted value must read back exactly as written, so "2.5" stays "2.5".
            ASSERT_TRUE(settings.Get(row.name, read));
            EXPECT_EQ(read, row.value);
        }
    }
}

TEST(AudioSettings, EnvironmentOverridesTheDefaults) {
    // The last argument 1 overwrites any value already in the process environment.
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    setenv("TALVIC_AUDIO_SPEED", "8", 1);
    setenv("TALVIC_AUDIO_BUFFER_MS", "20", 1);
    setenv("TALVIC_VIRTUAL_MIC", "/x/mic.wav", 1);
    auto settings = TAudioSettings::FromEnvironment();
    EXPECT_EQ(settings.Device, "virtual");
    EXPECT_EQ(settings.Speed, 8.0);
    EXPECT_EQ(settings.BufferMs, 20);
    EXPECT_EQ(settings.VirtualMic, "/x/mic.wav");
}

TEST(VirtualDevice, MicrophoneInAnotherFormatIsMixedToMonoAtTheCaptureRate) {
    std::string folder = MakeTempFolder("device");
    std::string mic = folder + "/stereo.wav";
    SF_INFO info{};
    info.samplerate = 22050;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(mic.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    // Samples are interleaved left/right: index 2i is left and 2i+1 is right, so only the left
    // channel carries the 200 Hz tone.
    std::vector<int16_t> frames(22050 * 2);  // one second: a tone on the left, silence on the right
    for (size_t i = 0; i < 22050; ++i) frames[2 * i] = int16_t(10000 * std::sin(2 * M_PI * 200 * double(i) / 22050));
    sf_writef_short(file, frames.data(), 22050);
    sf_close(file);

    TAudioSettings settings;
    settings.Device = "virtual";
    settings.Speed = 0;
    settings.VirtualMic = mic;
    auto stream = OpenCaptureStream(settings, 16000);
    ASSERT_TRUE(stream && stream->IsVirtual());
    // 20000 samples at 16000 Hz are 1.25 s, more than the file's one second, so the stream must go
    // on past the file's end.
    std::vector<int16_t> got(20000);
    ASSERT_TRUE(stream->Read(got.data(), got.size()));
    // Half the left channel's tone, then silence after the file's second.
    for (size_t i : {100u, 1234u, 9000u, 15000u}) {
        // Mixing a 10000-amplitude left channel with a silent right one is expected to give
        // amplitude 5000, with the phase taken at the capture rate. The tolerance of 60 allows for
        // resampling error.
        double expected = 5000 * std::sin(2 * M_PI * 200 * double(i) / 16000);
        EXPECT_NEAR(got[i], expected, 60) << i;
    }
    // The file's second ends at sample 16000 at the capture rate. The first 10 samples after it
    // are not checked.
    EXPECT_TRUE(std::all_of(got.begin() + 16010, got.end(), [](int16_t s) { return s == 0; }));
    stream->Unplug();
    // After Unplug a read must fail rather than return more audio.
    EXPECT_FALSE(stream->Read(got.data(), 10));
    std::filesystem::remove_all(folder);
}

TEST(VirtualDevice, KeepsThePaceOfItsSpeed) {
    TAudioSettings settings;
    settings.Device = "virtual";
    settings.Speed = 10;
    // The pace runs from the opening of the stream, so the watch starts before it.
    auto start = std::chrono::steady_clock::now();
    auto stream = OpenPlaybackStream(settings, 16000, 1);
    ASSERT_TRUE(stream);
    // Each chunk of 1600 samples is 0.1 s at 16 kHz.
    std::vector<int16_t> chunk(1600);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(stream->Write(chunk.data(), chunk.size()));  // one second of audio
    // A second at ten times the pace: 100 ms, of which the last few may be gathered into no wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(85));
}
