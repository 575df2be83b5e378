// The programs a test or benchmark starts end with it when a stop signal ends it, as a time
// limit's SIGTERM does: they run in process groups of their own, which the signal does not reach.
// Their captured output is read whether a test waits for it or not.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include "app/main/testing/ProgramRun.h"

namespace {

using talvic::apptest::TProgramRun;

// Whether `pid` (a child of this process) ends within `timeoutMs`; reaped either way.
bool EndsWithin(pid_t pid, int timeoutMs) {
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (watch < 0) return waitpid(pid, nullptr, WNOHANG) == pid;
    pollfd ended{watch, POLLIN, 0};
    const bool done = poll(&ended, 1, timeoutMs) == 1;
    close(watch);
    if (!done) kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return done;
}

TEST(ProgramRunTest, StopSignalEndsTheStartedProgramsAndThenTheProcess) {
    // Programs left behind by the ended process become this process's children.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int channel[2];
        ASSERT_EQ(pipe(channel), 0);
        const pid_t starter = fork();
        ASSERT_GE(starter, 0);
        if (starter == 0) {
            TProgramRun program("/bin/sleep", {"600"}, {});
            const pid_t started = program.Pid();
            if (write(channel[1], &started, sizeof started) != sizeof started) _exit(2);
            for (;;) pause();
        }
        close(channel[1]);
        pid_t started = 0;
        ASSERT_EQ(read(channel[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
        close(channel[0]);
        ASSERT_GT(started, 0);

        kill(starter, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(starter, &status, 0), starter);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        EXPECT_TRUE(EndsWithin(started, 30000)) << "the started program outlived the process";
    }
}

// More than a pipe holds, written after the line a test waited for: the program must not block
// on it, and what it wrote last is still there to wait for.
TEST(ProgramRunTest, OutputNobodyWaitsForNeverBlocksTheProgram) {
    TProgramRun program("/bin/sh", {"-c", "echo ready; head -c 4000000 /dev/zero | tr '\\0' x >&2; echo; echo last; exit 7"},
                        {}, TProgramRun::TOutput::CaptureAll);
    ASSERT_TRUE(program.WaitForOutputLine("ready", std::chrono::seconds(60)));
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 7) << "the program blocked on its full pipe";
    EXPECT_TRUE(program.WaitForOutputLine("last", std::chrono::seconds(60)));
    EXPECT_FALSE(program.WaitForOutputLine("ready", std::chrono::seconds(60))) << "a line was offered twice";
}

// A helper the program leaves running holds the pipe open: the run still goes when asked to.
TEST(ProgramRunTest, ARunGoesWhileAHelperOfItsProgramHoldsTheOutputOpen) {
    pid_t helper = 0;
    {
        TProgramRun program("/bin/sh", {"-c", "sleep 600 & echo $!"}, {}, TProgramRun::TOutput::Capture);
        ASSERT_TRUE(program.WaitForOutput([&](const std::string& line) { return (helper = std::stoi(line)) > 0; },
                                          std::chrono::seconds(60)));
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(60)), 0);
    }
    kill(helper, SIGKILL);
}

}  // namespace
