// Signals sent to this process once they are caught: none ends it, each waits on the descriptor.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/stopsignal/StopSignals.h"

namespace {

using namespace talvic::stopsignal;

bool Readable(int fd, int ms) {
    pollfd watch{fd, POLLIN, 0};
    return poll(&watch, 1, ms) == 1;
}

TEST(StopSignals, CaughtRequestsWaitOnTheDescriptorInTheirOrder) {
    ASSERT_TRUE(Catch());
    ASSERT_TRUE(Catch()) << "a second call changes nothing";
    const int fd = Descriptor();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(Readable(fd, 0));

    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGTERM}) ASSERT_EQ(kill(getpid(), signal), 0);
    ASSERT_TRUE(Readable(fd, 5000));
    EXPECT_EQ(Take(), (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGTERM}));
    EXPECT_FALSE(Readable(fd, 0));
    EXPECT_TRUE(Take().empty());
}

TEST(StopSignals, NamesOfTheSignals) {
    EXPECT_EQ(Name(SIGTERM), "SIGTERM");
    EXPECT_EQ(Name(SIGINT), "SIGINT");
    EXPECT_EQ(Name(SIGHUP), "SIGHUP");
    EXPECT_EQ(Name(SIGUSR1), "signal " + std::to_string(SIGUSR1));
}

}  // namespace
