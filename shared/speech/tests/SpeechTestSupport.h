#pragma once
// What the speech tests share: the virtual device set up fast, a log file to read back,
// a user-interface loop with its window, and a stand-in control with values set by the test.
#include "outside/audiocontrol/Sondel2.h"
#include "platform/uiloop/UiLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace speechtest {

// Opens the logger on a file in a fresh folder (every level, flushed) and points the
// virtual device at the given pace with no microphone.
class SpeechFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Log lines written so far.
    std::vector<std::string> LogLines();
    // Log lines that contain text, in order.
    std::vector<std::string> LinesWith(const std::string& text);
    void SetMicrophone(const std::string& wav);
    void SetSpeed(const char* speed);

    std::string folder;
    TPlainUiLoop loop;
    TPlainWindow window{loop};
};

// A control whose readings the test sets; registered under the audio control's class name.
class TFakeSondel2 final : public ISondel2 {
public:
    static TFakeSondel2* last;  // the instance made most recently
    static bool refuseBitRate;  // SetBitRate fails, as a control may during creation
    static void Register();

    float position = 0, energy = 0;
    int32_t status = kSondelIdle;
    std::string answer;  // what GetNamedParam reports

    void Release() override { delete this; }
    void Advise(ISondel2Events*) override {}
    const char* LastError() override { return "fake"; }
    int32_t GetRecVolume(int32_t* v) override { return *v = 0, kSondelOk; }
    int32_t SetRecVolume(int32_t) override { return kSondelOk; }
    int32_t GetSamplesPerSec(int32_t* v) override { return *v = 16000, kSondelOk; }
    int32_t GetRecSamplesPerSec(int32_t* v) override { return *v = 16000, kSondelOk; }
    int32_t SetRecSamplesPerSec(int32_t) override { return kSondelOk; }
    int32_t GetAudioLength(float* v) override { return *v = 0, kSondelOk; }
    int32_t GetSampleWidth(int32_t* v) override { return *v = 16, kSondelOk; }
    int32_t SetSampleWidth(int32_t) override { return kSondelOk; }
    int32_t GetCurrentPosition(float* v) override { return *v = position, kSondelOk; }
    int32_t GetCurAudioEnergy(float* v) override { return *v = energy, kSondelOk; }
    int32_t GetCurrentStatus(int32_t* v) override { return *v = status, kSondelOk; }
    int32_t GetIsDrawWav(int32_t* v) override { return *v = 0, kSondelOk; }
    int32_t SetIsDrawWav(int32_t) override { return kSondelOk; }
    int32_t GetBitRate(int32_t* v) override { return *v = 32, kSondelOk; }
    int32_t SetBitRate(int32_t) override { return refuseBitRate ? kSondelBadArgument : kSondelOk; }
    int32_t OpenFile(const char16_t*) override { return kSondelOk; }
    int32_t SaveRecord(const char16_t*) override { return kSondelOk; }
    int32_t Play(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t StopPlay(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t CloseFile(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t SelectRange(int32_t, int32_t, int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t PausePlay(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t ResumePlay(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t StartRecord(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t StopRecord(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t ExportMp3(const char16_t*, int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t SetAutoStopOn(int32_t) override { return kSondelOk; }
    int32_t SetSpeechOnsetMs(int32_t) override { return kSondelOk; }
    int32_t SetSilenceLevel(float) override { return kSondelOk; }
    int32_t SetNoSpeechStopOn(int32_t) override { return kSondelOk; }
    int32_t SetSpeechLevel(float) override { return kSondelOk; }
    int32_t SetNoSpeechTimeout(float) override { return kSondelOk; }
    int32_t SetTrailingSilence(int32_t) override { return kSondelOk; }
    int32_t SelectMicrophone(int32_t* r) override { return *r = 0, kSondelOk; }
    int32_t GetBuffer(int32_t, uint8_t*, int32_t, int32_t* copied) override { return *copied = 0, kSondelOk; }
    int32_t GetBufferSize(int32_t* v) override { return *v = 0, kSondelOk; }
    int32_t TextCommand(std::u16string&, std::u16string&, std::u16string&, int32_t* r) override {
        return *r = 0, kSondelOk;
    }
    int32_t SetNamedParam(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t* r) override {
        return *r = 0, kSondelOk;
    }
    int32_t GetNamedParam(const uint8_t*, int32_t, uint8_t* out, int32_t* length, int32_t* r) override;
};

// Registers the real control library again (after a test registered the fake).
void RegisterRealControl();

}  // namespace speechtest
