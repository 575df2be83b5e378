// The usable-recording check on whole WAV files.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// The model is loaded and four WAV files synthesized once for the whole suite in a temporary
// folder; each test gets its own instance.
class RecordingCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(KsvInitialize(nullptr), 0);
        dir_ = new ksvtest::TempDir;
        const std::string text = "Please read after me: the weather is fine today.";
        ASSERT_TRUE(ksvtest::Synthesize(text, 150, dir_->File("speech.wav")));
        // The extra arguments drive the same speech into clipping; the next file is made too
        // quiet, and "Yes." is cut to 0.8 s, under the one-second minimum.
        ASSERT_TRUE(ksvtest::Synthesize(text, 150, dir_->File("clipped.wav"), {"gain", "24"}));
        ASSERT_TRUE(ksvtest::Synthesize(text, 150, dir_->File("quiet.wav"), {"gain", "-40"}));
        ASSERT_TRUE(ksvtest::Synthesize("Yes.", 150, dir_->File("short.wav"), {"trim", "0", "0.8"}));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override { ASSERT_EQ(KsvCreateInstance(&handle_, nullptr, nullptr), 0); }
    void TearDown() override { EXPECT_EQ(KsvDestroyInstance(&handle_), 0); }

    int32_t Check(const std::vector<uint8_t>& wav, int32_t* detail) {
        return KsvCheckRec(handle_, wav.data(), static_cast<int32_t>(wav.size()), detail, 0);
    }
    static std::vector<uint8_t> File(const std::string& name) { return ksvtest::ReadBytes(dir_->File(name)); }
    // Each call overwrites written.wav and reads it back before the next call does.
    static std::vector<uint8_t> Written(const std::vector<int16_t>& samples) {
        ksvtest::WriteWave(dir_->File("written.wav"), samples);
        return File("written.wav");
    }

    static ksvtest::TempDir* dir_;
    KsvHandle handle_ = 0;
};

ksvtest::TempDir* RecordingCheck::dir_ = nullptr;

// Amplitude 8000 at a 16000 Hz rate; 2 seconds give 32000 samples.
std::vector<int16_t> Tone(double hz, double seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 16000));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * hz * i / 16000));
    return s;
}

TEST_F(RecordingCheck, JudgesRecordingsByTheirSignal) {
    std::vector<uint8_t> eight_bit = File("speech.wav");
    // Offset 34 is bits per sample in a standard 44-byte header whose format chunk comes first.
    eight_bit[34] = 8;  // bits per sample in the format chunk
    std::vector<uint8_t> cut_header = File("speech.wav");
    // Ends inside the format chunk.
    cut_header.resize(30);
    const std::string text = "this is not a recording at all, only some text";
    struct Row { const char* name; std::vector<uint8_t> wav; int32_t code; } rows[] = {
        {"speech", File("speech.wav"), KSV_REC_USABLE},
        {"digital silence", Written(std::vector<int16_t>(32000, 0)), KSV_REC_SILENT},
        {"too short", File("short.wav"), KSV_REC_TOO_SHORT},
        {"clipped", File("clipped.wav"), KSV_REC_CLIPPED},
        {"too quiet", File("quiet.wav"), KSV_REC_TOO_QUIET},
        {"steady tone", Written(Tone(440, 2)), KSV_REC_NO_SPEECH},
        {"room noise only", Written(ksvtest::QuietNoise(32000)), KSV_REC_TOO_QUIET},
        {"not a wave file", std::vector<uint8_t>(text.begin(), text.end()), KSV_REC_NOT_WAVE},
        {"header cut short", cut_header, KSV_REC_NOT_WAVE},
        {"8-bit samples", eight_bit, KSV_REC_FORMAT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Preset so the test shows every result, failures included, writes detail.
        int32_t detail = 12345;
        EXPECT_EQ(Check(row.wav, &detail), row.code);
        EXPECT_NE(detail, 12345);
    }
}

TEST_F(RecordingCheck, ReportsTheSpeechLevelAndNeedsNoDetail) {
    int32_t detail = 0;
    ASSERT_EQ(Check(File("speech.wav"), &detail), KSV_REC_USABLE);
    // Speech at a normal level lies between -40 dBFS and full scale.
    EXPECT_GT(detail, -4000);  // hundredths of dBFS
    EXPECT_LT(detail, 0);
    // A null detail is accepted and still gives the code.
    EXPECT_EQ(Check(File("clipped.wav"), nullptr), KSV_REC_CLIPPED);
}

}  // namespace
