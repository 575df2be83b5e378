/*
 * Plays a generated tone through the virtual device and checks that the call blocks while the tone
 * is written. Missing files, non-audio files and folders must each give false.
 */
#include "platform/soundplayer/SoundPlayer.h"
#include "platform/audiodevice/testing/TestWaves.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace talvic::testing;

TEST(SoundPlayer, PlaysAFileToItsEndBeforeReturning) {
    // PlaySoundSync reads its device settings from the environment on each call, so they must be
    // set before the call.
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    setenv("TALVIC_AUDIO_SPEED", "4", 1);
    std::string folder = MakeTempFolder("player");
    ASSERT_TRUE(WriteWave(folder + "/ding.wav", Tone(0.8, 880)));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PlaySoundSync(folder + "/ding.wav"));
    // A lower bound on elapsed time shows the call waited for the writes rather than returning at
    // once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180));

    std::ofstream(folder + "/text.wav") << "no sound here";
    struct {
        const char* name;
        std::string file;
    } bad[] = {{"missing", folder + "/none.wav"}, {"not audio", folder + "/text.wav"}, {"folder", folder}};
    for (auto& c : bad) EXPECT_FALSE(PlaySoundSync(c.file)) << c.name;
    std::filesystem::remove_all(folder);
}
