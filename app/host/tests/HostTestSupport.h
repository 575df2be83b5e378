#pragma once
// Test doubles of what the module host talks to (the main window with its player, browser
// and form loader; the model) and a private installation whose modules folder holds copies
// of the fixture plug-ins, each module its own file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/host/tests/fixtures/FixtureValues.h"
#include "app/host/uGxFormDllHelper.h"
#include "app/host/uGxLibrary.h"
#include "app/host/uGxMainWindowBase.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"
#include "shared/testing/LibraryTesting.h"

namespace hosttest {

// The fixture libraries the build puts beside the tests.
inline std::string FixtureLibrary(const std::string& name) {
    return std::string(TALVIC_BINARY_DIR) + "/bin/" + name + ".so";
}
inline const std::string kRecorder = "host_recorder_fixture";
inline const std::string kRecorderWithoutScriptInvoke = "host_recorder_no_invoke_fixture";
inline const std::string kRecorderThrowingAttach = "host_recorder_throwing_fixture";
inline const std::string kForm = "host_form_fixture";
inline const std::string kDispatcher = "host_dispatcher_fixture";

using talvic::testing::IsMapped;

// A model that does nothing but keep the lines logged through it.
class TStubModel : public TGxModelBase {
public:
    std::vector<std::string> Lines;

    void* GetSharedObject(uint8_t) override { return nullptr; }
    void LogError(const std::string& f, const TVarRec* a, int32_t h) override { Keep(f, a, h); }
    void LogWarning(const std::string& f, const TVarRec* a, int32_t h) override { Keep(f, a, h); }
    void LogInfo(const std::string& f, const TVarRec* a, int32_t h) override { Keep(f, a, h); }
    void LogVerbose(const std::string& f, const TVarRec* a, int32_t h) override { Keep(f, a, h); }
    void AddScore(int32_t) override {}
    int32_t AdjustScore(int32_t s) override { return s; }
    float AdjustScore5(float s) override { return s; }
    void SelectGrade(int32_t) override {}
    void SelectPublisher(int32_t) override {}
    void SelectBook(int32_t) override {}
    void SelectUnit(int32_t) override {}
    void GetCourseSelectContent(std::string& j) override { j.clear(); }
    void LoadStudyProgress() override {}
    void GetWordContent(std::string& j) override { j.clear(); }
    void GenerateWordPaper(int32_t, std::string& p) override { p.clear(); }
    void GetWordListenContent(std::string& j) override { j.clear(); }
    void SaveWordStudyResult(const std::string&, uint8_t) override {}
    void SaveWordExploreResult(const std::string&) override {}
    void SaveWordListenResult(const std::string&) override {}
    void GetReadPassageContent(std::string& j) override { j.clear(); }
    void GetPassageScriptText(std::string& t) override { t.clear(); }
    void SavePassageStudyResult(const std::string&) override {}
    void SavePassageStudyCompleteness(const std::string&, uint8_t) override {}
    void GetQuestions(std::string& j) override { j.clear(); }
    void SaveQuestionStudyResult(const std::string&, uint8_t) override {}
    void GetCoursePreviewContent(std::string& j) override { j.clear(); }
    void GetOrnShopContent(std::string& j) override { j.clear(); }
    void SaveCharacterSettings(const std::string&) override {}
    void GetUnitReportContent(std::string& j) override { j.clear(); }
    void GetKnowledgeContent(std::string& j) override { j.clear(); }
    void GetWordCompleteness(std::string& j) override { j.clear(); }
    void GetPassageContent(std::string& j) override { j.clear(); }
    void SetCurrentPassageIndex(int32_t) override {}
    void GetWordStudyRecords(std::string& j) override { j.clear(); }
    void Reserved35() override {}
    void GetRecordPath(std::string& p) override { p.clear(); }
    void GetPassageContentFile(std::string& p) override { p.clear(); }
    void GetPassageScriptFile(std::string& p) override { p.clear(); }
    void SetLastRecVolume(int32_t) override {}

private:
    void Keep(const std::string& format, const TVarRec* args, int32_t high) {
        Lines.push_back(SysFormat(format, std::span<const TVarRec>(args, static_cast<size_t>(high + 1))));
    }
};

// The player or the browser: keeps what reaches it, as "call <name>=<value>" and
// "invoke <name>(<typed values>)".
class TFakeScriptHost : public TGxScriptHost {
public:
    std::vector<std::string> Received;
    bool Result = true;

    bool CallScript(std::u16string_view Name, std::u16string_view Value) override {
        Received.push_back("call " + fixture::Narrow(Name) + "=" + fixture::Narrow(Value));
        return Result;
    }
    bool InvokeScript(std::string_view Name, std::span<const TVarRec> Args) override {
        Received.push_back("invoke " + std::string(Name) + "(" + fixture::RenderTypedValues(Args) + ")");
        return Result;
    }
};

// The main window: shows modules as the real one does with its form loader (a form kind
// unloads the previous form library and opens the module file, modally), keeps the rest.
// A module named in Unshowable cannot be shown, as one whose page or movie file is missing.
class TFakeMainWindow : public TGxMainWindowBase {
public:
    explicit TFakeMainWindow(void* formContainer = nullptr, TGxLibraryLoader& loader = TGxLibraryLoader::System())
        : formDll_(formContainer, &appWindow_, loader) {
        formDll_.OnRequest = RequestViewMethod();
    }
    ~TFakeMainWindow() { formDll_.Unload(); }

    std::vector<TGxViewLoadInfo> Shown;
    std::vector<std::tuple<uint32_t, intptr_t, intptr_t>> Posted;
    TFakeScriptHost FakePlayer;
    TFakeScriptHost FakeBrowser;
    std::set<std::string> Unshowable;
    // The module whose page or movie is on screen ("" for none).
    std::string OnScreen;

    bool ShowModule(const TGxViewLoadInfo& Info) override {
        Shown.push_back(Info);
        const std::string name = std::filesystem::path(Info.ModuleFile).stem().string();
        if (Info.Kind > ModuleKindOtd || Unshowable.contains(name)) return false;
        formDll_.Unload();
        if (Info.Kind == ModuleKindSwf || Info.Kind == ModuleKindHtm) OnScreen = name;
        if (Info.Kind == ModuleKindInd) OnScreen.clear();
        if (Info.Kind == ModuleKindInd || Info.Kind == ModuleKindOtd) formDll_.Open(Info.ModuleFile);
        return true;
    }
    void ShowNoModule() override {
        formDll_.Unload();
        OnScreen.clear();
    }
    void PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) override {
        Posted.emplace_back(Msg, WParam, LParam);
    }
    TGxScriptHost& Player() override { return FakePlayer; }
    TGxScriptHost& Browser() override { return FakeBrowser; }
    TGxFormDllHelper* FormDll() override { return &formDll_; }
    void* AppWindow() { return &appWindow_; }

    // The name of the last module shown ("" when none) and its "mt" parameter.
    std::string LastShownModule() const {
        return Shown.empty() ? "" : std::filesystem::path(Shown.back().ModuleFile).stem().string();
    }
    std::string LastShownParams() const { return Shown.empty() ? "" : Shown.back().Params; }

private:
    int appWindow_ = 0;
    TGxFormDllHelper formDll_;
};

// The system's loader, which keeps the paths it was asked for and refuses frees on request.
class TWatchedLoader : public TGxLibraryLoader {
public:
    std::vector<std::string> Loaded;
    bool RefuseFree = false;

    void* Load(const std::string& Path, std::string& Error) override {
        Loaded.push_back(Path);
        return TGxLibraryLoader::Load(Path, Error);
    }
    bool Free(void* Handle, std::string& Error) override {
        if (!RefuseFree) return TGxLibraryLoader::Free(Handle, Error);
        Error = "refused by the test";
        return false;
    }
};

// A private installation: <root>/bin/talvicApp (its configuration beside it) and modules
// under <root>/modules; the log of the test in <root>/log/host.log.
class TTestInstall {
public:
    TTestInstall() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::path(::testing::TempDir()) /
                ("host_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "bin");
        std::filesystem::create_directories(root_ / "log");
        OpenLog(LogFile(), false, "");
    }
    ~TTestInstall() {
        CloseLog();
        std::filesystem::remove_all(root_);
    }

    std::string ProgramPath() const { return (root_ / "bin" / "talvicApp").string(); }
    std::string Root() const { return root_.string() + "/"; }
    std::string LogFile() const { return (root_ / "log" / "host.log").string(); }

    // The configuration file: the home module and the modules' types.
    void WriteConfig(const std::string& home, const std::map<std::string, std::string>& types) {
        std::ofstream f(ProgramPath() + ".config", std::ios::trunc);
        f << "<?xml version=\"1.0\"?>\n<configuration><modules home=\"" << home << "\">";
        for (const auto& [name, type] : types) f << "<" << name << " type=\"" << type << "\"/>";
        f << "</modules></configuration>\n";
    }

    // modules/<name>/<name>.so: a copy of a fixture library; gives its path.
    std::string AddLibrary(const std::string& name, const std::string& fixture) {
        const auto folder = root_ / "modules" / name;
        std::filesystem::create_directories(folder);
        const auto path = folder / (name + ".so");
        std::filesystem::copy_file(FixtureLibrary(fixture), path, std::filesystem::copy_options::overwrite_existing);
        return path.string();
    }

    // The messages of the log lines written so far.
    std::vector<std::string> LogMessages() const {
        GlobalLogger()->Flush();
        std::ifstream f(LogFile(), std::ios::binary);
        std::vector<std::string> messages;
        std::string line;
        while (std::getline(f, line)) {
            const size_t end = line.find("] ");
            if (line.rfind("[", 0) == 0 && end != std::string::npos) {
                std::string message = line.substr(end + 2);
                if (!message.empty() && message.back() == '\r') message.pop_back();
                messages.push_back(message);
            }
        }
        return messages;
    }

private:
    std::filesystem::path root_;
};

}  // namespace hosttest
