#pragma once
// Script plug-ins under test, hosted as the program hosts them: the module view binds the
// library by path (dlopen, the five exports, the attach calls), and the module's calls reach
// it through the main window's routing. The fake main window and the stub model are those of
// the host's own tests.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/uGxView.h"
#include "shared/testing/LibraryTesting.h"

namespace plugintest {

using talvic::testing::DefinedExports;

inline const std::set<std::string> kScriptPluginExports = {"AttachModel", "AttachControl", "AttachCall",
                                                           "AttachInvoke", "OnScriptInvoke"};

// A model that keeps, in order, the log lines ("INF <line>") and the drill operations asked of
// it; GetQuestions and GetWordStudyRecords give the next of their Documents (the last again
// once they run out).
class TRecordingModel : public hosttest::TStubModel {
public:
    std::vector<std::string> Calls;
    std::vector<std::string> Questions = {"{}"};
    std::vector<std::string> WordRecords = {"{}"};

    void LogInfo(const std::string& f, const TVarRec* a, int32_t h) override {
        Calls.push_back("INF " + SysFormat(f, std::span<const TVarRec>(a, static_cast<size_t>(h + 1))));
    }
    void GetQuestions(std::string& j) override {
        Calls.push_back("GetQuestions");
        j = Next(Questions, questionsGiven_);
    }
    void SaveQuestionStudyResult(const std::string& j, uint8_t module) override {
        Calls.push_back("SaveQuestionStudyResult(" + std::to_string(module) + ") " + j);
    }
    void GetWordStudyRecords(std::string& j) override {
        Calls.push_back("GetWordStudyRecords");
        j = Next(WordRecords, wordRecordsGiven_);
    }

private:
    static std::string Next(const std::vector<std::string>& documents, size_t& given) {
        return documents.empty() ? "" : documents[std::min(given++, documents.size() - 1)];
    }
    size_t questionsGiven_ = 0;
    size_t wordRecordsGiven_ = 0;
};

// One script plug-in bound as a movie's library, with the recording model.
struct TPluginHost {
    explicit TPluginHost(const std::string& library) {
        View.Attach(&Window, &Model);
        TGxViewLoadInfo info;
        info.Params = "mt=_usual";
        info.ModuleFile = library + ".swf";
        info.LibraryFile = library;
        info.Kind = ModuleKindSwf;
        Bound = View.Load(info);
    }
    void Call(std::u16string_view name, const std::vector<TVariantValue>& args = {TVariantValue("")}) {
        Window.RouteModuleCall(name, args);
    }
    // What reached the movie: "call <name>=<value>".
    const std::vector<std::string>& Movie() const { return Window.FakePlayer.Received; }

    TRecordingModel Model;
    hosttest::TFakeMainWindow Window;
    TGxView View;  // declared last: frees the library before the window and the model go
    bool Bound = false;
};

}  // namespace plugintest
