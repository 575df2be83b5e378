// The programs a test or benchmark starts end with it when a stop signal ends it, as a time
// limit's SIGTERM does: they run in process groups of their own, which the signal does not reach.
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

}  // namespace
