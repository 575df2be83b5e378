/*
 * Installs one handler for five fatal signals. It writes a single line through a caller-supplied
 * writer, naming the signal and the module library bound last, then restores the earlier handler
 * for that signal so the program ends as it would have. Install saves the earlier handlers in
 * g_previous, in kSignals order. SetBoundModule alternates between two name buffers and publishes
 * the current one through g_current, which FormatLastLine reads. The handler's own formatting
 * works in a fixed stack buffer without allocation.
 */
#include "platform/fatalsignal/FatalSignal.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace talvic::fatalsignal {

namespace {

struct TFatalSignal {
    int number;
    const char* name;
};
constexpr TFatalSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"},
};
constexpr size_t kSignalCount = std::size(kSignals);

// Indexed like kSignals, so IndexOf also finds a signal's earlier action.
struct sigaction g_previous[kSignalCount];
std::atomic<TLastLineWriter> g_writer{nullptr};
std::atomic<bool> g_installed{false};
// The first handler call sets this, so only one line is written even when two threads fault at
// once or a signal comes again.
std::atomic_flag g_reported = ATOMIC_FLAG_INIT;

// Two copies of the library's name: the setter fills the one the handler does not read, then
// makes it current, so the handler never reads a half-written name.
constexpr size_t kNameSize = 1024;
char g_bound[2][kNameSize];
std::atomic<int> g_current{0};

// 64 KiB of static memory serve as the signal stack, so the handler can still run after a thread's
// own stack has overflowed.
alignas(16) char g_alternateStack[64 * 1024];

size_t IndexOf(int signal) {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i].number == signal) return i;
    // kSignalCount means the signal is not one of the five handled.
    return kSignalCount;
}

class TFixedText {
public:
    TFixedText(char* buffer, size_t size) : at_(buffer), begin_(buffer), end_(buffer + size) {}
    void Put(std::string_view text) {
        // Text past the buffer's end is dropped, so the line is cut rather than overrunning. No
        // terminating zero is written.
        const size_t n = std::min(text.size(), static_cast<size_t>(end_ - at_));
        std::memcpy(at_, text.data(), n);
        at_ += n;
    }
    void PutNumber(int value) {
        char digits[12];
        int n = 0;
        // The magnitude is taken in unsigned arithmetic, so -2147483648 negates without overflow.
        // Ten digits hold any 32-bit magnitude.
        unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        // Digits were produced lowest first (123 gives '3','2','1'), so they are put out in
        // reverse.
        if (value < 0) Put("-");
        while (n > 0) Put(std::string_view(&digits[--n], 1));
    }
    size_t Length() const { return static_cast<size_t>(at_ - begin_); }

private:
    char* at_;
    char* begin_;
    char* end_;
};

void OnFatalSignal(int signal, siginfo_t* info, void*) {
    // Calls inside the handler may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    if (!g_reported.test_and_set()) {
        char line[kNameSize + 128];
        const size_t length = FormatLastLine(signal, line, sizeof line);
        if (TLastLineWriter writer = g_writer.load()) writer(line, length);
    }
    const size_t index = IndexOf(signal);
    // Restoring the earlier action before returning sends the next delivery of this signal to it,
    // not back here.
    if (index < kSignalCount) sigaction(signal, &g_previous[index], nullptr);
    errno = savedErrno;
    // A fault comes again when the instruction is retried on return; a signal that was sent
    // is sent again, and arrives once this handler has returned.
    if (info == nullptr || info->si_code <= 0) raise(signal);
}

}  // namespace

size_t FormatLastLine(int signal, char* buffer, size_t size) {
    // Writes only into the caller's buffer, with no allocation, so the handler can use it.
    TFixedText text(buffer, size);
    const size_t index = IndexOf(signal);
    text.Put("Fatal signal ");
    text.Put(index < kSignalCount ? kSignals[index].name : "SIG?");
    text.Put(" (");
    text.PutNumber(signal);
    text.Put("), bound module library: ");
    // Acquire pairs with the release in SetBoundModule, so the copy named current is seen
    // complete.
    const char* bound = g_bound[g_current.load(std::memory_order_acquire)];
    text.Put(bound[0] != '\0' ? std::string_view(bound) : std::string_view("none"));
    return text.Length();
}

void SetBoundModule(std::string_view library) {
    // Relaxed order is enough because only the single setting thread writes g_current.
    const int next = 1 - g_current.load(std::memory_order_relaxed);
    // Names are cut to 1023 bytes to leave room for the terminating zero, so a 5000-byte name
    // keeps its first 1023 bytes.
    const size_t n = std::min(library.size(), kNameSize - 1);
    std::memcpy(g_bound[next], library.data(), n);
    g_bound[next][n] = '\0';
    g_current.store(next, std::memory_order_release);
}

void Install(TLastLineWriter writer) {
    g_writer.store(writer);
    // exchange makes the installation below run once. A later call has already replaced the writer
    // above and returns here.
    if (g_installed.exchange(true)) return;
    stack_t current{};
    // An alternate stack the thread already has is kept; ours is installed only when sigaltstack
    // reports that none is enabled.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t ours{};
        ours.ss_sp = g_alternateStack;
        ours.ss_size = sizeof g_alternateStack;
        sigaltstack(&ours, nullptr);
    }
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction action{};
        action.sa_sigaction = OnFatalSignal;
        // SA_SIGINFO gives the handler si_code, which tells faults from sent signals. SA_ONSTACK
        // runs the handler on the alternate stack.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(kSignals[i].number, &action, &g_previous[i]);
    }
}

}  // namespace talvic::fatalsignal
