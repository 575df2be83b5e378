#pragma once
// The system's service manager: registered services that the system starts at boot or on
// request. Only the operations an installer of a kernel driver needs: open the manager, open
// or create a service, start, stop, delete, close. Closing is destroying the object; a
// service stays usable after its manager is closed.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace talvic::services {

// The answer to a request on a service.
enum class TServiceError : std::uint32_t {
    None = 0,
    Failed = 1,             // refused for any other reason
    AlreadyRunning = 1056,  // start of a service that is running (or starting) already
    NotRunning = 1062,      // stop of a service that is not running
};

// A new service that loads a kernel driver, started by the system at boot; a failure to
// start is logged by the system and does not stop the boot.
struct TServiceConfig {
    std::string Name;         // the service's name
    std::string DisplayName;  // what the system shows for it
    std::string DriverFile;   // full path of the driver file
};

// An open service.
class TService {
public:
    virtual ~TService() = default;
    // Asks the system to start the service and waits for the answer.
    virtual TServiceError Start() = 0;
    // Asks the running service to stop.
    virtual TServiceError Stop() = 0;
    // Unregisters the service; a running one keeps running until it is stopped.
    virtual TServiceError Delete() = 0;
};

// An open service manager, with the right to change services.
class TServiceManager {
public:
    virtual ~TServiceManager() = default;
    // The registered service `name`; nullptr when there is none.
    virtual std::unique_ptr<TService> Open(std::string_view name) = 0;
    // Registers a new service; nullptr when it exists already or cannot be registered.
    virtual std::unique_ptr<TService> Create(const TServiceConfig& config) = 0;
};

// A way to the service manager (one per back end).
class TServiceSystem {
public:
    virtual ~TServiceSystem() = default;
    // nullptr when the manager cannot be reached or the caller may not change services.
    virtual std::unique_ptr<TServiceManager> OpenManager() = 0;
};

// The machine's own service manager (systemd, over the system D-Bus).
std::unique_ptr<TServiceSystem> SystemServices();
// The same with the services' files in `unitFolder` instead of the administrator's unit folder
// (tests, against a stand-in of the manager on a bus of their own).
std::unique_ptr<TServiceSystem> SystemServices(const std::string& unitFolder);

}  // namespace talvic::services
