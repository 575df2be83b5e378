/*
 * Implements the fake's manager and services over the public fields of TFakeServiceSystem. Every
 * handle keeps a reference to that object, reads and changes its Services map, appends to
 * Requests, and counts itself in OpenHandles while it lives. Handles must therefore not outlive
 * the system object. Refusal flags and open budgets are read at each call, so a test may change
 * them between calls.
 */
#include "platform/servicemanager/testing/FakeServiceSystem.h"

namespace talvic::services::testing {

namespace {

// Consumes one allowed open; false when none is left.
bool TakeOpen(int& left) {
    // Zero refuses; a negative count is never decreased and so never runs out. A count of 2 allows
    // two opens, then refuses.
    if (left == 0) return false;
    if (left > 0) --left;
    return true;
}

class Handle {
public:
    explicit Handle(TFakeServiceSystem& system) : system_(system) { ++system_.OpenHandles; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { --system_.OpenHandles; }

protected:
    TFakeServiceSystem& system_;
};

// Privately a Handle, so each open service counts in OpenHandles until it is destroyed.
class FakeService final : public TService, Handle {
public:
    FakeService(TFakeServiceSystem& system, std::string name) : Handle(system), name_(std::move(name)) {}

    TServiceError Start() override {
        system_.Requests.push_back("start " + name_);
        // Looked up on every call, since another handle may have deleted the service meanwhile.
        auto* service = Find();
        if (!service) return TServiceError::Failed;
        // A set StartAnswer wins even for a running service, and leaves Running unchanged.
        if (system_.StartAnswer) return *system_.StartAnswer;
        if (service->Running) return TServiceError::AlreadyRunning;
        service->Running = true;
        return TServiceError::None;
    }

    TServiceError Stop() override {
        system_.Requests.push_back("stop " + name_);
        auto* service = Find();
        if (!service || system_.RefuseStop) return TServiceError::Failed;
        if (!service->Running) return TServiceError::NotRunning;
        service->Running = false;
        return TServiceError::None;
    }

    TServiceError Delete() override {
        system_.Requests.push_back("delete " + name_);
        if (!Find() || system_.RefuseDelete) return TServiceError::Failed;
        system_.Services.erase(name_);
        return TServiceError::None;
    }

private:
    TFakeServiceSystem::Service* Find() {
        const auto it = system_.Services.find(name_);
        return it == system_.Services.end() ? nullptr : &it->second;
    }

    std::string name_;
};

class FakeManager final : public TServiceManager, Handle {
public:
    using Handle::Handle;

    std::unique_ptr<TService> Open(std::string_view name) override {
        // Opening records no request and uses ServiceOpensLeft; Create does not use that budget.
        if (!system_.Services.contains(name) || !TakeOpen(system_.ServiceOpensLeft)) return nullptr;
        return std::make_unique<FakeService>(system_, std::string(name));
    }

    std::unique_ptr<TService> Create(const TServiceConfig& config) override {
        system_.Requests.push_back("create " + config.Name + " " + config.DriverFile);
        if (system_.RefuseCreate || system_.Services.contains(config.Name)) return nullptr;
        // A new service starts out not running.
        system_.Services[config.Name] = {config, false};
        return std::make_unique<FakeService>(system_, config.Name);
    }
};

}  // namespace

std::unique_ptr<TServiceManager> TFakeServiceSystem::OpenManager() {
    if (!TakeOpen(ManagerOpensLeft)) return nullptr;
    return std::make_unique<FakeManager>(*this);
}

}  // namespace talvic::services::testing
