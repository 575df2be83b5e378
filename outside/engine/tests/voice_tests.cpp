// The engine's own voice activity: what counts as speech against the noise floor of the room.
#include "outside/engine/ksv_voice.h"
#include "platform/audiodevice/testing/TestWaves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using talvic::testing::Join;
using talvic::testing::Silence;
using talvic::testing::Tone;

// Steady white noise with the given level in dBFS.
std::vector<int16_t> Noise(double seconds, double dbfs, unsigned seed = 3) {
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 32768.0 * std::pow(10.0, dbfs / 20));
    std::vector<int16_t> out(static_cast<size_t>(seconds * 16000));
    for (int16_t& v : out) v = static_cast<int16_t>(std::clamp(white(random), -32768.0, 32767.0));
    return out;
}

std::vector<int16_t> Mix(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<int16_t>(std::clamp(a[i] + b[i], -32768, 32767));
    return a;
}

TEST(VoiceActivity, SpeechStandsOutOfTheNoiseFloorLearntFromTheFirstFrames) {
    // Half a second of room, a second of "speech", then room again. A tone of amplitude A has
    // a level of 20 log10(A / 32768) - 3 dBFS.
    struct Row {
        const char* name;
        std::vector<int16_t> room;
        int16_t speech_amplitude;
    } rows[] = {
        {"digital silence", Silence(2.5), 3000},
        {"quiet room", Noise(2.5, -70), 3000},
        {"noise 15 dB below the speech", Noise(2.5, -30), 8200},  // speech at -15 dBFS
        {"noise 10 dB below the speech", Noise(2.5, -30), 4600},  // speech at -20 dBFS
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<int16_t> audio =
            Mix(row.room, Join({Silence(0.5), Tone(1.0, 220, 16000, row.speech_amplitude), Silence(1.0)}));
        ksv::VoiceActivity voice;
        // In odd pieces, as the audio arrives.
        for (size_t pos = 0; pos < audio.size(); pos += 333)
            voice.Add(&audio[pos], std::min<size_t>(333, audio.size() - pos));
        ASSERT_EQ(voice.frames(), 250);
        EXPECT_EQ(voice.SpeechFrames(0, 49), 0);
        EXPECT_GE(voice.SpeechFrames(50, 149), 98);
        EXPECT_EQ(voice.SpeechFrames(151, 249), 0);
        EXPECT_TRUE(voice.speech_heard());
        EXPECT_NEAR(voice.last_speech(), 149, 1);
        EXPECT_NEAR(voice.SilenceBefore(250), 100, 1);
        EXPECT_EQ(voice.SilenceBefore(120), 0);
    }
}

}  // namespace
