#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/host/tests/HostBundle.h"
#include "app/host/uGxHostCallbacks.h"

using namespace hosttest;

namespace {

const std::string kFreshBind = "load,AttachModel,AttachControl,AttachCall,AttachInvoke";

bool Logged(const TTestInstall& install, const std::string& message) {
    const auto log = install.LogMessages();
    return std::find(log.begin(), log.end(), message) != log.end();
}

// A copy of a library that says it is built for a 32-bit system.
void MarkAs32Bit(const std::string& library) {
    std::fstream file(library, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4);  // EI_CLASS
    file.put(1);    // ELFCLASS32
}

}  // namespace

// Every visit frees the library and maps it afresh, even for the same module: the load step
// runs again and the four attach calls come in their order.
TEST(GxView, EveryVisitStartsAFreshLibrary) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Call(u"EnterHome",
              {TVariantValue(3), TVariantValue(2.5), TVariantValue("go"), TVariantValue(true), TVariantValue(u"宽")});
    EXPECT_EQ(host.Report(), kFreshBind + ",EnterHome(3:3,5:2.5,256:go,11:True,8:宽),report()");
    host.Go(u"_home");
    EXPECT_EQ(host.Report(), kFreshBind + ",report()");
    host.Go(u"A");
    EXPECT_FALSE(IsMapped(install.Library("Home")));
    EXPECT_TRUE(IsMapped(install.Library("A")));
}

TEST(GxView, CallbacksFollowTheModuleKind) {
    const TModulesInstall install;
    const struct {
        const char16_t* module;
        bool movie;
    } rows[] = {{u"A", true}, {u"B", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(fixture::Narrow(r.module));
        THost host(install);
        host.Start("Home");
        host.Go(r.module);
        host.Report();
        const TFakeScriptHost& answered = r.movie ? host.Window.FakePlayer : host.Window.FakeBrowser;
        const TFakeScriptHost& silent = r.movie ? host.Window.FakeBrowser : host.Window.FakePlayer;
        EXPECT_EQ(answered.Received, (std::vector<std::string>{"call events=" + kFreshBind + ",report()",
                                                               "invoke events(0:6,1:1,7)"}));
        EXPECT_TRUE(silent.Received.empty());
    }
    EXPECT_TRUE(Logged(install, "CallScript_swf [events]"));
    EXPECT_TRUE(Logged(install, "InvokeScript_swf [events]"));
    EXPECT_FALSE(Logged(install, "CallScript_htm [events]"));
}

TEST(GxView, CallbacksPassTheHostsResultBack) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Window.FakePlayer.Result = false;
    EXPECT_FALSE(CallScript_swf(u"x", u"y"));
    host.Window.FakePlayer.Result = true;
    EXPECT_TRUE(CallScript_swf(u"x", u"y"));
    const TVarRec none[1] = {0};
    EXPECT_TRUE(InvokeScript_htm(u"f", none, -1));
    EXPECT_EQ(host.Window.FakeBrowser.Received.back(), "invoke f()");
}

TEST(GxView, CallsWhileANavigationRunsAreDropped) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.View.Busy().SetValue(true);  // as the controller does at a navigation's start
    host.Call(u"during");
    EXPECT_EQ(host.Report(), "");
    host.View.Busy().SetValue(false);
    EXPECT_EQ(host.Report(), kFreshBind + ",report()");
}

// Libraries that cannot be bound stay loaded, unbound, until the next bind frees them.
TEST(GxView, UnbindableLibrariesStayLoadedUntilTheNextBind) {
    const TModulesInstall install;
    for (const char16_t* module : {u"NoInvoke", u"Throwing"}) {
        SCOPED_TRACE(fixture::Narrow(module));
        THost host(install);
        host.Start("Home");
        EXPECT_THROW(host.Go(module), EAssertionFailed);
        EXPECT_FALSE(host.View.IsBound());
        EXPECT_FALSE(IsMapped(install.Library("Home")));
        EXPECT_TRUE(IsMapped(install.Library(fixture::Narrow(module))));
        host.View.Busy().SetValue(false);
        EXPECT_EQ(host.Report(), "");
        host.Go(u"A");
        EXPECT_FALSE(IsMapped(install.Library(fixture::Narrow(module))));
        EXPECT_EQ(host.Report(), kFreshBind + ",report()");
    }
}

// The learner sees the same failed navigation whatever went wrong; the log tells why: the
// system loader's reason for a library it cannot load, the export a library lacks, the text of
// a failure inside it. A library whose load step failed binds but answers nothing, and says so.
TEST(GxView, LibrariesThatCannotServeTheirModuleLogWhy) {
    TModulesInstall install;
    const std::string lib = install.Root() + "modules/Failing/Failing.so";
    const std::string bind = "TGxView.BindLibrary [" + lib + "] ";
    const std::string noFile = ": cannot open shared object file: No such file or directory";
    const struct {
        const char* name;
        std::string fixture;  // "" for no library
        bool bound;
        std::string logged;
    } rows[] = {
        {"missing file", "", false, bind + "cannot be loaded: " + lib + noFile},
        {"another architecture", "32-bit", false, bind + "cannot be loaded: " + lib + ": wrong ELF class: ELFCLASS32"},
        {"missing dependency", "host_recorder_needing_fixture", false,
         bind + "cannot be loaded: host_absent_dependency.so" + noFile},
        {"initialiser raises", "host_recorder_raising_fixture", false,
         bind + "cannot be loaded: " + lib + ": an initialiser raised: recorder initialiser refused"},
        {"missing export", kRecorderWithoutScriptInvoke, false, bind + "lacks the export OnScriptInvoke"},
        {"attach export raises", kRecorderThrowingAttach, false, bind + "failed in AttachCall: AttachCall refused"},
        {"load step fails", "dispatcher_failing_fixture", true,
         "Module library [" + lib + "] answers nothing: its load step failed: load step failed on purpose"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove_all(install.Root() + "modules/Failing");
        if (r.fixture == "32-bit") {
            MarkAs32Bit(install.AddLibrary("Failing", kRecorder));
        } else if (!r.fixture.empty()) {
            install.AddLibrary("Failing", r.fixture);
        }
        THost host(install);
        host.Start("Home");
        if (r.bound) {
            host.Go(u"Failing");
        } else {
            EXPECT_THROW(host.Go(u"Failing"), EAssertionFailed);
        }
        EXPECT_EQ(host.View.IsBound(), r.bound);
        std::vector<std::string> logged = install.LogMessages();
        logged.insert(logged.end(), host.Model.Lines.begin(), host.Model.Lines.end());
        EXPECT_THAT(logged, ::testing::Contains(r.logged));
    }
}

TEST(GxView, RefusedFreeKeepsTheOldLibraryBound) {
    const TModulesInstall install;
    TWatchedLoader loader;
    THost host(install, loader);
    host.Start("Home");
    loader.RefuseFree = true;
    EXPECT_THROW(host.Go(u"A"), EAssertionFailed);
    EXPECT_EQ(loader.Loaded, std::vector<std::string>{install.Library("Home")});
    EXPECT_TRUE(
        Logged(install, "TGxView.BindLibrary [" + install.Library("Home") + "] cannot be freed: refused by the test"));
    EXPECT_TRUE(host.View.IsBound());
    host.View.Busy().SetValue(false);
    EXPECT_EQ(host.Report(), kFreshBind + ",report()");
    loader.RefuseFree = false;
    host.Go(u"A");
    EXPECT_EQ(host.Report(), kFreshBind + ",report()");
}

TEST(GxView, OnlyMoviesAndPagesBind) {
    const TModulesInstall install;
    THost host(install);
    TGxViewLoadInfo info;
    info.Kind = 4;
    info.ModuleFile = install.Root() + "modules/A/A.swf";
    info.LibraryFile = install.Library("A");
    EXPECT_FALSE(host.View.BindLibrary(info));
    EXPECT_FALSE(host.View.IsBound());
}

// A movie or page that cannot be shown after its library is bound leaves no earlier module on
// screen, whose calls would reach the new library; the failed load is still reported. A form
// that cannot be shown binds nothing new and leaves the module on screen as it is.
TEST(GxView, ModuleThatCannotBeShownLeavesNothingOnScreen) {
    const TModulesInstall install;
    const struct {
        const char16_t* from;
        const char16_t* to;
        const char* onScreen;
    } rows[] = {{u"A", u"B", ""}, {u"B", u"A", ""}, {u"A", u"Over", "A"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(fixture::Narrow(r.from) + " to " + fixture::Narrow(r.to));
        THost host(install);
        host.Start("Home");
        host.Go(r.from);
        ASSERT_EQ(host.Window.OnScreen, fixture::Narrow(r.from));
        host.Window.Unshowable.insert(fixture::Narrow(r.to));
        EXPECT_THROW(host.Go(r.to), EAssertionFailed);
        EXPECT_EQ(host.Window.OnScreen, r.onScreen);
        EXPECT_EQ(host.Report(), kFreshBind + ",report()");
    }
}

// A form shown over a movie leaves the movie's library bound and attached once; after the form
// has closed the movie's calls reach it again.
TEST(GxView, FormOverAMovieKeepsTheMoviesLibrary) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Call(u"before");
    host.Go(u"Over");
    EXPECT_EQ(host.Form.Events, (std::vector<std::string>{"OpenForm", "closed"}));
    host.Call(u"after");
    EXPECT_EQ(host.Report(), kFreshBind + ",before(),after(),report()");
    EXPECT_EQ(host.ShownModules(), "Home:_home Over:_usual");
}

// A failure inside the plug-in reaches whoever raised the module call, with the plug-in's
// message, and the host goes on.
TEST(GxView, FailureInsideTheLibraryReachesTheCaller) {
    const TModulesInstall install;
    for (const char16_t* module : {u"Home", u"Disp"}) {
        SCOPED_TRACE(fixture::Narrow(module));
        THost host(install);
        host.Start(fixture::Narrow(module));
        try {
            host.Call(u"fail", {TVariantValue("argument")});
            ADD_FAILURE() << "no failure";
        } catch (const EGxModuleCallError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("failed on purpose"));
        }
        EXPECT_FALSE(host.View.Busy().GetValue());
        host.Call(u"echo", {TVariantValue(1)});  // the dispatcher fixture answers this one,
        host.Call(u"report");               // the recorder this one
        EXPECT_FALSE(host.Window.FakePlayer.Received.empty());
    }
}

// A navigation requested from inside the library's own call frees the library only once the
// call has returned (otherwise the call would return into unmapped code).
TEST(GxView, NavigationFromInsideTheLibraryWaitsForItsCall) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Call(u"goto", {TVariantValue("A")});
    EXPECT_FALSE(IsMapped(install.Library("Home")));
    EXPECT_EQ(host.Report(), kFreshBind + ",report()");

    // To its own module: the library cannot be unmapped under its call, so the new bind finds
    // it still loaded and attaches it again.
    host.Call(u"goto", {TVariantValue("A")});
    EXPECT_EQ(host.Report(), kFreshBind + ",report(),goto(256:A),AttachModel,AttachControl,AttachCall,AttachInvoke,report()");
    host.Go(u"B");
    EXPECT_FALSE(IsMapped(install.Library("A")));

    // The same from a library on the dispatcher base, whose navigation fails inside its call.
    host.Go(u"Disp");
    EXPECT_THROW(host.Call(u"goto", {TVariantValue("Ghost")}), EGxModuleCallError);
    EXPECT_FALSE(IsMapped(install.Library("Disp")));
}

TEST(GxView, ReleaseFreesTheBoundLibrary) {
    const TModulesInstall install;
    {
        THost host(install);
        host.Start("Home");
        host.Go(u"Disp");
        EXPECT_TRUE(IsMapped(install.Library("Disp")));
    }
    EXPECT_FALSE(IsMapped(install.Library("Disp")));
}

// The model crosses as the host's own object, called by slot from the library.
TEST(GxView, LibrariesCallTheHostsModel) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Call(u"model");
    host.Go(u"Disp");
    host.Call(u"model");
    EXPECT_EQ(host.Model.Lines, (std::vector<std::string>{"recorder model 42", "dispatcher model"}));
}

// A library on the dispatcher base answers through the callbacks of its module's kind, and is
// gone from the process once the next module is bound.
TEST(GxView, DispatcherLibraryBindsAnswersAndUnmaps) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Disp");
    host.Call(u"echo", {TVariantValue("go"), TVariantValue(7)});
    host.Call(u"state");
    host.Go(u"A");
    EXPECT_EQ(host.Window.FakePlayer.Received,
              (std::vector<std::string>{"call echo=256:go,3:7", "invoke echo(0:2)", "call state=loads=1,logger=yes",
                                        "call unload=", "call unloaded="}));
    EXPECT_FALSE(IsMapped(install.Library("Disp")));
}
