#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/host/tests/HostBundle.h"

using namespace hosttest;

namespace {

// The requests a form sends, as "name args".
struct TRequestLog {
    std::vector<std::string> Requests;
    void Keep(std::u16string_view name, std::u16string_view args) {
        Requests.push_back(fixture::Narrow(name) + " " + fixture::Narrow(args));
    }
};

}  // namespace

TEST(GxFormDllHelper, OpenAttachesThenRunsTheFormWithTheHostsObjects) {
    const TModulesInstall install;
    TFormScript script;
    script.Requests = {{u"goto::", u"A"}, {u"goto::", u"_kill"}};
    int appWindow = 0;
    TStubModel model;
    TRequestLog requests;
    TGxFormDllHelper helper(&script, &appWindow);
    helper.SetModel(&model);
    helper.OnRequest = GxRequestMethodOf<TRequestLog, &TRequestLog::Keep>(&requests);
    helper.Open(install.Library("micprobe"));
    EXPECT_EQ(script.Events, (std::vector<std::string>{"OpenForm", "closed"}));
    EXPECT_EQ(script.Model, &model);
    EXPECT_EQ(script.AppWindow, &appWindow);
    EXPECT_EQ(requests.Requests, (std::vector<std::string>{"goto:: A", "goto:: _kill"}));
    EXPECT_TRUE(helper.IsLoaded());
    helper.Unload();
    EXPECT_FALSE(helper.IsLoaded());
    EXPECT_FALSE(IsMapped(install.Library("micprobe")));
}

// The form loader raises nothing: a missing library or export opens nothing, a failure in
// the form is swallowed; each is logged with its reason. A library that was loaded stays so
// until Unload.
TEST(GxFormDllHelper, FailuresAreLoggedNotRaised) {
    const TModulesInstall install;
    const std::string missing = install.Root() + "modules/Nothing/Nothing.so";
    const std::string open = "TGxFormDllHelper.Open [";
    const struct {
        const char* name;
        std::string file;
        bool throwing;
        bool opened;
        bool loaded;
        std::string logged;
    } rows[] = {
        {"missing library", missing, false, false, false,
         open + missing + "] cannot be loaded: " + missing + ": cannot open shared object file: No such file or "
                                                              "directory"},
        {"library without OpenForm", install.Library("A"), false, false, true,
         open + install.Library("A") + "] lacks the export OpenForm"},
        {"form that raises", install.Library("micprobe"), true, true, true,
         open + install.Library("micprobe") + "] failed in OpenForm: form failed on purpose"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TFormScript script;
        script.Throw = r.throwing;
        TGxFormDllHelper helper(&script, nullptr);
        EXPECT_NO_THROW(helper.Open(r.file));
        EXPECT_EQ(!script.Events.empty(), r.opened);
        EXPECT_EQ(helper.IsLoaded(), r.loaded);
        EXPECT_EQ(IsMapped(r.file), r.loaded);
        EXPECT_THAT(install.LogMessages(), ::testing::Contains(r.logged));
        helper.Unload();
        EXPECT_FALSE(IsMapped(r.file));
    }
}

TEST(GxFormDllHelper, RefusedUnloadKeepsTheHandle) {
    const TModulesInstall install;
    TWatchedLoader loader;
    TFormScript script;
    TGxFormDllHelper helper(&script, nullptr, loader);
    helper.Open(install.Library("micprobe"));
    loader.RefuseFree = true;
    helper.Unload();
    EXPECT_TRUE(helper.IsLoaded());
    loader.RefuseFree = false;
    helper.Unload();
    EXPECT_FALSE(helper.IsLoaded());
}

// A form (kind 2) that navigates to a movie before it closes: showing the movie unloads the
// form library, which must wait until its OpenForm has returned.
TEST(GxFormDllHelper, NavigationFromTheFormWaitsForItToClose) {
    const TModulesInstall install;
    THost host(install);
    host.Form.Requests = {{u"goto::", u"A"}};
    host.Start("Home");
    host.Go(u"micprobe");
    EXPECT_EQ(host.Form.Events, (std::vector<std::string>{"OpenForm", "closed"}));
    EXPECT_FALSE(host.Window.FormDll()->IsLoaded());
    EXPECT_FALSE(IsMapped(install.Library("micprobe")));
    EXPECT_EQ(host.ShownModules(), "Home:_home micprobe:_usual A:_usual");
    EXPECT_EQ(host.Controller.History(), (std::vector<std::string>{"Home", "micprobe", "A"}));
    EXPECT_NE(host.Report(), "");
}

// A failed navigation requested by the form reaches the form, which lets it pass; the loader
// swallows it and the host goes on.
TEST(GxFormDllHelper, FailedNavigationFromTheFormIsSwallowed) {
    const TModulesInstall install;
    THost host(install);
    host.Form.Requests = {{u"goto::", u"Ghost"}};
    host.Start("Home");
    EXPECT_NO_THROW(host.Go(u"micprobe"));
    EXPECT_EQ(host.Form.Events, (std::vector<std::string>{"OpenForm"}));
    EXPECT_TRUE(host.View.Busy().GetValue());
    host.Go(u"A");
    EXPECT_NE(host.Report(), "");
}
