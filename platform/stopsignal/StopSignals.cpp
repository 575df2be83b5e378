#include "platform/stopsignal/StopSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace talvic::stopsignal {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe between the handler and the loop; made once, open until the process ends, so that
// a late signal never writes into a descriptor reused for something else.
int g_readEnd = -1;
std::atomic<int> g_writeEnd{-1};
std::mutex g_catchLock;

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const unsigned char code = static_cast<unsigned char>(signal);
    // A full pipe holds requests enough; this one may go.
    if (const int fd = g_writeEnd.load(std::memory_order_relaxed); fd >= 0) (void)!write(fd, &code, 1);
    errno = saved;
}

}  // namespace

bool Catch(std::string* error) {
    std::lock_guard lock(g_catchLock);
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + std::strerror(errno);
        return false;
    };
    if (g_readEnd < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe2");
        g_readEnd = ends[0];
        g_writeEnd = ends[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kStopSignals)
        if (sigaction(signal, &action, nullptr) != 0) return fail("sigaction");
    return true;
}

int Descriptor() {
    std::lock_guard lock(g_catchLock);
    return g_readEnd;
}

std::vector<int> Take() {
    std::vector<int> signals;
    const int fd = Descriptor();
    if (fd < 0) return signals;
    unsigned char codes[64];
    for (ssize_t n; (n = read(fd, codes, sizeof codes)) > 0 || (n < 0 && errno == EINTR);)
        for (ssize_t i = 0; i < n; ++i) signals.push_back(codes[i]);
    return signals;
}

std::string Name(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace talvic::stopsignal
