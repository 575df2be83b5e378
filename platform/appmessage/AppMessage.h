#pragma once
// Messages that any program of the user sends to the running program: one datagram of text on
// a local socket named after the message, in the user's private runtime folder "talvic"
// (PrivateRuntimeFolder). Only senders of the same user, or root, are heard.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talvic::appmessage {

// The socket's path; empty when no private folder can be had.
std::string SocketPath(std::string_view name);

class TAppMessageReceiver {
public:
    // Binds the socket of `name`, replacing one left by a program that has ended; nullptr when
    // a running receiver holds it or it cannot be made (error says why).
    static std::unique_ptr<TAppMessageReceiver> Listen(std::string_view name, std::string* error = nullptr);
    ~TAppMessageReceiver();  // removes the socket
    TAppMessageReceiver(const TAppMessageReceiver&) = delete;
    TAppMessageReceiver& operator=(const TAppMessageReceiver&) = delete;

    // Readable when a message waits (for the user-interface loop to watch).
    int Descriptor() const { return fd_; }
    // The messages waiting, oldest first; never blocks.
    std::vector<std::string> Take();
    const std::string& Path() const { return path_; }

private:
    TAppMessageReceiver(int fd, std::string path);
    int fd_;
    std::string path_;
};

// Sends one message; false when no receiver runs.
bool SendAppMessage(std::string_view name, std::string_view text);

}  // namespace talvic::appmessage
