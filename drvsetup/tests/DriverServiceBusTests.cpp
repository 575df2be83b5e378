// The installer through the real systemd back end, on a D-Bus daemon of the test's own with a
// stand-in of the systemd manager (platform/servicemanager/testing/systemd_standin.py): the
// manager's methods, their arguments and the job signals, and its refusals. The unit file goes
// to a folder of the test.
#include "drvsetup/DriverService.h"
#include "platform/privatebus/PrivateBus.h"
#include "platform/servicemanager/SystemdUnit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using talvic::drvsetup::InstallDriverService;
using talvic::drvsetup::UninstallDriverService;
using talvic::services::SystemServices;

namespace {

// The library path handed to the installer. The driver path is this folder plus "portdrv.ko", so
// the unit must name "/opt/App/bin/portdrv.ko", as the UnitText check expects.
constexpr const char* kLibrary = "/opt/App/bin/drvsetup.so";
// The unit "WINIO.service" on the bus, with its dot escaped as "_2e" in the way systemd object
// paths escape it. Unit() reads the unit's properties here.
constexpr const char* kUnitPath = "/org/freedesktop/systemd1/unit/WINIO_2eservice";
constexpr const char* kUnitInterface = "org.freedesktop.systemd1.Unit";
// How a LoadUnit request for the driver's unit appears among the recorded calls. The expected call
// lists are built from it.
const std::string kLoad = "LoadUnit \"WINIO.service\"";

// Each test gets its own private bus with the systemd manager's script answering on it, plus a
// temporary unit folder. DBUS_SYSTEM_BUS_ADDRESS is pointed at that bus so the real back end
// reaches it, and TearDown restores the variable.
class DriverServiceOnABus : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty address means the bus daemon never came up. Output() carries its messages.
        ASSERT_FALSE(bus_.Address().empty()) << "no private bus: " << bus_.Output();
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/talvic-units-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // The JSON argument gives the manager's script the same unit folder that
        // SystemServices(folder_) receives. Both sides therefore see the same unit files.
        ASSERT_TRUE(bus_.StartStandIn(TALVIC_SOURCE_DIR "/platform/servicemanager/testing/systemd_standin.py",
                                      "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                      "{\"unit_folder\": \"" + folder_ + "\"}"))
            << "the systemd stand-in did not start: " << bus_.Output();
        // hadAddress_ separates an unset variable from an empty one. TearDown can then either
        // restore the old value or unset the variable.
        const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        if (saved) savedAddress_ = saved;
        hadAddress_ = saved != nullptr;
        // The last argument 1 overwrites any existing value, so the back end finds this test's bus
        // and not the machine's.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address().c_str(), 1);
    }
    void TearDown() override {
        if (hadAddress_)
            setenv("DBUS_SYSTEM_BUS_ADDRESS", savedAddress_.c_str(), 1);
        else
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        // This also removes any unit file that a test left behind.
        std::filesystem::remove_all(folder_);
    }

    // Each call builds a fresh service system over the test folder, as each exported call builds
    // its own.
    int Install() { return InstallDriverService(*SystemServices(folder_), kLibrary); }
    int Uninstall() { return UninstallDriverService(*SystemServices(folder_)); }
    std::string UnitFile() const { return folder_ + "/WINIO.service"; }
    std::string Unit(const char* property) { return bus_.Property(kUnitPath, kUnitInterface, property); }
    // The manager's methods called since the last look (property reads and signals left out).
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const std::string& call : bus_.Calls())
            if (!call.starts_with("Get") && !call.starts_with("emit ")) calls.push_back(call);
        // After clearing, each Calls() reports only what happened since the previous one.
        bus_.ClearCalls();
        return calls;
    }

    TPrivateBus bus_;
    std::string folder_;
    std::string savedAddress_;
    bool hadAddress_ = false;
};

using Lines = std::vector<std::string>;
enum class BusCall { Install, Uninstall };

TEST_F(DriverServiceOnABus, InstallWritesEnablesAndStartsTheUnitAndUninstallStopsAndRemovesIt) {
    ASSERT_EQ(Install(), 1) << bus_.Output();
    // This is the full order of a first install. The unit is looked up, enabled with runtime and
    // force off (the two False), and the manager is reloaded. Job signals are subscribed before
    // StartUnit, so the start job's outcome can be received.
    EXPECT_EQ(Calls(), (Lines{kLoad, kLoad, kLoad, "EnableUnitFiles [\"WINIO.service\"] False False", "Reload", kLoad,
                              kLoad, "Subscribe", "StartUnit \"WINIO.service\" \"replace\""}));
    std::stringstream text;
    text << std::ifstream(UnitFile()).rdbuf();
    // The written unit file must match, byte for byte, the text UnitText builds from the name, the
    // display name and the derived driver path.
    EXPECT_EQ(text.str(), *talvic::services::systemd::UnitText({"WINIO", "WINIO", "/opt/App/bin/portdrv.ko"}));
    EXPECT_EQ(Unit("LoadState"), "loaded");
    EXPECT_EQ(Unit("FragmentPath"), UnitFile());
    EXPECT_EQ(Unit("UnitFileState"), "enabled");
    EXPECT_EQ(Unit("ActiveState"), "active");

    // Installed already: only looked at.
    EXPECT_EQ(Install(), 1);
    // The existing unit is found on one lookup and 1 is returned, with no enable, reload or start.
    EXPECT_EQ(Calls(), Lines{kLoad});

    ASSERT_EQ(Uninstall(), 1);
    // The second stop finds the unit inactive and sends nothing.
    EXPECT_EQ(Calls(), (Lines{kLoad, kLoad, "Subscribe", "StopUnit \"WINIO.service\" \"replace\"", kLoad, kLoad,
                              "DisableUnitFiles [\"WINIO.service\"] False", "Reload"}));
    // Uninstalling takes back the unit file, so the manager no longer finds the unit.
    EXPECT_FALSE(std::filesystem::exists(UnitFile()));
    EXPECT_EQ(Unit("ActiveState"), "inactive");
    EXPECT_EQ(Unit("UnitFileState"), "disabled");
    EXPECT_EQ(Unit("LoadState"), "not-found");

    // Nothing left to remove.
    EXPECT_EQ(Uninstall(), 1);
    // A missing unit counts as success after a single lookup.
    EXPECT_EQ(Calls(), Lines{kLoad});
}

// Each row arms one refusal or one failed job in the manager's script, then runs an install or an
// uninstall. Any refusal makes an install return 0. Uninstall returns 1 even when stop or disable
// is refused, because Stop and Remove report only that the request was sent. A refused LoadUnit
// reads as no service at all.
TEST_F(DriverServiceOnABus, RefusalsAndFailedJobsOfTheManager) {
    const std::string accessDenied = "org.freedesktop.DBus.Error.AccessDenied";
    const struct {
        const char* name;
        bool installedFirst;
        std::vector<std::string> mock;  // method of the mock interface, then its arguments
        BusCall call;
        int result;
        bool unitFileAfter;
        // An empty text skips the ActiveState check (see the test inside the loop).
        const char* activeAfter;
    } rows[] = {
        {"a start job that fails", false, {"FinishJobs", "StartUnit", "failed"}, BusCall::Install, 0,
         true, "failed"},
        {"a start refused: no such unit", false, {"Refuse", "StartUnit", "org.freedesktop.systemd1.NoSuchUnit"},
         BusCall::Install, 0, true, "inactive"},
        {"job signals refused", false, {"Refuse", "Subscribe", accessDenied}, BusCall::Install, 0, true,
         "inactive"},
        {"enabling refused: the unit file is taken back", false, {"Refuse", "EnableUnitFiles", accessDenied},
         BusCall::Install, 0, false, ""},
        {"reloading refused: the unit is not found after enabling and is taken back", false,
         {"Refuse", "Reload", accessDenied}, BusCall::Install, 0, false, ""},
        {"the unit cannot be loaded: nothing to remove", true, {"Refuse", "LoadUnit", accessDenied},
         BusCall::Uninstall, 1, true, "active"},
        {"a stop job that fails: still removed", true, {"FinishJobs", "StopUnit", "failed"},
         BusCall::Uninstall, 1, false, "active"},
        {"a stop refused: still removed", true, {"Refuse", "StopUnit", accessDenied}, BusCall::Uninstall,
         1, false, "active"},
        {"disabling refused: the answer is not looked at", true, {"Refuse", "DisableUnitFiles", accessDenied},
         BusCall::Uninstall, 1, true, "inactive"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset drops the previous row's refusal. Removing the unit file lets install rows start
        // from nothing.
        ASSERT_TRUE(bus_.CallMock("Reset"));
        std::filesystem::remove(UnitFile());
        if (row.installedFirst) {
            // Installing happens before the refusal is armed, so this setup install itself
            // succeeds.
            ASSERT_EQ(Install(), 1);
        }
        // The first element names the mock's method; the rest become its arguments.
        ASSERT_TRUE(bus_.CallMock(row.mock[0], {row.mock.begin() + 1, row.mock.end()}));
        // Called only to discard the setup's recorded calls; this test checks states, not calls.
        Calls();
        EXPECT_EQ(row.call == BusCall::Install ? Install() : Uninstall(), row.result);
        EXPECT_EQ(std::filesystem::exists(UnitFile()), row.unitFileAfter);
        if (*row.activeAfter) {
            EXPECT_EQ(Unit("ActiveState"), row.activeAfter);
        }
    }
}

}  // namespace
