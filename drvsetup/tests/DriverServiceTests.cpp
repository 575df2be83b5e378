/*
 * Tests InstallDriverService and UninstallDriverService against TFakeServiceSystem. That system
 * records each request as a line, can refuse create, stop or delete, sets the start answer, and
 * limits how often the manager or a service opens. A table runs each row on a fresh system and
 * compares the result, the requests, whether WINIO exists and runs, and that no handle stays open.
 * Further tests check the created service's config and that a second install changes nothing. A
 * last test loads the built library and calls its two exports with no reachable service manager.
 */
#include "drvsetup/DriverService.h"
#include "platform/servicemanager/testing/FakeServiceSystem.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using talvic::drvsetup::InstallDriverService;
using talvic::drvsetup::UninstallDriverService;
using talvic::services::TServiceError;
using talvic::services::testing::TFakeServiceSystem;

namespace {

// The driver path is derived from this path as its folder plus "portdrv.ko", which gives Driver.
constexpr const char* Library = "/opt/App/bin/drvsetup.so";
constexpr const char* Driver = "/opt/App/bin/portdrv.ko";

void AddService(TFakeServiceSystem& system, bool running) {
    // The driver path deliberately differs from Driver. With it, install_existing_left_stopped
    // expects no requests at all: the service is neither created again nor started.
    system.Services["WINIO"] = {{"WINIO", "WINIO", "/elsewhere/portdrv.ko"}, running};
}

enum class Call { Install, Uninstall };

struct Row {
    const char* name;
    Call call;
    std::function<void(TFakeServiceSystem&)> setup;
    int result;
    std::vector<std::string> requests;
    // Running is compared only when the service exists afterwards.
    bool exists;   // the service afterwards
    bool running;
    // Only the path rows override this default.
    std::string libraryPath = Library;
};

TEST(DriverService, ExportsFollowTheFailureTable) {
    // Folder "/" + 249 + "/" is 251 characters; adding "portdrv.ko" (10) gives 261, above
    // MaxDriverPath 259. With 247 the total is 249 + 10 = 259, which is accepted. The longest row
    // removes the 11 characters of "drvsetup.so" to rebuild the expected folder.
    const std::string tooLong = "/" + std::string(249, 'f') + "/drvsetup.so";  // folder + name: 261
    const std::string longest = "/" + std::string(247, 'f') + "/drvsetup.so";  // exactly 259
    // The opens-left rows count each opening. Install opens the manager for its existence check,
    // for Install and for Start, so 2 leaves Start without one. Uninstall opens for its check,
    // Stop, Remove's own Stop and the delete. So 1 fails the first Stop with no requests, and 3
    // sends two stops but no delete.
    const Row rows[] = {
        {"install_creates_and_starts", Call::Install, [](auto&) {}, 1,
         {"create WINIO /opt/App/bin/portdrv.ko", "start WINIO"}, true, true},
        {"install_manager_unavailable", Call::Install, [](auto& s) { s.ManagerOpensLeft = 0; }, 0, {}, false, false},
        {"install_existing_left_stopped", Call::Install, [](auto& s) { AddService(s, false); }, 1, {}, true, false},
        {"install_creation_refused", Call::Install, [](auto& s) { s.RefuseCreate = true; }, 0,
         {"create WINIO /opt/App/bin/portdrv.ko"}, false, false},
        {"install_start_refused", Call::Install, [](auto& s) { s.StartAnswer = TServiceError::Failed; }, 0,
         {"create WINIO /opt/App/bin/portdrv.ko", "start WINIO"}, true, false},
        {"install_start_already_running", Call::Install,
         [](auto& s) { s.StartAnswer = TServiceError::AlreadyRunning; }, 1,
         {"create WINIO /opt/App/bin/portdrv.ko", "start WINIO"}, true, false},
        {"install_manager_not_reopened_for_start", Call::Install, [](auto& s) { s.ManagerOpensLeft = 2; }, 0,
         {"create WINIO /opt/App/bin/portdrv.ko"}, true, false},
        {"install_path_without_slash", Call::Install, [](auto&) {}, 0, {}, false, false, "drvsetup.so"},
        {"install_driver_path_too_long", Call::Install, [](auto&) {}, 0, {}, false, false, tooLong},
        {"install_longest_driver_path", Call::Install, [](auto&) {}, 1,
         {"create WINIO " + longest.substr(0, longest.size() - 11) + "portdrv.ko", "start WINIO"}, true, true,
         longest},
        {"uninstall_running", Call::Uninstall, [](auto& s) { AddService(s, true); }, 1,
         {"stop WINIO", "stop WINIO", "delete WINIO"}, false, false},
        {"uninstall_stopped_still_deletes", Call::Uninstall, [](auto& s) { AddService(s, false); }, 1,
         {"stop WINIO", "stop WINIO", "delete WINIO"}, false, false},
        {"uninstall_missing", Call::Uninstall, [](auto&) {}, 1, {}, false, false},
        {"uninstall_manager_unavailable", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.ManagerOpensLeft = 0; }, 1, {}, true, true},
        {"uninstall_stop_and_delete_refused", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.RefuseStop = s.RefuseDelete = true; }, 1,
         {"stop WINIO", "stop WINIO", "delete WINIO"}, true, true},
        {"uninstall_manager_not_reopened_for_stop", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.ManagerOpensLeft = 1; }, 0, {}, true, true},
        {"uninstall_service_not_reopened_for_stop", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.ServiceOpensLeft = 1; }, 0, {}, true, true},
        {"uninstall_manager_not_reopened_for_remove", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.ManagerOpensLeft = 3; }, 0, {"stop WINIO", "stop WINIO"}, true, false},
        {"uninstall_service_not_reopened_for_remove", Call::Uninstall,
         [](auto& s) { AddService(s, true); s.ServiceOpensLeft = 3; }, 0, {"stop WINIO", "stop WINIO"}, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeServiceSystem system;
        row.setup(system);
        // A fresh system per row keeps the earlier rows' services and counters out.
        const int result = row.call == Call::Install ? InstallDriverService(system, row.libraryPath)
                                                     : UninstallDriverService(system);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(system.Requests, row.requests);
        EXPECT_EQ(system.Services.contains("WINIO"), row.exists);
        if (row.exists) {
            EXPECT_EQ(system.Services["WINIO"].Running, row.running);
        }
        // Every opened manager and service must be closed again, on failing paths too.
        EXPECT_EQ(system.OpenHandles, 0);
    }
}

TEST(DriverService, CreatesAKernelDriverServiceNamedWinio) {
    TFakeServiceSystem system;
    ASSERT_EQ(InstallDriverService(system, Library), 1);
    // The service is named and displayed as WINIO and points at the driver beside the library.
    const auto& config = system.Services.at("WINIO").Config;
    EXPECT_EQ(config.Name, "WINIO");
    EXPECT_EQ(config.DisplayName, "WINIO");
    EXPECT_EQ(config.DriverFile, Driver);
}

TEST(DriverService, SecondInstallChangesNothingAlsoAfterAStop) {
    TFakeServiceSystem system;
    ASSERT_EQ(InstallDriverService(system, Library), 1);
    // Stopping it shows whether a second install would start an existing service; it must not.
    system.Services["WINIO"].Running = false;
    const auto requests = system.Requests;
    // A different library folder would derive a different driver path. The unchanged DriverFile
    // shows the service was not created again.
    EXPECT_EQ(InstallDriverService(system, "/other/folder/drvsetup.so"), 1);
    EXPECT_EQ(system.Requests, requests);
    EXPECT_FALSE(system.Services["WINIO"].Running);
    EXPECT_EQ(system.Services["WINIO"].Config.DriverFile, Driver);
}

// The built library with the system's own service manager out of reach: the manager cannot
// be opened, so installing fails and uninstalling has nothing to do. Nothing on this machine
// is changed.
TEST(DrvsetupLibrary, WithoutAServiceManagerInstallFailsAndUninstallSucceeds) {
    // RTLD_LOCAL keeps the library's symbols out of the global lookup used by later loads.
    void* library = dlopen(TALVIC_BINARY_DIR "/bin/drvsetup.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto install = reinterpret_cast<int32_t (*)()>(dlsym(library, "install_drvsetup"));
    const auto uninstall = reinterpret_cast<int32_t (*)()>(dlsym(library, "uninstall_drvsetup"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(uninstall, nullptr);
    // Only the two extern "C" entry points are visible; the C++ function must not be exported.
    EXPECT_EQ(dlsym(library, "InstallDriverService"), nullptr);

    const char* saved = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string previous = saved ? saved : "";
    // An address with no socket behind it leaves the system manager unreachable. Install then gets
    // no manager (0), and uninstall finds nothing to remove (1).
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/talvic-no-bus", 1);
    EXPECT_EQ(install(), 0);
    EXPECT_EQ(uninstall(), 1);
    // The caller's bus address is restored, or unset if there was none.
    if (saved) {
        setenv("DBUS_SYSTEM_BUS_ADDRESS", previous.c_str(), 1);
    } else {
        unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // A machine without a running systemd (a CI container) answers the same on its own bus.
    if (access("/run/systemd/system", F_OK) != 0) {
        EXPECT_EQ(install(), 0);
        EXPECT_EQ(uninstall(), 1);
    }
    // Unloaded only at the end, after both rounds of calls.
    dlclose(library);
}

}  // namespace
