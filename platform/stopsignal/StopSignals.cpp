#include "platform/stopsignal/StopSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <string_view>

namespace talvic::stopsignal {

namespace {

struct TStopSignal {
    int number;
    const char* name;
};
constexpr TStopSignal kStopSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};

// The pipe between the handler and the loop; made once, open until the process ends, so that
// a late signal never writes into a descriptor reused for something else.
int g_readEnd = -1;
std::atomic<int> g_writeEnd{-1};
std::mutex g_catchLock;
std::atomic<TLastLineWriter> g_writer{nullptr};
// Set by the first request and by ShutdownBegins: from then on a request ends the process.
std::atomic<bool> g_stopping{false};
// The thread that called Catch, the one that takes the requests; 0 before.
std::atomic<pid_t> g_catcher{0};

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const TStopSignal& stop : kStopSignals) sigaddset(&set, stop.number);
    return set;
}

const char* KnownName(int signal) {
    for (const TStopSignal& known : kStopSignals)
        if (known.number == signal) return known.name;
    return nullptr;
}

void EndAtOnce(int signal) {
    char line[128];
    const size_t length = FormatLastLine(signal, line, sizeof line);
    if (TLastLineWriter writer = g_writer.load()) writer(line, length);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // Blocked while this handler runs: it arrives, with its default action, on the return.
    raise(signal);
}

extern "C" void OnStopSignal(int signal, siginfo_t*, void* context) {
    const int saved = errno;
    const pid_t catcher = g_catcher.load();
    if (catcher != 0 && catcher != static_cast<pid_t>(syscall(SYS_gettid))) {
        // A thread started after Catch, with the catching thread's mask: it passes the request
        // on and takes none again, so that one thread serves the requests in their order.
        sigset_t& maskOnReturn = static_cast<ucontext_t*>(context)->uc_sigmask;
        for (const TStopSignal& stop : kStopSignals) sigaddset(&maskOnReturn, stop.number);
        syscall(SYS_tgkill, getpid(), catcher, signal);
    } else if (g_stopping.load() && signal == SIGHUP) {
        // An ending session sends its hang-up right behind its SIGTERM: the same request, which
        // must not cut short the orderly stop that keeps the learner's records.
    } else if (g_stopping.exchange(true)) {
        EndAtOnce(signal);
    } else {
        const unsigned char code = static_cast<unsigned char>(signal);
        if (const int fd = g_writeEnd.load(std::memory_order_relaxed); fd >= 0) (void)!write(fd, &code, 1);
    }
    errno = saved;
}

}  // namespace

void BlockInThreadsToCome() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool Catch(TLastLineWriter writer, std::string* error) {
    std::lock_guard lock(g_catchLock);
    g_writer.store(writer);
    // Caught or not, this thread takes them from now on.
    struct Unblock {
        ~Unblock() {
            const sigset_t set = StopSet();
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        }
    } unblock;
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
    g_catcher = static_cast<pid_t>(syscall(SYS_gettid));
    struct sigaction action {};
    action.sa_sigaction = OnStopSignal;
    // One request at a time: a second one never interrupts the handling of the first.
    action.sa_mask = StopSet();
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (const TStopSignal& stop : kStopSignals)
        if (sigaction(stop.number, &action, nullptr) != 0) return fail("sigaction");
    return true;
}

void ShutdownBegins() { g_stopping.store(true); }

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
    if (const char* name = KnownName(signal)) return name;
    return "signal " + std::to_string(signal);
}

size_t FormatLastLine(int signal, char* buffer, size_t size) {
    size_t length = 0;
    const auto put = [&](std::string_view text) {
        const size_t n = std::min(text.size(), size - length);
        std::memcpy(buffer + length, text.data(), n);
        length += n;
    };
    put("Stop signal ");
    const char* name = KnownName(signal);
    put(name ? name : "of another kind");
    put(" while the program stops: ending at once");
    return length;
}

}  // namespace talvic::stopsignal
