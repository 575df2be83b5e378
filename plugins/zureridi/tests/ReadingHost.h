#pragma once
// A test host for the real plug-in (tests and the benchmark): the module host (view and a main window whose player
// keeps what reaches the movie, with the time it came), a speech manager on the virtual
// device and the evaluation engine, over a copy of the demo installation with the built
// Zureridi library in its modules folder.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxMainWindowBase.h"
#include "app/host/uGxView.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "content/DemoTree.h"
#include "outside/engine/tests/speech_fixture.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/json/JsonText.h"
#include "platform/process/Process.h"
#include "platform/text/TextCodec.h"
#include "plugins/zureridi/tests/SpeechHost.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/speech/uEvaHelper.h"

namespace zureriditest {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The main window with its movie: every call that reaches the player, with its time.
class TMovieWindow final : public TGxMainWindowBase, public TGxScriptHost {
public:
    struct TReceipt {
        std::string Text;
        Clock::time_point At;
    };
    struct TWord {
        int Display, Status;
        Clock::time_point At;
    };
    std::vector<TReceipt> Received;

    bool ShowModule(const TGxViewLoadInfo&) override { return true; }
    void ShowNoModule() override {}
    void PostMessage(uint32_t, intptr_t, intptr_t) override {}
    TGxScriptHost& Player() override { return *this; }
    TGxScriptHost& Browser() override { return *this; }
    TGxFormDllHelper* FormDll() override { return nullptr; }
    bool CallScript(std::u16string_view Name, std::u16string_view Value) override {
        Received.push_back({"call " + talvic::text::Utf16ToUtf8(Name) + "=" + talvic::text::Utf16ToUtf8(Value), Clock::now()});
        return true;
    }
    // The plug-in passes integers only: "invoke <name>(0:<value>,...)".
    bool InvokeScript(std::string_view Name, std::span<const TVarRec> Args) override {
        std::string text = "invoke ";
        text.append(Name).append("(");
        for (size_t i = 0; i < Args.size(); ++i) {
            if (i) text.append(",");
            text.append(std::to_string(Args[i].TypeCode())).append(":").append(std::to_string(Args[i].SignedValue()));
        }
        Received.push_back({text.append(")"), Clock::now()});
        return true;
    }

    bool Has(const std::string& text) const {
        for (const TReceipt& r : Received)
            if (r.Text == text) return true;
        return false;
    }
    // The "WordEvaResult" calls in order.
    std::vector<TWord> Words() const {
        std::vector<TWord> words;
        for (const TReceipt& r : Received) {
            int display = 0, status = 0;
            if (std::sscanf(r.Text.c_str(), "invoke WordEvaResult(0:%d,0:%d)", &display, &status) == 2)
                words.push_back({display, status, r.At});
        }
        return words;
    }
};

// Threads of this process.
inline int ThreadCount() {
    // A first thread makes the runtime start its own helpers (the thread sanitizer's
    // background thread), so they are counted before and after alike.
    static const bool warmedUp = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmedUp;
    int n = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// The messages the plug-in logged in this process, from its log beside the program.
inline std::vector<std::string> PluginLog() {
    const std::string program = talvic::process::ProgramPath();
    const std::string file = talvic::process::FolderOf(talvic::process::FolderOf(program)) + "/log/zureridi.log";
    char pid[16];
    std::snprintf(pid, sizeof pid, "[Px%04X]", static_cast<unsigned>(getpid()));
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t at = line.find(pid);
        if (at == std::string::npos) continue;
        out.push_back(line.substr(line.find("] ", at) + 2));
    }
    return out;
}

// The demo passage the host serves: its files, the display text a learner reads and espeak-ng
// readings of it.
struct TDemoPassage {
    std::string ContentFile, ScriptFile;
    std::vector<std::string> Items;  // display items of one copy

    // Shorter passages are read several times; punctuation counts as a word here.
    int Copies() const { return Items.size() < 40 ? 3 : Items.size() < 60 ? 2 : 1; }

    // The display text as the movie receives it.
    std::string DisplayText() const {
        std::string once;
        for (const std::string& item : Items) once += item + " ";
        std::string text;
        for (int i = 0; i < Copies(); ++i) text += once;
        text.pop_back();
        return text;
    }
    // Positions of the items that are words (they hold a letter or a digit).
    std::vector<int> WordPositions() const {
        std::vector<int> positions;
        for (int copy = 0; copy < Copies(); ++copy)
            for (size_t i = 0; i < Items.size(); ++i)
                if (std::any_of(Items[i].begin(), Items[i].end(), [](char c) { return std::isalnum(c); }))
                    positions.push_back(copy * static_cast<int>(Items.size()) + static_cast<int>(i));
        return positions;
    }
};

// Reads the items of a passage content file.
inline TDemoPassage DemoPassage(const std::string& contentFile, const std::string& scriptFile) {
    TDemoPassage passage{contentFile, scriptFile, {}};
    const TJsonValue json = JsonParse(ReadUtf8TextFile(contentFile, false));
    for (const auto& sentence : json["Sentences"])
        for (const auto& phrase : sentence["Phrases"]) passage.Items.push_back(phrase["PT"].get<std::string>());
    return passage;
}

// A reading of text by espeak-ng's US English voice at 150 words a minute (the engine's model
// is US English), made once per process and text; seconds gets its length.
inline std::string Spoken(const std::string& text, double* seconds = nullptr) {
    static std::map<std::string, std::string> made;
    static const std::string folder = talvic::testing::MakeTempFolder("zureridi_speech");
    auto it = made.find(text);
    if (it == made.end()) {
        const std::string path = folder + "/reading" + std::to_string(made.size()) + ".wav";
        if (!ksvtest::Synthesize(text, 150, path)) throw std::runtime_error("no speech synthesizer");
        it = made.emplace(text, path).first;
    }
    if (seconds) talvic::testing::ReadSamples(it->second, nullptr, seconds);
    return it->second;
}

// The rank movie's side of the main window, which the model talks to; it lends the model
// the speech manager.
class TModelWindow final : public TGxModelWindow {
public:
    TSpeechMgr* SpeechMgr() override { return Speech; }
    void SetRankInfo(const std::string&) override {}
    void AddRankScore(const std::string&) override {}
    void ReceiveRankScore(const std::string&) override {}
    TSpeechMgr* Speech = nullptr;
};

// The host over a private copy of the demo installation, with the program's model on it and
// unit 1 of the first book selected.
class TReadingHost {
public:
    explicit TReadingHost(const std::string& label)
        : Root(talvic::demo::CopyDemoTree("zureridi_" + label)),
          Library((Root / "modules/Zureridi/Zureridi.so").string()) {
        static bool engineReady = (TEvaHelper::Initialize(), true);
        (void)engineReady;
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-zureridi-test.reg", 1);
        std::filesystem::create_directories(Root / "modules/Zureridi");
        std::filesystem::copy_file(std::string(TALVIC_BINARY_DIR) + "/bin/Zureridi.so", Library,
                                   std::filesystem::copy_options::overwrite_existing);
        layout_ = std::make_unique<TDirectoryStruct>((Root / "bin/talvicApp").string());
        store_ = std::make_unique<TGlobalResource>(*layout_);
        store_->StudyRecordManager->GetStudyProgress();
        logStart_ = PluginLog().size();
    }
    ~TReadingHost() {
        Unload();
        Model.reset();
        Speech.reset();
        store_.reset();
        std::filesystem::remove_all(Root);
    }

    // The speech manager at the microphone's pace, the model, then the module bound as the
    // host binds it; the passage is the model's.
    void Start(const char* speed) {
        Speech = std::make_unique<TSpeechHost>("", speed);
        window_.Speech = Speech->Mgr.get();
        Model = std::make_unique<TGxModel>();
        Model->ConfigFile = (Root / "bin/talvicApp.config").string();
        Model->Init(&window_, store_.get());
        Model->SelectGrade(1);
        Model->SelectPublisher(1);
        Model->SelectBook(1);
        Model->SelectUnit(101);
        std::string content, script;
        Model->GetPassageContentFile(content);
        Model->GetPassageScriptFile(script);
        Model->GetRecordPath(RecordFolder);
        Passage = DemoPassage(content, script);
        Load();
    }
    void Load() {
        View = std::make_unique<TGxView>();
        View->Attach(&Movie, Model.get());
        if (!View->Load({"mt=_usual", (Root / "modules/Zureridi/Zureridi.swf").string(), Library, ModuleKindSwf}))
            throw std::runtime_error("the module host cannot bind " + Library);
    }
    // The sound file the virtual microphone plays from the next recording on.
    void Microphone(const std::string& wav) {
        if (Speech->Mgr->SetParam("VirtualMic", wav) != 0) throw std::runtime_error("no microphone " + wav);
    }
    // The module's library is freed, as when another module is opened.
    void Unload() { View.reset(); }
    void Command(const char* command) {
        const TVariantValue args[] = {TVariantValue(command)};
        Movie.RouteModuleCall(u"CallFromFlash", args);
    }
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return Speech->Loop.RunUntil(done, timeout);
    }
    std::string SpFile() const { return RecordFolder + "/SP.wav"; }
    // What the plug-in logged since this host was made.
    std::vector<std::string> PluginLines() const {
        std::vector<std::string> all = PluginLog();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(logStart_, all.size())), all.end());
    }

    std::filesystem::path Root;
    std::string Library, RecordFolder;
    TDemoPassage Passage;
    TMovieWindow Movie;
    std::unique_ptr<TSpeechHost> Speech;
    std::unique_ptr<TGxModel> Model;
    std::unique_ptr<TGxView> View;

private:
    TModelWindow window_;
    std::unique_ptr<TDirectoryStruct> layout_;
    std::unique_ptr<TGlobalResource> store_;
    size_t logStart_ = 0;
};

}  // namespace zureriditest
