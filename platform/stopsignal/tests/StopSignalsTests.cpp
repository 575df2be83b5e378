// Stop signals sent to a child process that catches them: the first waits on the descriptor,
// one that comes while the child stops ends it at once, after its last line.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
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
