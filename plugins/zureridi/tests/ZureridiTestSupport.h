#pragma once
// What the reading game's unit tests share: a model that serves one passage, the record
// folder and a speech manager; a log file of this process to read back; passage files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "plugins/zureridi/tests/SpeechHost.h"
#include "shared/foundation/zuntLogger.h"

namespace zureriditest {

// Serves the passage's content and script files, the record folder and a speech manager.
class TReadingModel : public hosttest::TStubModel {
public:
    std::string ContentFile, ScriptFile, RecordPath;
    void* Speech = nullptr;

    void* GetSharedObject(uint8_t Kind) override { return Kind == 0 ? Speech : nullptr; }
    void GetRecordPath(std::string& p) override { p = RecordPath; }
    void GetPassageContentFile(std::string& p) override { p = ContentFile; }
    void GetPassageScriptFile(std::string& p) override { p = ScriptFile; }
};

// This process's logger on a file of its own (every level); the messages read back.
class TLogFile {
public:
    explicit TLogFile(const std::string& folder) : path_(folder + "/test.log") {
        std::ofstream(folder + "/LogCfg.ini") << "[logger]\nflush=1\nlevel=15\nfile=" << path_ << "\n";
        EXPECT_TRUE(OpenLog(folder + "/LogCfg.ini", true, "logger"));
    }
    ~TLogFile() { CloseLog(); }

    // The message of every line written since the last call.
    std::vector<std::string> NewMessages() {
        std::vector<std::string> all = Messages();
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
        seen_ = all.size();
        return fresh;
    }
    // The message of every log line ("[time][tag][pid][tid] message"), header lines left out.
    std::vector<std::string> Messages() const {
        std::ifstream in(path_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.empty() || line[0] != '[') continue;
            const size_t at = line.find("] ", line.find("[Tx"));
            if (at != std::string::npos) out.push_back(line.substr(at + 2));
        }
        return out;
    }
    bool Has(const std::string& text) const {
        for (const std::string& m : Messages())
            if (m.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::string path_;
    size_t seen_ = 0;
};

// One phrase of a passage: its "PT" and "PY".
using TPhrase = std::pair<std::string, std::string>;
using TSentence = std::vector<TPhrase>;

// A passage content file: {"Sentences":[{"Phrases":[{"PT":..,"PY":..},...]},...]}.
inline std::string PassageJson(const std::vector<TSentence>& sentences) {
    std::string json = "{\"Sentences\":[";
    for (size_t s = 0; s < sentences.size(); ++s) {
        json += (s ? ",{\"Phrases\":[" : "{\"Phrases\":[");
        for (size_t p = 0; p < sentences[s].size(); ++p)
            json += (p ? "," : "") + std::string("{\"PT\":\"") + sentences[s][p].first + "\",\"PY\":\"" +
                    sentences[s][p].second + "\"}";
        json += "]}";
    }
    return json + "]}";
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

}  // namespace zureriditest
