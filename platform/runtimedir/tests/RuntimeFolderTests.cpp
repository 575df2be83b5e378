#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/runtimedir/RuntimeFolder.h"

namespace fs = std::filesystem;
using talvic::runtime::PrivateRuntimeFolder;

TEST(RuntimeFolder, MadePrivateInTheRuntimeFolderElseInTmp) {
    char pattern[] = "/tmp/runtimedir_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path base = pattern;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedValue = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);

    const std::string made = PrivateRuntimeFolder("talvic-x");
    EXPECT_EQ(made, (base / "talvic-x").string());
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder others can enter, or a link, is not used: the /tmp fallback is.
    fs::create_directory(base / "open");
    fs::permissions(base / "open", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory_symlink(made, base / "link");
    const std::string fallback = "/tmp/open-" + std::to_string(geteuid());
    EXPECT_EQ(PrivateRuntimeFolder("open"), fallback);
    EXPECT_EQ(PrivateRuntimeFolder("link"), "/tmp/link-" + std::to_string(geteuid()));

    fs::remove(fallback);
    fs::remove("/tmp/link-" + std::to_string(geteuid()));
    if (saved) setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(base);
}
