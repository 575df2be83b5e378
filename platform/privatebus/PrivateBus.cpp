/*
 * Runs a private dbus-daemon from a config written into a mkdtemp folder and, on request, a
 * python3 dbusmock process on that bus, then queries it with sd-bus. Children start through fork
 * and execve with their output appended to one file, and the destructor stops them with SIGTERM.
 * Each probe, call and property read opens its own short-lived client connection. StartStandIn
 * needs a reachable daemon, and CallMock and Property need the bus name it records.
 */
#include "platform/privatebus/PrivateBus.h"

#include <systemd/sd-bus.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Python from the system: the stand-ins need its python3-dbusmock package.
constexpr const char* kPython = "/usr/bin/python3";

// Starts `argv` with the environment plus `extra`, its output appended to `output`. Everything
// the child runs before exec is prepared here: the test process may have threads.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra, const std::string& output) {
    std::vector<std::string> env(extra);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t pid = fork();
    // Between fork and execve only prctl, dup2, execve and _exit run, and none of them allocates,
    // so a lock that another thread held at fork time cannot stall the child.
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the test
        if (out >= 0) {
            // dup2 copies do not carry O_CLOEXEC, so the redirected outputs survive execve while
            // the original descriptor is closed.
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execve(args[0], args.data(), envp.data());
        // 127 marks a failed execve; Alive then turns false, which ends the caller's wait loop
        // early.
        _exit(127);
    }
    if (out >= 0) close(out);
    return pid;
}

// SIGTERM, then a blocking waitpid reaps the child; resetting to -1 makes a second Stop, or one
// for a fork that gave -1, do nothing.
void Stop(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// waitpid with WNOHANG returns 0 only while the child still runs; once it has exited, this call
// reaps it and reports false.
bool Alive(pid_t pid) { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

struct BusUnref {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusUnref>;

// A client connection to the bus at `address`; nullptr when it cannot be made.
Bus Connect(const std::string& address) {
    sd_bus* raw = nullptr;
    if (sd_bus_new(&raw) < 0) return nullptr;
    Bus bus(raw);
    // sd_bus_set_bus_client makes the connection register with the daemon on start; on any failure
    // the function returns nullptr and the Bus frees raw.
    if (sd_bus_set_address(raw, address.c_str()) < 0 || sd_bus_set_bus_client(raw, 1) < 0 || sd_bus_start(raw) < 0)
        return nullptr;
    return bus;
}

bool NameOwned(sd_bus* bus, const std::string& name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int owned = 0;
    const bool ok = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", &error, &reply, "s", name.c_str()) >= 0 &&
                    sd_bus_message_read(reply, "b", &owned) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return ok && owned;
}

}  // namespace

TPrivateBus::TPrivateBus() {
    char pattern[] = "/tmp/talvic-bus-XXXXXX";
    if (!mkdtemp(pattern)) return;
    folder_ = pattern;
    const std::string socket = folder_ + "/socket";
    // The default policy lets any client send to any destination, eavesdrop and own any name, so
    // dbusmock can claim whatever name its template uses.
    std::ofstream(folder_ + "/bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" << socket << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    // --nofork keeps the daemon in this very child, so Stop signals and reaps the daemon itself.
    daemon_ = Spawn({"/usr/bin/dbus-daemon", "--config-file=" + folder_ + "/bus.conf", "--nofork", "--nopidfile"}, {},
                    folder_ + "/output");
    const std::string address = "unix:path=" + socket;
    // Probes for up to 10 seconds at 10 ms steps and stops early if the daemon exits; address_ is
    // set only after a connection succeeds.
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end && Alive(daemon_);
         std::this_thread::sleep_for(10ms)) {
        if (Connect(address)) {
            address_ = address;
            return;
        }
    }
}

TPrivateBus::~TPrivateBus() {
    Stop(standIn_);
    Stop(daemon_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool TPrivateBus::StartStandIn(const std::string& templateFile, const std::string& name, const std::string& path,
                               const std::string& parameters) {
    if (address_.empty() || standIn_ > 0) return false;
    standInName_ = name;
    standInPath_ = path;
    // Both bus addresses point at the private daemon, so a template on either bus lands there;
    // --logfile writes the log that Calls reads.
    standIn_ = Spawn({kPython, "-m", "dbusmock", "--template", templateFile, "--parameters", parameters, "--logfile",
                      folder_ + "/calls"},
                     {"DBUS_SYSTEM_BUS_ADDRESS=" + address_, "DBUS_SESSION_BUS_ADDRESS=" + address_},
                     folder_ + "/output");
    const Bus bus = Connect(address_);
    if (!bus) return false;
    // Polls for up to 30 seconds at 20 ms steps; a false return leaves standIn_ set, so the
    // destructor still stops the process and a second start is refused.
    for (auto end = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < end && Alive(standIn_);
         std::this_thread::sleep_for(20ms)) {
        if (NameOwned(bus.get(), name)) return true;
    }
    return false;
}

bool TPrivateBus::CallMock(const std::string& method, const std::vector<std::string>& args) {
    const Bus bus = Connect(address_);
    if (!bus || standInName_.empty()) return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool ok = sd_bus_message_new_method_call(bus.get(), &call, standInName_.c_str(), standInPath_.c_str(),
                                             "org.freedesktop.DBus.Mock", method.c_str()) >= 0;
    // Once ok is false, && skips the remaining appends and the call itself.
    for (const std::string& arg : args) ok = ok && sd_bus_message_append(call, "s", arg.c_str()) >= 0;
    ok = ok && sd_bus_call(bus.get(), call, 0, &error, &reply) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_error_free(&error);
    return ok;
}

std::string TPrivateBus::Property(const std::string& path, const std::string& interface, const std::string& name) const {
    const Bus bus = Connect(address_);
    if (!bus || standInName_.empty()) return {};
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* value = nullptr;
    std::string text;
    if (sd_bus_get_property_string(bus.get(), standInName_.c_str(), path.c_str(), interface.c_str(), name.c_str(),
                                   &error, &value) >= 0) {
        text = value;
        std::free(value);
    }
    sd_bus_error_free(&error);
    return text;
}

std::vector<std::string> TPrivateBus::Calls() const {
    std::vector<std::string> calls;
    std::ifstream log(folder_ + "/calls");
    size_t index = 0;
    // Worked: with five log lines and callsSeen_ at 3, only lines four and five are returned, each
    // without the text before its first space.
    for (std::string line; std::getline(log, line); ++index) {
        if (index < callsSeen_) continue;
        const size_t space = line.find(' ');  // after the time
        calls.push_back(space == std::string::npos ? line : line.substr(space + 1));
    }
    return calls;
}

// Only moves the offset past the lines now in the log; the file is not truncated, and the mock's
// own ClearCalls is not called.
void TPrivateBus::ClearCalls() { callsSeen_ += Calls().size(); }

std::string TPrivateBus::Output() const {
    std::ifstream in(folder_ + "/output");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
