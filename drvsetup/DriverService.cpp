#include "drvsetup/DriverService.h"

namespace talvic::drvsetup {

using services::TServiceError;

namespace {

// The manager and the service opened together; the service is closed first.
struct OpenService {
    std::unique_ptr<services::TServiceManager> Manager;
    std::unique_ptr<services::TService> Service;

    OpenService(services::TServiceSystem& services, std::string_view name) : Manager(services.OpenManager()) {
        if (Manager) Service = Manager->Open(name);
    }
};

}  // namespace

bool DriverService::Start() const {
    const OpenService open(Services, ServiceName);
    if (!open.Service) return false;
    const TServiceError answer = open.Service->Start();
    return answer == TServiceError::None || answer == TServiceError::AlreadyRunning;
}

bool DriverService::Stop() const {
    const OpenService open(Services, ServiceName);
    if (!open.Service) return false;
    open.Service->Stop();
    return true;
}

bool DriverService::Install() const {
    const auto manager = Services.OpenManager();
    if (!manager) return false;
    if (manager->Open(ServiceName)) return true;
    return manager->Create({ServiceName, ServiceName, DriverPath}) != nullptr;
}

bool DriverService::Remove() const {
    Stop();
    const OpenService open(Services, ServiceName);
    if (!open.Service) return false;
    open.Service->Delete();
    return true;
}

int InstallDriverService(services::TServiceSystem& services, std::string_view libraryPath) {
    const std::size_t slash = libraryPath.rfind('/');
    if (slash == std::string_view::npos) return 0;
    const DriverService driver{std::string(libraryPath.substr(0, slash + 1)) + std::string(DriverFileName),
                               std::string(DriverServiceName), services};
    if (driver.DriverPath.size() > DriverService::MaxDriverPath) return 0;

    // An existing service is left as it is: neither compared nor started.
    if (OpenService(services, driver.ServiceName).Service) return 1;
    return driver.Install() && driver.Start() ? 1 : 0;
}

int UninstallDriverService(services::TServiceSystem& services) {
    const DriverService driver{std::string(), std::string(DriverServiceName), services};
    // Without a manager or a service there is nothing to remove.
    if (!OpenService(services, driver.ServiceName).Service) return 1;
    // The stop is sent twice: here and again as the removal begins.
    return driver.Stop() && driver.Remove() ? 1 : 0;
}

}  // namespace talvic::drvsetup
