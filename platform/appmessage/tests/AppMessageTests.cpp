/*
 * Tests the message socket end to end inside a fresh temporary folder given as XDG_RUNTIME_DIR,
 * under which the socket is expected at talvic/<name>. One test covers order, owner-only mode,
 * refusal of a second receiver and removal on destruction. The other covers taking over a socket
 * file that an ended program left behind.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/appmessage/AppMessage.h"

namespace fs = std::filesystem;
using namespace talvic::appmessage;

namespace {

class AppMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/appmessage_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        // Set for the whole process, so each test resolves its socket inside its own folder, which
        // TearDown deletes.
        setenv("XDG_RUNTIME_DIR", base_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(base_); }
    fs::path base_;
};

}  // namespace

TEST_F(AppMessageTest, MessagesArriveInOrderAndTheSocketGoesWithTheReceiver) {
    std::string error;
    auto receiver = TAppMessageReceiver::Listen("talvic_app_msg", &error);
    ASSERT_TRUE(receiver) << error;
    EXPECT_EQ(receiver->Path(), (base_ / "talvic" / "talvic_app_msg").string());
    struct stat st;
    ASSERT_EQ(stat(receiver->Path().c_str(), &st), 0);
    // Checks that the chmod to 0600 left no group or other bits.
    EXPECT_EQ(st.st_mode & 077, 0u);

    EXPECT_TRUE(receiver->Take().empty());
    EXPECT_TRUE(SendAppMessage("talvic_app_msg", "1"));
    EXPECT_TRUE(SendAppMessage("talvic_app_msg", "0\n"));
    // An empty text still goes out as one datagram and comes back as an empty string.
    EXPECT_TRUE(SendAppMessage("talvic_app_msg", ""));
    EXPECT_EQ(receiver->Take(), (std::vector<std::string>{"1", "0\n", ""}));

    // A second receiver of the same name is refused while the first runs.
    EXPECT_FALSE(TAppMessageReceiver::Listen("talvic_app_msg", &error));
    EXPECT_NE(error.find("another program"), std::string::npos);

    const std::string path = receiver->Path();
    // Destroying the receiver unlinks the socket, so the file is gone and sending finds no
    // receiver.
    receiver.reset();
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(SendAppMessage("talvic_app_msg", "1"));
}

TEST_F(AppMessageTest, ReplacesTheSocketOfAProgramThatEnded) {
    // A bound socket whose program ended without removing it.
    const fs::path dir = base_ / "talvic";
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::owner_all);
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (dir / "talvic_app_msg").string();
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Closing without unlinking leaves a socket file with no receiver, which Listen must see as
    // dead and replace.
    close(fd);

    auto receiver = TAppMessageReceiver::Listen("talvic_app_msg");
    ASSERT_TRUE(receiver);
    EXPECT_TRUE(SendAppMessage("talvic_app_msg", "1"));
    EXPECT_EQ(receiver->Take(), std::vector<std::string>{"1"});
}
