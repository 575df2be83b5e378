#pragma once
// For tests and benchmarks of the reading game: the host's user-interface loop and a speech
// manager recording from the virtual device.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/controlhost/ControlRegistry.h"
#include "platform/uiloop/UiLoop.h"
#include "shared/speech/uSpeechMgr.h"

namespace zureriditest {

// The host's user-interface loop, its window and its speech manager on the virtual device,
// whose microphone is Microphone (silence when empty) at Speed times real time.
class TSpeechHost {
public:
    explicit TSpeechHost(const std::string& Microphone = "", const char* Speed = "20") {
        setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        setenv("TALVIC_AUDIO_SPEED", Speed, 1);
        if (Microphone.empty())
            unsetenv("TALVIC_VIRTUAL_MIC");
        else
            setenv("TALVIC_VIRTUAL_MIC", Microphone.c_str(), 1);
        std::string error;
        if (!RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so", &error))
            throw std::runtime_error("the audio control cannot be registered: " + error);
        Mgr = std::make_unique<TSpeechMgr>();
        Mgr->Init(&Window);
    }
    bool Recording() { return Mgr->Engine->GetStatus() == 2; }

    TPlainUiLoop Loop;
    TPlainWindow Window{Loop};
    std::unique_ptr<TSpeechMgr> Mgr;
};

}  // namespace zureriditest
