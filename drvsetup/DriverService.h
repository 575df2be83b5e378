#pragma once
// Registers the kernel driver that lies beside this library as the system service "WINIO",
// starts it, and stops and removes it again. Nothing is logged; the result is the only report.
#include "platform/servicemanager/ServiceManager.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace talvic::drvsetup {

inline constexpr std::string_view DriverFileName = "portdrv.ko";
inline constexpr std::string_view DriverServiceName = "WINIO";

// The driver's service as one exported call sees it; built afresh for every call. Each
// operation opens the manager and the service itself and closes them before it returns.
struct DriverService {
    // Longest driver path the record holds.
    static constexpr std::size_t MaxDriverPath = 259;

    std::string DriverPath;   // full path of the driver file; empty for removal
    std::string ServiceName;  // always DriverServiceName
    services::TServiceSystem& Services;

    // True when started, or when the service was running already.
    bool Start() const;
    // True once the stop was sent, whatever the answer (a stopped service counts as stopped).
    bool Stop() const;
    // True when the service exists already or was created (not started).
    bool Install() const;
    // Stops, then deletes; true once the delete was sent, whatever the answer.
    bool Remove() const;
};

// The exports over a given service manager. `libraryPath` is the full path of this library's
// file, or of the program when the code is not in a library. 1 on success, 0 on failure.
int InstallDriverService(services::TServiceSystem& services, std::string_view libraryPath);
int UninstallDriverService(services::TServiceSystem& services);

}  // namespace talvic::drvsetup
