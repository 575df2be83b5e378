// Instances used from several threads at once, as the reading drill and the microphone check may.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Ten words, all in the model's dictionary, so each reading below must report exactly ten.
const char* const kPassage = "Children stop by on their way to the big park.";

// Two full readings and two recording checks run on four threads at once. Each thread writes only
// its own slot of readings or checks, so the arrays need no lock, and they are read only after
// every thread has joined.
TEST(EngineThreads, ReadingsAndChecksOnSeveralThreadsStayApart) {
    ASSERT_EQ(KsvInitialize(nullptr), 0);
    ksvtest::TempDir dir;
    ASSERT_TRUE(ksvtest::Synthesize(kPassage, 150, dir.File("speech.wav")));
    const std::vector<int16_t> audio = ksvtest::ReadSamples(dir.File("speech.wav"));
    const std::vector<uint8_t> wav = ksvtest::ReadBytes(dir.File("speech.wav"));
    ksvtest::ReadingOptions options;
    // Two seconds of quiet noise after the speech give the end detection silence to find inside
    // the reading.
    options.tail_noise_ms = 2000;

    ksvtest::Reading readings[2];
    int32_t checks[2] = {-1, -1};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&, i] { readings[i] = ksvtest::RunReading(ksvtest::Script(kPassage), audio, options); });
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            KsvHandle h = 0;
            // A thread that cannot make an instance leaves its check at -1, which then fails the
            // expectations below.
            if (KsvCreateInstance(&h, nullptr, nullptr) != 0) return;
            checks[i] = KsvCheckRec(h, wav.data(), static_cast<int32_t>(wav.size()), nullptr, 0);
            KsvDestroyInstance(&h);
        });
    }
    for (std::thread& t : threads) t.join();

    for (const ksvtest::Reading& r : readings) {
        EXPECT_EQ(r.rc, 0);
        EXPECT_EQ(r.last.size(), 10u);
        EXPECT_EQ(r.end_extra, KSV_END_COMPLETE);
    }
    EXPECT_EQ(checks[0], KSV_REC_USABLE);
    EXPECT_EQ(checks[1], KSV_REC_USABLE);
}

}  // namespace
