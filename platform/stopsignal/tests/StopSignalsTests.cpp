// Stop signals sent to a child process that catches them: the first waits on the descriptor,
// one that comes while the child stops ends it at once, after its last line.
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/stopsignal/StopSignals.h"

namespace {

using namespace talvic::stopsignal;
using namespace std::chrono_literals;

constexpr int kPatienceMs = 30000;

bool Readable(int fd, int ms) {
    pollfd watch{fd, POLLIN, 0};
    int ready;
    while ((ready = poll(&watch, 1, ms)) < 0 && errno == EINTR) {
    }
    return ready == 1;
}

// The child's reports and its last line go to this pipe.
int g_report = -1;

void Report(const std::string& text) { (void)!write(g_report, text.data(), text.size()); }

void WriteLastLine(const char* text, size_t length) {
    (void)!write(g_report, text, length);
    (void)!write(g_report, "\n", 1);
}

// Reads the pipe until it holds `wanted`, or ends, or the time is up; gives what it read.
std::string ReadUntil(int fd, const std::string& wanted) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (text.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
        if (!Readable(fd, 100)) continue;
        char buffer[256];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// The child's wait status once it ends; nullopt (and the child killed) when it outlives the patience.
std::optional<int> WaitForEnd(pid_t child) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(10ms);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
}

TEST(StopSignals, ARequestWhileTheProcessStopsEndsItAtOnce) {
    const struct {
        const char* name;
        bool firstByRequest;  // else the process says that it stops
        int ending;
        bool hangUpBefore;  // an ending session's SIGHUP comes first and must not end it
    } rows[] = {
        {"a second request while the first is served", true, SIGINT, false},
        {"a second request of the same kind", true, SIGTERM, false},
        {"the first request once the process stops", false, SIGINT, false},
        {"a request after the hang-up behind the first", true, SIGTERM, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            g_report = ends[1];
            if (!Catch(WriteLastLine)) _exit(2);
            if (row.firstByRequest) {
                Report("ready\n");
                if (!Readable(Descriptor(), kPatienceMs)) _exit(3);
                Report("taken " + Name(Take().at(0)) + "\n");
            } else {
                ShutdownBegins();
                Report("stopping\n");
            }
            for (;;) pause();  // a shutdown that hangs
        }
        close(ends[1]);
        if (row.firstByRequest) {
            ASSERT_NE(ReadUntil(ends[0], "ready\n").find("ready\n"), std::string::npos);
            ASSERT_EQ(kill(child, SIGTERM), 0);
            ASSERT_NE(ReadUntil(ends[0], "taken SIGTERM\n").find("taken SIGTERM\n"), std::string::npos)
                << "the first request ended the process or was not taken";
        } else {
            ASSERT_NE(ReadUntil(ends[0], "stopping\n").find("stopping\n"), std::string::npos);
        }
        if (row.hangUpBefore) {
            ASSERT_EQ(kill(child, SIGHUP), 0);
        }
        ASSERT_EQ(kill(child, row.ending), 0);
        const std::string lastLine = "Stop signal " + Name(row.ending) + " while the program stops: ending at once\n";
        EXPECT_EQ(ReadUntil(ends[0], lastLine), lastLine);
        const std::optional<int> status = WaitForEnd(child);
        ASSERT_TRUE(status) << "the process still ran";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.ending) << "wait status " << *status;
        close(ends[0]);
    }
}

// The last line, then which thread wrote it.
void WriteLastLineAndThread(const char* text, size_t length) {
    WriteLastLine(text, length);
    const char* thread = syscall(SYS_gettid) == getpid() ? "on the main thread\n" : "on another thread\n";
    (void)!write(g_report, thread, std::strlen(thread));
}

// Whether the fields of /proc/<pid>/task/<tid>/status hold `signal` (a field missing: no).
bool StatusHolds(pid_t pid, pid_t tid, std::initializer_list<const char*> fields, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);)
        for (const char* field : fields)
            if (line.rfind(field, 0) == 0 && ((std::stoull(line.substr(std::strlen(field)), nullptr, 16) >> (signal - 1)) & 1))
                return true;
    return false;
}

// Waits until `signal` waits to be served in the process `pid` (for any thread or for its main
// thread) while each other thread of it blocks it; false when the process ends first.
bool WaitUntilOnlyTheMainThreadCanTakeIt(pid_t pid, int signal) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG | WNOWAIT) == pid) return false;
        bool othersBlock = true;
        for (const auto& task : std::filesystem::directory_iterator(tasks)) {
            const pid_t tid = std::stoi(task.path().filename());
            if (tid != pid && !StatusHolds(pid, tid, {"SigBlk:"}, signal)) othersBlock = false;
        }
        if (othersBlock && StatusHolds(pid, pid, {"ShdPnd:", "SigPnd:"}, signal)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The thread that caught the stop signals alone serves them: a request that comes while it
// cannot take one (as while it serves the first) waits for it instead of reaching another
// thread, whether that thread started before the signals were caught or after.
TEST(StopSignals, OnlyTheCatchingThreadServesTheRequests) {
    for (const bool startedBeforeCatch : {true, false}) {
        SCOPED_TRACE(startedBeforeCatch ? "a thread started before the catch" : "a thread started after it");
        int reports[2], commands[2];
        ASSERT_EQ(pipe(reports), 0);
        ASSERT_EQ(pipe(commands), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(reports[0]);
            close(commands[1]);
            g_report = reports[1];
            BlockInThreadsToCome();
            // Running its own code: a thread that starts has every signal blocked for a moment.
            std::atomic<bool> running{false};
            const auto startIdleThread = [&running] {
                std::thread([&running] {
                    running = true;
                    for (;;) pause();
                }).detach();
                while (!running) std::this_thread::yield();
            };
            if (startedBeforeCatch) startIdleThread();
            if (!Catch(WriteLastLineAndThread)) _exit(2);
            if (!startedBeforeCatch) startIdleThread();
            ShutdownBegins();
            sigset_t stops;
            sigemptyset(&stops);
            for (const int stop : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, stop);
            pthread_sigmask(SIG_BLOCK, &stops, nullptr);
            Report("busy\n");
            char go;
            if (read(commands[0], &go, 1) != 1) _exit(3);
            pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
            for (;;) pause();
        }
        close(reports[1]);
        close(commands[0]);
        ASSERT_NE(ReadUntil(reports[0], "busy\n").find("busy\n"), std::string::npos);
        ASSERT_EQ(kill(child, SIGINT), 0);
        const bool waited = WaitUntilOnlyTheMainThreadCanTakeIt(child, SIGINT);
        EXPECT_TRUE(waited) << "another thread took the request";
        if (waited) {
            ASSERT_EQ(write(commands[1], "g", 1), 1);
        }
        const std::string lastLine = "Stop signal SIGINT while the program stops: ending at once\n";
        EXPECT_EQ(ReadUntil(reports[0], "thread\n"), lastLine + "on the main thread\n");
        const std::optional<int> status = WaitForEnd(child);
        ASSERT_TRUE(status) << "the process still ran";
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << "wait status " << *status;
        close(reports[0]);
        close(commands[1]);
    }
}

TEST(StopSignals, NamesAndTheLastLine) {
    EXPECT_EQ(Name(SIGTERM), "SIGTERM");
    EXPECT_EQ(Name(SIGINT), "SIGINT");
    EXPECT_EQ(Name(SIGHUP), "SIGHUP");
    EXPECT_EQ(Name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
    char line[80];
    EXPECT_EQ(std::string(line, FormatLastLine(SIGHUP, line, sizeof line)),
              "Stop signal SIGHUP while the program stops: ending at once");
    EXPECT_EQ(std::string(line, FormatLastLine(SIGHUP, line, 20)), "Stop signal SIGHUP w");
}

}  // namespace
