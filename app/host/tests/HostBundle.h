#pragma once
// The module host as the start-up wires it (main window, view, controller, model), over a
// test installation whose modules are fixture libraries:
//   Home, A, CoursePreview, Zureridi, home   movies (swf) answered by the recorder;
//   B                                        a page (htm) answered by the recorder;
//   Disp                                     a movie answered by the dispatcher fixture;
//   NoInvoke, Throwing                       movies whose libraries cannot be bound;
//   Ghost                                    a movie without a library;
//   Failing                                  a movie whose library a test puts in place;
//   micprobe (ind), Over (otd)               form modules: the form fixture, which sends
//                                            FormScript's requests ("goto::" "_kill") from its form.
#include <map>
#include <string>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/tests/fixtures/FormScript.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"

namespace hosttest {

class TModulesInstall : public TTestInstall {
public:
    TModulesInstall() {
        WriteConfig("Home", {{"Home", "swf"}, {"A", "swf"}, {"B", "htm"}, {"CoursePreview", "swf"},
                             {"Zureridi", "swf"}, {"home", "swf"}, {"Disp", "swf"}, {"NoInvoke", "swf"},
                             {"Throwing", "swf"}, {"Ghost", "swf"}, {"Failing", "swf"}, {"micprobe", "ind"},
                             {"Over", "otd"}});
        for (const char* name : {"Home", "A", "B", "CoursePreview", "Zureridi", "home"}) AddLibrary(name, kRecorder);
        AddLibrary("Disp", kDispatcher);
        AddLibrary("NoInvoke", kRecorderWithoutScriptInvoke);
        AddLibrary("Throwing", kRecorderThrowingAttach);
        AddLibrary("micprobe", kForm);
        AddLibrary("Over", kForm);
    }
    std::string Library(const std::string& name) const { return Root() + "modules/" + name + "/" + name + ".so"; }
};

struct THost {
    explicit THost(const TTestInstall& install, TGxLibraryLoader& loader = TGxLibraryLoader::System())
        : Window(&Form, loader), View(loader), Controller(install.ProgramPath()) {
        Form.Requests = {{u"goto::", u"_kill"}};
        View.Attach(&Window, &Model);
    }

    void Start(const std::string& module) {
        Controller.Init(&Model, &View, module, [this] { ShownBeforeStart = Window.Shown.size(); });
        Controller.Start();
    }
    void Go(std::u16string_view target) { Window.RequestView(u"goto::", target); }
    // A call from the movie or page, routed as the main window routes it.
    void Call(std::u16string_view name, const std::vector<TVariantValue>& args = {}) {
        Window.RouteModuleCall(name, args);
    }

    // What the bound recorder has seen since its load ("" when the call went nowhere). Clears
    // what the player and the browser received.
    std::string Report() {
        Window.FakePlayer.Received.clear();
        Window.FakeBrowser.Received.clear();
        Call(u"report");
        for (const TFakeScriptHost* host : {&Window.FakePlayer, &Window.FakeBrowser})
            for (const std::string& r : host->Received)
                if (r.starts_with("call events=")) return r.substr(12);
        return "";
    }

    // "Name:mode" of every module shown, in order.
    std::string ShownModules() const {
        std::string out;
        for (const TGxViewLoadInfo& info : Window.Shown) {
            if (!out.empty()) out += ' ';
            out += std::filesystem::path(info.ModuleFile).stem().string() + ":" + info.Params.substr(3);
        }
        return out;
    }

    TStubModel Model;
    TFormScript Form;
    TFakeMainWindow Window;
    TGxView View;
    TGxController Controller;
    size_t ShownBeforeStart = 99;
};

}  // namespace hosttest
