#pragma once
// For tests: a D-Bus daemon of the test's own, listening in a private folder, and a stand-in of
// a service on it (python3-dbusmock with a template of ours). Programs reach it through
// DBUS_SYSTEM_BUS_ADDRESS or DBUS_SESSION_BUS_ADDRESS set to Address(); the machine's own buses
// are never touched. The daemon and the stand-in end with the object, or with the test process.
#include <string>
#include <sys/types.h>
#include <vector>

class TPrivateBus {
public:
    // Starts the daemon; Address() stays empty when it does not come up.
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    const std::string& Address() const { return address_; }

    // Starts the stand-in of the template file `templateFile`, whose bus name is `name` and main
    // object `path`, with `parameters` (a JSON object); true once the name is owned on the bus.
    // One per bus.
    bool StartStandIn(const std::string& templateFile, const std::string& name, const std::string& path,
                      const std::string& parameters = "{}");

    // Calls `method` of the stand-in's mock interface (org.freedesktop.DBus.Mock: "Reset",
    // "ClearCalls", the template's own) on its main object with text arguments; false on an error.
    bool CallMock(const std::string& method, const std::vector<std::string>& args = {});

    // A text property of an object of the stand-in; empty when it cannot be read.
    std::string Property(const std::string& path, const std::string& interface, const std::string& name) const;

    // The calls the stand-in took since the last ClearCalls, as dbusmock logs them: the method
    // name, then each argument ("StartUnit \"a.service\" \"replace\"").
    std::vector<std::string> Calls() const;
    void ClearCalls();

    // What the daemon and the stand-in wrote (for a failure's message).
    std::string Output() const;

private:
    std::string folder_;
    std::string address_;
    std::string standInName_;
    std::string standInPath_;
    pid_t daemon_ = -1;
    pid_t standIn_ = -1;
    size_t callsSeen_ = 0;
};
