// The service manager on systemd, spoken to over the system D-Bus. A service is a unit file
// that this back end writes into the administrator's unit folder (see SystemdUnit.h).
#include "platform/servicemanager/ServiceManager.h"
#include "platform/servicemanager/SystemdUnit.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

namespace talvic::services {

namespace {

// The well-known bus name, object path and interfaces under which systemd's manager and its units
// answer.
constexpr const char* Destination = "org.freedesktop.systemd1";
constexpr const char* ManagerPath = "/org/freedesktop/systemd1";
constexpr const char* ManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* UnitInterface = "org.freedesktop.systemd1.Unit";
// A driver service's job only loads or removes a module; a job still pending after this long
// counts as failed.
constexpr auto JobWait = std::chrono::minutes(2);

// Owns the error that one bus call may fill in; the destructor frees it, and copying is deleted so
// the same error is never freed twice.
class BusError {
public:
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&error_); }
    sd_bus_error* get() { return &error_; }

private:
    sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

// One connection to the system bus, shared by a manager and the services opened through it.
class Connection {
public:
    // Takes over the caller's reference to the bus; the destructor flushes queued outgoing
    // messages before closing and dropping it.
    explicit Connection(sd_bus* bus) : bus_(bus) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { sd_bus_flush_close_unref(bus_); }

    sd_bus* bus() const { return bus_; }

    // Calls a manager method whose only answer that matters is success.
    template <typename... Args>
    bool CallManager(const char* method, const char* types, Args... args) {
        // The error details are dropped; only the sign of the call's result decides.
        BusError error;
        return sd_bus_call_method(bus_, Destination, ManagerPath, ManagerInterface, method, error.get(),
                                  nullptr, types, args...) >= 0;
    }

    // Calls a manager method that answers with one object path.
    template <typename... Args>
    std::optional<std::string> CallManagerForPath(const char* method, const char* types, Args... args) {
        BusError error;
        sd_bus_message* raw = nullptr;
        if (sd_bus_call_method(bus_, Destination, ManagerPath, ManagerInterface, method, error.get(), &raw,
                               types, args...) < 0) {
            return std::nullopt;
        }
        // The path string points into the reply message, so it is copied into a std::string while
        // the reply is still held.
        const Message reply(raw);
        const char* path = nullptr;
        if (sd_bus_message_read(reply.get(), "o", &path) < 0) return std::nullopt;
        return std::string(path);
    }

    std::optional<std::string> TextProperty(const char* path, const char* interface, const char* name) {
        BusError error;
        char* value = nullptr;
        if (sd_bus_get_property_string(bus_, Destination, path, interface, name, error.get(), &value) < 0) {
            return std::nullopt;
        }
        // The library hands back a malloc'd string; it is copied, then freed here.
        std::string text(value);
        std::free(value);
        return text;
    }

    // Job signals are sent only to subscribed clients.
    bool Subscribe() {
        // The subscription lasts as long as the connection, so later start or stop jobs on it skip
        // the call; a failed attempt is tried again next time.
        if (!subscribed_) subscribed_ = CallManager("Subscribe", "");
        return subscribed_;
    }

    bool Reload() { return CallManager("Reload", ""); }

private:
    sd_bus* bus_;
    bool subscribed_ = false;
};

using Jobs = std::vector<std::pair<std::string, std::string>>;  // finished job path, result

// JobRemoved carries the job id, job path, unit name and result; only the path and result are
// kept, appended to the Jobs vector passed as userdata. A signal that fails to parse is ignored,
// and returning 0 leaves it to any other handlers.
int OnJobRemoved(sd_bus_message* message, void* userdata, sd_bus_error*) {
    uint32_t id = 0;
    const char* job = nullptr;
    const char* unit = nullptr;
    const char* result = nullptr;
    if (sd_bus_message_read(message, "uoss", &id, &job, &unit, &result) >= 0) {
        static_cast<Jobs*>(userdata)->emplace_back(job, result);
    }
    return 0;
}

class SystemdService final : public TService {
public:
    SystemdService(std::shared_ptr<Connection> connection, std::string unit, std::string path, std::string folder)
        : connection_(std::move(connection)), unit_(std::move(unit)), path_(std::move(path)), folder_(std::move(folder)) {}

    // The current state decides first: a unit that is active, activating or reloading answers
    // AlreadyRunning without any job being queued, and an unreadable state answers Failed.
    TServiceError Start() override {
        const auto state = ActiveState();
        if (!state) return TServiceError::Failed;
        if (*state == "active" || *state == "activating" || *state == "reloading") {
            return TServiceError::AlreadyRunning;
        }
        return RunJob("StartUnit");
    }

    TServiceError Stop() override {
        const auto state = ActiveState();
        if (!state) return TServiceError::Failed;
        // Only inactive and failed count as not running; any other state, such as deactivating,
        // still queues a StopUnit job.
        if (*state == "inactive" || *state == "failed") return TServiceError::NotRunning;
        return RunJob("StopUnit");
    }

    TServiceError Delete() override {
        // Only a unit that lives in the administrator's folder is ours to remove; units that
        // come with packages are left alone.
        const std::string file = folder_ + "/" + unit_;
        // Comparing the optional with the string is false when the property cannot be read, so an
        // unreadable FragmentPath also refuses the delete.
        if (connection_->TextProperty(path_.c_str(), UnitInterface, "FragmentPath") != file) {
            return TServiceError::Failed;
        }
        // Arguments: an array of one unit name, then runtime=false. The install links are removed
        // before the file itself.
        if (!connection_->CallManager("DisableUnitFiles", "asb", 1, unit_.c_str(), 0)) return TServiceError::Failed;
        if (unlink(file.c_str()) != 0) return TServiceError::Failed;
        // The reload makes the manager forget the removed file; the call still fails if the reload
        // is refused, even though the file is already gone.
        return connection_->Reload() ? TServiceError::None : TServiceError::Failed;
    }

private:
    std::optional<std::string> ActiveState() {
        return connection_->TextProperty(path_.c_str(), UnitInterface, "ActiveState");
    }

    // Queues a start or stop job for the unit and waits until the manager reports it done.
    TServiceError RunJob(const char* method) {
        // The signal match and the subscription are set up before the job is queued, so a
        // JobRemoved that arrives right after the call is already being collected.
        sd_bus* bus = connection_->bus();
        Jobs finished;
        sd_bus_slot* raw = nullptr;
        if (sd_bus_match_signal(bus, &raw, Destination, ManagerPath, ManagerInterface, "JobRemoved",
                                OnJobRemoved, &finished) < 0) {
            return TServiceError::Failed;
        }
        const Slot match(raw);
        if (!connection_->Subscribe()) return TServiceError::Failed;
        // "replace" lets this job supersede a conflicting queued job for the unit; the answer is
        // the new job's object path.
        const auto job = connection_->CallManagerForPath(method, "ss", unit_.c_str(), "replace");
        if (!job) return TServiceError::Failed;

        const auto deadline = std::chrono::steady_clock::now() + JobWait;
        for (;;) {
            // finished may also hold jobs of other units or earlier requests; only the entry whose
            // path equals this job's counts, and any result other than "done" is a failure.
            for (const auto& [path, result] : finished) {
                if (path == *job) return result == "done" ? TServiceError::None : TServiceError::Failed;
            }
            // A positive result means a message was handled and more may be queued, so the list is
            // checked again before any waiting.
            const int processed = sd_bus_process(bus, nullptr);
            if (processed < 0) return TServiceError::Failed;
            if (processed > 0) continue;
            // The wait is bounded by the time left; for example, 90 s left gives a wait of
            // 90000000 µs. Once the deadline passes, the call answers Failed and does not wait for
            // the job further.
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) return TServiceError::Failed;
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
            if (sd_bus_wait(bus, static_cast<uint64_t>(wait)) < 0) return TServiceError::Failed;
        }
    }

    std::shared_ptr<Connection> connection_;
    std::string unit_;
    std::string path_;
    std::string folder_;
};

// Creates the file only if it does not exist yet, because of O_EXCL, so an existing unit is never
// overwritten. A failed or short write removes the half-written file.
bool WriteNewFile(const std::string& file, const std::string& text) {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        // An error or a zero-byte write ends the loop; the short count then makes ok false.
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    const bool ok = close(fd) == 0 && written == text.size();
    if (!ok) unlink(file.c_str());
    return ok;
}

class SystemdManager final : public TServiceManager {
public:
    SystemdManager(std::shared_ptr<Connection> connection, std::string folder)
        : connection_(std::move(connection)), folder_(std::move(folder)) {}

    // The name is mapped to "<name>.service" first, and characters a unit name cannot hold answer
    // nullptr. LoadUnit yields an object path, and a unit without a file then shows LoadState
    // "not-found", which is treated as no service.
    std::unique_ptr<TService> Open(std::string_view name) override {
        const auto unit = systemd::UnitName(name);
        if (!unit) return nullptr;
        const auto path = connection_->CallManagerForPath("LoadUnit", "s", unit->c_str());
        if (!path) return nullptr;
        const auto load = connection_->TextProperty(path->c_str(), UnitInterface, "LoadState");
        if (!load || *load == "not-found") return nullptr;
        return std::make_unique<SystemdService>(connection_, *unit, *path, folder_);
    }

    std::unique_ptr<TService> Create(const TServiceConfig& config) override {
        const auto text = systemd::UnitText(config);
        // An existing service of that name makes creation refuse; the service opened for this
        // check is discarded at once. UnitText succeeds only when UnitName does, so the next
        // dereference always has a value.
        if (!text || Open(config.Name)) return nullptr;
        const std::string unit = *systemd::UnitName(config.Name);
        const std::string file = folder_ + "/" + unit;
        if (!WriteNewFile(file, *text)) return nullptr;
        // Arguments: one unit name, runtime=false, force=false. On failure the new file is removed
        // again and the manager reloaded, so no half-registered unit stays.
        if (!connection_->CallManager("EnableUnitFiles", "asbb", 1, unit.c_str(), 0, 0)) {
            unlink(file.c_str());
            connection_->Reload();
            return nullptr;
        }
        // The reload lets the manager see the new file before Open loads the unit through
        // LoadUnit.
        connection_->Reload();
        return Open(config.Name);
    }

private:
    std::shared_ptr<Connection> connection_;
    std::string folder_;
};

class SystemdServices final : public TServiceSystem {
public:
    explicit SystemdServices(std::string folder) : folder_(std::move(folder)) {}

    // Each manager gets its own bus connection, shared from then on with every service it opens.
    std::unique_ptr<TServiceManager> OpenManager() override {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return nullptr;
        auto connection = std::make_shared<Connection>(bus);
        // A bus without systemd on it is no service manager.
        if (!connection->TextProperty(ManagerPath, ManagerInterface, "Version")) return nullptr;
        // Changing services means writing unit files.
        if (faccessat(AT_FDCWD, folder_.c_str(), W_OK, AT_EACCESS) != 0) return nullptr;
        return std::make_unique<SystemdManager>(std::move(connection), folder_);
    }

private:
    std::string folder_;
};

}  // namespace

// Uses the administrator's unit folder from SystemdUnit.h.
std::unique_ptr<TServiceSystem> SystemServices() { return SystemServices(std::string(systemd::UnitFolder)); }

std::unique_ptr<TServiceSystem> SystemServices(const std::string& unitFolder) {
    return std::make_unique<SystemdServices>(unitFolder);
}

}  // namespace talvic::services
