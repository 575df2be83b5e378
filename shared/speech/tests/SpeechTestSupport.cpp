/*
 * Prepares each speech test and reads its log back. SetUp points the virtual audio device at a
 * fixed pace with no microphone, registers the real control library, and opens the logger from a
 * config file written into a fresh temporary folder. TearDown closes the log before deleting that
 * folder. LogLines and LinesWith reread the log file on each call for assertions. TFakeSondel2
 * lets a test register a control whose readings it sets, and remembers the last one made.
 */
#include "shared/speech/tests/SpeechTestSupport.h"

#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"
#include "shared/foundation/zuntLogger.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace speechtest {

void SpeechFixture::SetUp() {
    // These variables are set at the start of every test. Unsetting the microphone drops any file
    // an earlier test chose with SetMicrophone.
    setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
    SetSpeed("20");
    unsetenv("TALVIC_VIRTUAL_MIC");
    RegisterRealControl();
    folder = talvic::testing::MakeTempFolder("speech");
    // The temporary ofstream is flushed and closed at the end of this statement, so OpenLog reads
    // the complete config.
    std::ofstream(folder + "/LogCfg.ini") << "[logger]\nflush=1\nlevel=15\nfile=" << folder << "/speech.log\n";
    // A fatal assertion in SetUp returns from SetUp, and gtest then skips the test body.
    ASSERT_TRUE(OpenLog(folder + "/LogCfg.ini", true, "logger"));
}

void SpeechFixture::TearDown() {
    // The log is closed first so the file is released before the folder holding it is removed.
    CloseLog();
    std::filesystem::remove_all(folder);
}

std::vector<std::string> SpeechFixture::LogLines() {
    std::ifstream in(folder + "/speech.log");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // A trailing carriage return is stripped, so lines compare the same whether the log used
        // CRLF or LF endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Returns the text after the first "] " of each matching line: "[x] start" gives "start". If a
// line has no "] ", find gives npos, npos + 2 wraps to 1, and the line from its second character
// is returned.
std::vector<std::string> SpeechFixture::LinesWith(const std::string& text) {
    std::vector<std::string> found;
    for (auto& line : LogLines())
        if (line.find(text) != std::string::npos) found.push_back(line.substr(line.find("] ") + 2));
    return found;
}

void SpeechFixture::SetMicrophone(const std::string& wav) { setenv("TALVIC_VIRTUAL_MIC", wav.c_str(), 1); }

void SpeechFixture::SetSpeed(const char* speed) { setenv("TALVIC_AUDIO_SPEED", speed, 1); }

TFakeSondel2* TFakeSondel2::last = nullptr;
bool TFakeSondel2::refuseBitRate = false;

void TFakeSondel2::Register() {
    // Each creation through the registry overwrites last without deleting the previous instance.
    // The caller frees the control through Release.
    RegisterControlClass(kSondel2ClassName, []() -> void* {
        last = new TFakeSondel2();
        return static_cast<ISondel2*>(last);
    });
}

int32_t TFakeSondel2::GetNamedParam(const uint8_t*, int32_t, uint8_t* out, int32_t* length, int32_t* r) {
    // Copies at most *length bytes but reports the full answer size, so a short buffer shows up as
    // a length larger than what was copied. r is always set to 7.
    std::memcpy(out, answer.data(), std::min(answer.size(), size_t(*length)));
    *length = int32_t(answer.size());
    *r = 7;
    return kSondelOk;
}

void RegisterRealControl() {
    // Like the assertion in SetUp, this one returns from the enclosing function on failure.
    ASSERT_TRUE(RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so"));
}

}  // namespace speechtest
