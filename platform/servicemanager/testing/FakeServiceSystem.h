#pragma once
// An in-memory service manager for tests: the test chooses how it answers, and reads back the
// services it holds, the changes it was asked for and the handles still open.
#include "platform/servicemanager/ServiceManager.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvic::services::testing {

class TFakeServiceSystem final : public TServiceSystem {
public:
    struct Service {
        TServiceConfig Config;
        bool Running = false;
    };

    // Successful opens left before opening refuses; negative: no limit.
    int ManagerOpensLeft = -1;
    int ServiceOpensLeft = -1;
    bool RefuseCreate = false;
    // Start's answer when set; otherwise AlreadyRunning for a running service, else it runs.
    std::optional<TServiceError> StartAnswer;
    bool RefuseStop = false;
    bool RefuseDelete = false;

    std::map<std::string, Service, std::less<>> Services;
    // Every change asked for, in order: "create <name> <driver file>", "start <name>",
    // "stop <name>", "delete <name>" (also when refused).
    std::vector<std::string> Requests;
    // Managers and services opened and not yet closed.
    int OpenHandles = 0;

    std::unique_ptr<TServiceManager> OpenManager() override;
};

}  // namespace talvic::services::testing
