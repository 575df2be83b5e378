// The plug-in kit: a plug-in built from shared/model/uGxModelBase.h and
// shared/model/uGxPluginContract.h alone, with a plain compiler command and no help of the
// project's build, is bound by the host and exchanges every argument type with it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/host/tests/HostBundle.h"

using namespace hosttest;

namespace {

namespace fs = std::filesystem;

// Copies the two headers, and nothing else of the project, beside the plug-in's source.
fs::path MakeKit(const TTestInstall& install) {
    // The kit sits under the installation's root, so it is removed with it; include/shared/model
    // mirrors the project's layout so the plug-in's own include paths resolve under -I
    // kit/include.
    const fs::path kit = fs::path(install.Root()) / "kit";
    fs::create_directories(kit / "include/shared/model");
    // copy_file without overwrite options throws if the target exists, so MakeKit can run only
    // once per installation.
    for (const char* header : {"uGxModelBase.h", "uGxPluginContract.h"})
        fs::copy_file(fs::path(TALVIC_SOURCE_DIR) / "shared/model" / header, kit / "include/shared/model" / header);
    fs::copy_file(fs::path(TALVIC_SOURCE_DIR) / "app/host/tests/fixtures/KitPlugin.c", kit / "KitPlugin.c");
    return kit;
}

// Runs the command; the compiler's messages when it fails.
std::string Failure(const std::string& command, const fs::path& messages) {
    // The compiler's stderr goes to the messages file. A zero exit status gives "", so the
    // ASSERT_EQ below prints the command and its messages only when the build fails.
    if (std::system((command + " 2>'" + messages.string() + "'").c_str()) == 0) return "";
    std::ifstream in(messages);
    std::stringstream text;
    text << command << "\n" << in.rdbuf();
    return text.str();
}

}  // namespace

// The same KitPlugin.c source is built once as C and once as C++, and each build must behave alike
// towards the host.
TEST(PluginKit, APluginBuiltFromTheTwoHeadersAloneExchangesEveryArgumentType) {
    TTestInstall install;
    install.WriteConfig("Home", {{"Home", "swf"}, {"KitC", "swf"}, {"KitCxx", "swf"}});
    install.AddLibrary("Home", kRecorder);
    const fs::path kit = MakeKit(install);
    const struct {
        const char* name;
        std::u16string module;
        std::string compiler;  // and the options that choose the language
        bool logsThroughTheModel;
        bool staysMapped;  // a plain g++ makes ordinary C++ statics GNU unique symbols
    } rows[] = {
        {"C", u"KitC", std::string(TALVIC_C_COMPILER) + " -std=c11", false, false},
        {"C++", u"KitCxx", std::string(TALVIC_CXX_COMPILER) + " -std=c++20 -x c++", true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string module = fixture::Narrow(r.module);
        // The library goes to modules/<name>/<name>.so, the place the configuration's KitC and
        // KitCxx entries lead the host to.
        const fs::path library = fs::path(install.Root()) / "modules" / module / (module + ".so");
        fs::create_directories(library.parent_path());
        // -Werror turns any warning into a failed build, so the two headers must compile
        // warning-free in both languages.
        const std::string command = r.compiler + " -shared -fPIC -Wall -Wextra -Werror -I'" + (kit / "include").string() +
                                    "' '" + (kit / "KitPlugin.c").string() + "' -o '" + library.string() + "'";
        ASSERT_EQ(Failure(command, kit / "messages.txt"), "");

        THost host(install);
        host.Start("Home");
        host.Go(r.module);
        ASSERT_TRUE(host.View.IsBound());
        // Cleared so that only the player's replies to the three calls below remain to compare.
        host.Window.FakePlayer.Received.clear();
        host.Call(u"echo", {TVariantValue(7), TVariantValue(2.5), TVariantValue(true), TVariantValue(int64_t(1) << 40),
                            TVariantValue(4000000000u), TVariantValue("go"), TVariantValue(u"宽 wide"),
                            TVariantValue::Null()});
        host.Call(u"kinds");
        host.Call(u"log");
        // echo yields the first two lines: "call read=" gives each argument as the plug-in
        // received it, and "invoke echo" gives what it sent back. kinds yields the third line.
        EXPECT_EQ(host.Window.FakePlayer.Received,
                  (std::vector<std::string>{
                      "call read=3:7 5:2.5 11:-1 20:1099511627776 19:4000000000 256:go 8:宽 wide 1:",
                      "invoke echo(0:7,3:2.5,1:1,16:1099511627776,0:4000000000,11:go,15:宽 wide,5)",
                      "invoke kinds(0:-7,0:4294967295,1:1,3:2.5,4:short,5,7,11:narrow,15:wide 宽,16:1099511627776)",
                  }));
        // Only the C++ build logs through the model; the C build leaves Lines empty.
        EXPECT_EQ(host.Model.Lines, r.logsThroughTheModel ? std::vector<std::string>{"kit 1 4000000000 text wide 2.5 True"}
                                                          : std::vector<std::string>{});

        // Going back to Home binds Home's library, and the host tries to unload the kit library.
        host.Go(u"Home");
        EXPECT_EQ(IsMapped(library.string()), r.staysMapped);
        const std::string warning = "Module library [" + library.string() +
                                    "] stays mapped after it was freed: it can never be unloaded, so its next load "
                                    "does not start it afresh";
        // Matches(Contains(...)) yields a bool, so the row checks that the warning is absent for C
        // as well as present for C++.
        EXPECT_EQ(::testing::Matches(::testing::Contains(warning))(install.LogMessages()), r.staysMapped);
    }
}
