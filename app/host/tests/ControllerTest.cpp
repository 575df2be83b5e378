/*
 * Drives TGxController through THost, which joins the window, view, controller and a loader over a
 * TModulesInstall, and checks the requests that modules send. Each scenario is judged by the
 * history, the home depth, the module:mode sequence of loads, the view's busy flag and the report
 * of calls that reach the module's library. Further tests cover start-up order and request
 * logging, a failed bind, refused module names, how post:: reads its number and how module calls
 * are routed by their name.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/host/tests/HostBundle.h"

using namespace hosttest;

namespace {

struct Request {
    std::u16string name;
    std::u16string args;
};

}  // namespace

// Every navigation rule, each row from a fresh start on the same installation.
TEST(GxController, NavigationKeepsHistoryHomeDepthAndModes) {
    const TModulesInstall install;
    // homeDepth is the history length at which home was entered: zero before home is visited, and
    // _back never goes below it.
    const struct {
        const char* name;
        const char* start;
        std::vector<Request> requests;
        std::vector<std::string> history;
        int32_t homeDepth;
        const char* shown;  // module:mode of each load, in order
    } rows[] = {
        {"start at home", "Home", {}, {"Home"}, 1, "Home:_home"},
        {"no start module means home", "", {}, {"Home"}, 1, "Home:_home"},
        {"start elsewhere", "CoursePreview", {}, {"CoursePreview"}, 0, "CoursePreview:_init0"},
        {"home entered later sets the depth; back never returns before it",
         "CoursePreview",
         {{u"goto::", u"_home"}, {u"goto::", u"_back"}},
         {"CoursePreview", "Home"},
         2,
         "CoursePreview:_init0 Home:_home Home:_home"},
        {"the home module's name acts as _home", "CoursePreview", {{u"goto::", u"Home"}}, {"CoursePreview", "Home"}, 2,
         "CoursePreview:_init0 Home:_home"},
        {"back walks down to home and stays there",
         "Home",
         {{u"goto::", u"A"}, {u"goto::", u"B"}, {u"goto::", u"_back"}, {u"goto::", u"_back"}, {u"goto::", u"_back"}},
         {"Home"},
         1,
         "Home:_home A:_usual B:_usual A:_usual Home:_home Home:_home"},
        {"kill removes the last entry and loads nothing",
         "Home",
         {{u"goto::", u"A"}, {u"goto::", u"B"}, {u"goto::", u"_kill"}},
         {"Home", "A"},
         1,
         "Home:_home A:_usual B:_usual"},
        {"a form that sends _kill as it closes leaves no entry",
         "Home",
         {{u"goto::", u"A"}, {u"goto::", u"micprobe"}},
         {"Home", "A"},
         1,
         "Home:_home A:_usual micprobe:_usual"},
        {"star shows a module without recording it",
         "Home",
         {{u"goto::", u"A"}, {u"goto::", u"*B"}, {u"goto::", u"_back"}},
         {"Home"},
         1,
         "Home:_home A:_usual B:_usual Home:_home"},
        {"star is usual even for a game", "Home", {{u"goto::", u"*Zureridi"}}, {"Home"}, 1, "Home:_home Zureridi:_usual"},
        {"request names ignore case", "Home", {{u"GOTO::", u"A"}, {u"Goto::", u"_back"}}, {"Home"}, 1,
         "Home:_home A:_usual Home:_home"},
        {"module names keep their case", "Home", {{u"goto::", u"home"}}, {"Home", "home"}, 1,
         "Home:_home home:_usual"},
        {"back from a lone entry goes home", "CoursePreview", {{u"goto::", u"_back"}}, {"Home"}, 1,
         "CoursePreview:_init0 Home:_home"},
        {"kill of a lone entry empties the history", "CoursePreview", {{u"goto::", u"_kill"}}, {}, 0,
         "CoursePreview:_init0"},
        {"other requests do nothing", "Home", {{u"jump::", u"A"}, {u"goto", u"A"}}, {"Home"}, 1, "Home:_home"},
    };
    // Example: from Home, goto A, goto B, then three _back; each _back drops the last entry and
    // loads the new last one, and the third finds only home left and loads it again, so six loads
    // are shown while the history ends as {"Home"} with depth 1.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A new host for each row keeps history and depth from carrying over, while the
        // installation is shared.
        THost host(install);
        host.Start(r.start);
        for (const Request& request : r.requests) host.Window.RequestView(request.name, request.args);
        EXPECT_EQ(host.Controller.History(), r.history);
        EXPECT_EQ(host.Controller.HomeDepth(), r.homeDepth);
        EXPECT_EQ(host.ShownModules(), r.shown);
        // The view must not be left busy, and the library must still receive calls; a failed bind
        // would stop both.
        EXPECT_FALSE(host.View.Busy().GetValue());
        EXPECT_FALSE(host.Report().empty()) << "calls reach the module's library again";
    }
}

TEST(GxController, StartPreparesTheModelFirstAndLogsRequests) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    // Zero means no module was shown before Start had prepared the model.
    EXPECT_EQ(host.ShownBeforeStart, 0u);
    host.Go(u"A");
    const auto log = install.LogMessages();
    // Each request is logged with its event name and argument text.
    EXPECT_NE(std::find(log.begin(), log.end(), "TGxController.OnViewRequest AEventName=[goto::],AEventArgs=[A]"),
              log.end());
}

// Going to an unknown module raises the assertion to the caller, but the name is already in the
// history, the view stays busy, the library receives nothing and no load is shown; the next
// successful goto clears the busy flag.
TEST(GxController, FailedBindRaisesTheAssertionAndLeavesCallsDropped) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    try {
        host.Go(u"Ghost");
        ADD_FAILURE() << "no failure";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (uGxController, line 125)");
        EXPECT_EQ(e.Message, "Assertion failure");
        EXPECT_EQ(e.SourceName, "uGxController");
        EXPECT_EQ(e.Line, 125);
    }
    EXPECT_EQ(host.Controller.History(), (std::vector<std::string>{"Home", "Ghost"}));
    EXPECT_TRUE(host.View.Busy().GetValue());
    EXPECT_EQ(host.Report(), "");
    EXPECT_EQ(host.ShownModules(), "Home:_home");

    host.Go(u"A");
    EXPECT_FALSE(host.View.Busy().GetValue());
    EXPECT_NE(host.Report(), "");
}

// A module name comes from content and pages: one that could reach outside the modules folder
// fails like a failed bind, is logged with the name and never reaches the loader.
TEST(GxController, RefusedModuleNamesNeverReachTheFileSystem) {
    const TModulesInstall install;
    // A star prefix is stripped before the check, so "*../B" is refused as "../B" and a bare "*"
    // as the empty name.
    const std::u16string targets[] = {u"", u"../A", u"A/../A", u"..", u".A", u"*../B", u"*", u"\\x", u"/tmp/x"};
    for (const std::u16string& target : targets) {
        SCOPED_TRACE(fixture::Narrow(target));
        // A fresh loader records each library load, so Home's from Start must be the only one.
        TWatchedLoader loader;
        THost host(install, loader);
        host.Start("Home");
        EXPECT_THROW(host.Go(target), EAssertionFailed);
        EXPECT_TRUE(host.View.Busy().GetValue());
        EXPECT_EQ(loader.Loaded, std::vector<std::string>{install.Library("Home")});
        const std::string name = fixture::Narrow(target.starts_with(u"*") ? target.substr(1) : target);
        const auto log = install.LogMessages();
        EXPECT_NE(std::find(log.begin(), log.end(), "TGxConfig.GetModuleInfo refused module name [" + name + "]"),
                  log.end());
    }
}

// post:: reads its argument as a whole signed 32-bit decimal with an optional sign and no blanks
// or fraction; empty text, letters, "1.5", " 1" and 2147483648, one past the int32 maximum, all
// post -1, and the request name ignores case.
TEST(GxController, PostSendsTheModulePostMessage) {
    const TModulesInstall install;
    const struct {
        std::u16string name;
        std::u16string args;
        intptr_t wParam;
    } rows[] = {
        {u"post::", u"1", 1},   {u"POST::", u"2", 2},         {u"post::", u"abc", -1}, {u"post::", u"", -1},
        {u"post::", u"-5", -5}, {u"post::", u"+7", 7},         {u"post::", u"1.5", -1}, {u"post::", u" 1", -1},
        {u"post::", u"2147483647", 2147483647}, {u"post::", u"2147483648", -1},
    };
    THost host(install);
    host.Start("Home");
    for (const auto& r : rows) {
        SCOPED_TRACE(fixture::Narrow(r.args));
        // Cleared so that each row must post exactly one message.
        host.Window.Posted.clear();
        host.Window.RequestView(r.name, r.args);
        ASSERT_EQ(host.Window.Posted.size(), 1u);
        EXPECT_EQ(host.Window.Posted[0], std::make_tuple(WM_MODULE_POST, r.wParam, intptr_t(0)));
    }
    EXPECT_EQ(WM_MODULE_POST, 0x7E8u);
}

// The main window's routing: a call whose name holds "::" is a request with the first
// argument's text, any other goes to the plug-in.
TEST(GxController, ModuleCallsHoldingTwoColonsAreRequests) {
    const TModulesInstall install;
    THost host(install);
    host.Start("Home");
    host.Call(u"goto::", {TVariantValue("A")});
    EXPECT_EQ(host.ShownModules(), "Home:_home A:_usual");
    host.Call(u"post::");  // no argument: an empty text
    ASSERT_EQ(host.Window.Posted.size(), 1u);
    // A call without arguments acts as an empty text, which post:: turns into -1.
    EXPECT_EQ(std::get<1>(host.Window.Posted[0]), -1);
    host.Call(u"EnterQuizpad", {TVariantValue("x")});
    // A name without "::" reaches the plug-in, and its call appears in the report after the attach
    // calls.
    EXPECT_EQ(host.Report(), "load,AttachModel,AttachControl,AttachCall,AttachInvoke,EnterQuizpad(256:x),report()");
}
