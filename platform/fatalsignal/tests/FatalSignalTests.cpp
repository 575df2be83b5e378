/*
 * Runs each way of dying in a forked child that installs the handler with a writer into a pipe.
 * The parent then checks that the line read from the pipe is the expected one, and that the child
 * died of the same signal, or under AddressSanitizer did not exit cleanly. A second test checks
 * that FormatLastLine cuts the line to its buffer and the bound name to 1023 bytes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/fatalsignal/FatalSignal.h"

namespace {

int g_lineOut = -1;

void WriteToPipe(const char* text, size_t length) {
    // A failed write ends the child with exit code 3, which then fails the parent's status checks.
    if (write(g_lineOut, text, length) < 0) _exit(3);
}

// noinline and the disabled sanitizer instrumentation let the faulting operations reach the
// hardware instead of being caught by a sanitizer check first.
#define TALVIC_UNCHECKED __attribute__((noinline, no_sanitize("address", "undefined")))

TALVIC_UNCHECKED void WriteThroughNull() {
    // The volatile pointer keeps the compiler from removing or rewriting the store through null.
    volatile int* volatile target = nullptr;
    *target = 1;
}

TALVIC_UNCHECKED void DivideByZero() {
    // Volatile operands keep the division from being folded at compile time, so the integer
    // division by zero happens at run time and raises SIGFPE.
    volatile int dividend = 1000, zero = 0;
    volatile int quotient = dividend / zero;
    (void)quotient;
}

// A page of a file that has no bytes behind it.
TALVIC_UNCHECKED void ReadBeyondAMappedFile() {
    char name[] = "/tmp/fatalsignal_test_XXXXXX";
    const int fd = mkstemp(name);
    // The mapping outlives the unlinked name. The file is empty, so touching its first page raises
    // SIGBUS.
    unlink(name);
    auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    (void)page[0];
}

void Abort() { std::abort(); }
// A signal sent with raise has si_code <= 0, so the handler raises it again instead of relying on
// a retried instruction.
void SendIllegalInstruction() { raise(SIGILL); }

// Whether the sanitizer takes over a fault (it reports and exits instead of dying of it).
bool SanitizerHandles(int signal) {
#if defined(__SANITIZE_ADDRESS__)
    // Under AddressSanitizer these faults are reported and the process exits, so only a non-clean
    // exit is checked for them.
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
#else
    (void)signal;
    return false;
#endif
}

}  // namespace

TEST(FatalSignal, TheLastLineNamesTheSignalAndTheModuleThenTheProgramEndsAsBefore) {
    struct Row {
        const char* name;
        void (*trigger)();
        int signal;
        const char* module;
        const char* line;
    } rows[] = {
        {"null write", WriteThroughNull, SIGSEGV, "/modules/Crash/Crash.so",
         "Fatal signal SIGSEGV (11), bound module library: /modules/Crash/Crash.so"},
        {"read past a mapped file", ReadBeyondAMappedFile, SIGBUS, "/m/B.so",
         "Fatal signal SIGBUS (7), bound module library: /m/B.so"},
        {"division by zero", DivideByZero, SIGFPE, "/m/F.so", "Fatal signal SIGFPE (8), bound module library: /m/F.so"},
        {"illegal instruction, sent", SendIllegalInstruction, SIGILL, "/m/I.so",
         "Fatal signal SIGILL (4), bound module library: /m/I.so"},
        {"abort, nothing bound", Abort, SIGABRT, "", "Fatal signal SIGABRT (6), bound module library: none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeFds[0]);
            // No core file is written for the child's deliberate crash.
            const struct rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            g_lineOut = pipeFds[1];
            // A binding made before Install must be replaced by the one after it, and the line
            // must name the later one.
            talvic::fatalsignal::SetBoundModule("/an/earlier/module.so");
            talvic::fatalsignal::Install(WriteToPipe);
            talvic::fatalsignal::SetBoundModule(row.module);
            row.trigger();
            // This is reached only if the trigger did not end the child, and exit code 0 then
            // fails the status checks.
            _exit(0);
        }
        // The parent closes its copy of the write end, so the read loop sees end of file once the
        // child has gone.
        close(pipeFds[1]);
        std::string written;
        char buffer[512];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) written.append(buffer, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);

        EXPECT_EQ(written, row.line);
        if (SanitizerHandles(row.signal)) {
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
            EXPECT_EQ(WTERMSIG(status), row.signal);
        }
    }
}

TEST(FatalSignal, TheLineIsCutToItsBuffer) {
    // SetBoundModule cuts the 5000-byte name to 1023 bytes.
    talvic::fatalsignal::SetBoundModule(std::string(5000, 'x'));
    char buffer[40];
    // The 40-byte buffer ends the line mid-phrase, right after "module ".
    EXPECT_EQ(std::string(buffer, talvic::fatalsignal::FormatLastLine(SIGSEGV, buffer, sizeof buffer)),
              "Fatal signal SIGSEGV (11), bound module ");
    char large[2048];
    const size_t length = talvic::fatalsignal::FormatLastLine(SIGSEGV, large, sizeof large);
    EXPECT_EQ(length, std::string("Fatal signal SIGSEGV (11), bound module library: ").size() + 1023);
    // Resets the binding so later tests in this process see none.
    talvic::fatalsignal::SetBoundModule("");
}
