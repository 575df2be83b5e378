// drvsetup: registers the kernel driver "portdrv.ko" beside this library as the service
// "WINIO" and removes it again. Exports only the two calls below; both return 1 or 0.
#include "drvsetup/DriverService.h"
#include "platform/process/Process.h"

#include <cstdint>

#define DRVSETUP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// This library's own file (the program's when the code is linked into a program).
std::string LibraryPath() { return talvic::process::ModulePath(talvic::process::CurrentModule()); }

}  // namespace

DRVSETUP_EXPORT int32_t install_drvsetup() {
    try {
        const auto services = talvic::services::SystemServices();
        return talvic::drvsetup::InstallDriverService(*services, LibraryPath());
    } catch (...) {
        return 0;
    }
}

DRVSETUP_EXPORT int32_t uninstall_drvsetup() {
    try {
        const auto services = talvic::services::SystemServices();
        return talvic::drvsetup::UninstallDriverService(*services);
    } catch (...) {
        return 0;
    }
}
