/*
 * Carries short text messages between programs of one user over a Unix datagram socket whose file
 * lies in the private runtime folder. Listen first checks for a live receiver, then removes any
 * leftover socket file, binds with credential passing on, and limits the file to the owner. Take
 * then drains the waiting datagrams without blocking and keeps only those sent by the same user or
 * root. SendAppMessage opens a new socket for each message.
 */
#include "platform/appmessage/AppMessage.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/runtimedir/RuntimeFolder.h"

namespace talvic::appmessage {

namespace {

// Longer messages are cut; the ones the program knows are a few characters.
constexpr size_t kMaxMessage = 4096;

// Empty paths, which mean there is no runtime folder, are refused. So are paths as long as
// sun_path or longer, so the zeroed buffer always keeps a terminating NUL.
bool Address(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

int DatagramSocket() { return socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

// Whether a receiver is bound to the socket file.
bool Alive(const sockaddr_un& addr) {
    const int fd = DatagramSocket();
    if (fd < 0) return false;
    // Connecting a datagram socket succeeds only when a socket is bound to the file. A file left
    // by an ended program refuses the connection, so it reads as not alive.
    const bool alive = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return alive;
}

}  // namespace

std::string SocketPath(std::string_view name) {
    const std::string folder = talvic::runtime::PrivateRuntimeFolder("talvic");
    return folder.empty() ? std::string() : folder + "/" + std::string(name);
}

TAppMessageReceiver::TAppMessageReceiver(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

std::unique_ptr<TAppMessageReceiver> TAppMessageReceiver::Listen(std::string_view name, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return nullptr;
    };
    const std::string path = SocketPath(name);
    sockaddr_un addr;
    if (!Address(path, addr)) return fail("no private runtime folder for the message socket");
    if (Alive(addr)) return fail("another program receives " + path);
    unlink(path.c_str());  // left by a program that has ended
    const int fd = DatagramSocket();
    if (fd < 0) return fail(std::strerror(errno));
    const int on = 1;
    // SO_PASSCRED makes the kernel attach the sender's credentials to each datagram.
    // SendAppMessage attaches none itself, so without this Take would drop every message.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        const std::string why = std::strerror(errno);
        close(fd);
        return fail(why);
    }
    // The mode is set after bind because bind is what creates the file.
    chmod(path.c_str(), 0600);
    return std::unique_ptr<TAppMessageReceiver>(new TAppMessageReceiver(fd, path));
}

TAppMessageReceiver::~TAppMessageReceiver() {
    // No other receiver can have bound the name while this one lived (Listen checks), so the
    // file is still ours.
    unlink(path_.c_str());
    close(fd_);
}

std::vector<std::string> TAppMessageReceiver::Take() {
    std::vector<std::string> messages;
    for (;;) {
        char buffer[kMaxMessage];
        iovec iov{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_DONTWAIT turns an empty queue into an error that ends the loop. A datagram longer
        // than the buffer is cut to its first 4096 bytes.
        const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;  // nothing more waits
        }
        bool trusted = false;
        // A datagram is kept only when its credentials carry this process's effective uid or
        // root's. One without credentials is dropped, while a zero-length one is kept as an empty
        // string.
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                trusted = cred.uid == geteuid() || cred.uid == 0;
            }
        }
        if (trusted) messages.emplace_back(buffer, static_cast<size_t>(n));
    }
    return messages;
}

bool SendAppMessage(std::string_view name, std::string_view text) {
    sockaddr_un addr;
    if (!Address(SocketPath(name), addr)) return false;
    const int fd = DatagramSocket();
    if (fd < 0) return false;
    // Fails when nothing is bound to the path, which is how a missing receiver shows. A partial
    // send also counts as failure.
    const ssize_t n = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    close(fd);
    return n == static_cast<ssize_t>(text.size());
}

}  // namespace talvic::appmessage
