#pragma once
// The test's side of the hand inside a started talvicApp (ProgramHand.cpp): a socket the
// program's hand connects to, and the requests a test sends through it. Each start of the
// program connects once; Accept takes that connection.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/shell/testing/HeadlessQt.h"
#include "platform/json/JsonText.h"

namespace talvic::apptest {

class TProgramHand {
public:
    // Listens on `socketPath` (short enough for a local socket address).
    explicit TProgramHand(std::string socketPath) : path_(std::move(socketPath)) {
        ::unlink(path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 2) != 0) {
            ::close(listener_);
            listener_ = -1;
        }
    }
    ~TProgramHand() {
        Drop();
        if (listener_ >= 0) ::close(listener_);
        ::unlink(path_.c_str());
    }
    TProgramHand(const TProgramHand&) = delete;
    TProgramHand& operator=(const TProgramHand&) = delete;

    // What a started program needs to load the hand (the plug-in folder is the build's).
    TEnvironment Environment() const {
        return {{"QT_PLUGIN_PATH", TALVIC_TEST_PLUGIN_DIR}, {"QT_QPA_GENERIC_PLUGINS", "talvichand:" + path_}};
    }

    // Takes the connection of the program started last; false when none came in time.
    bool Accept(std::chrono::milliseconds timeout) {
        Drop();
        pollfd watch{listener_, POLLIN, 0};
        if (listener_ < 0 || ::poll(&watch, 1, int(timeout.count())) <= 0) return false;
        connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return connection_ >= 0;
    }

    // One request; its answer, or {"ok":false,"error":"..."} when the program did not answer.
    TJsonValue Ask(TJsonValue request, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        request["id"] = ++lastId_;
        const std::string line = JsonToText(request) + "\n";
        if (connection_ < 0 || ::send(connection_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size()))
            return Failed("the program is not connected");
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            for (size_t newline; (newline = pending_.find('\n')) != std::string::npos;) {
                TJsonValue answer = JsonParse(pending_.substr(0, newline));
                pending_.erase(0, newline + 1);
                if (answer.value("id", 0) == lastId_) return answer;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd watch{connection_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&watch, 1, int(left.count())) <= 0) return Failed("no answer in time");
            char buffer[4096];
            const ssize_t n = ::recv(connection_, buffer, sizeof buffer, 0);
            if (n <= 0) return Failed("the program closed the connection");
            pending_.append(buffer, size_t(n));
        }
    }

    TJsonValue State() { return Ask({{"do", "state"}}); }
    TJsonValue Eval(const std::string& script, const std::string& view = "page") {
        return Ask({{"do", "eval"}, {"view", view}, {"script", script}});
    }
    TJsonValue Click(const std::string& selector) { return Ask({{"do", "click"}, {"selector", selector}}); }
    TJsonValue Type(const std::string& text) { return Ask({{"do", "type"}, {"text", text}}); }
    TJsonValue ClickAt(int x, int y, const std::string& view = "flash") {
        return Ask({{"do", "clickAt"}, {"view", view}, {"x", x}, {"y", y}});
    }
    TJsonValue Press(const std::string& button) { return Ask({{"do", "press"}, {"button", button}}); }
    TJsonValue Picture(const std::string& file) { return Ask({{"do", "picture"}, {"file", file}}); }

private:
    static TJsonValue Failed(const std::string& why) { return {{"ok", false}, {"error", why}}; }
    void Drop() {
        if (connection_ >= 0) ::close(connection_);
        connection_ = -1;
        pending_.clear();
    }

    std::string path_;
    int listener_ = -1;
    int connection_ = -1;
    int lastId_ = 0;
    std::string pending_;
};

}  // namespace talvic::apptest
