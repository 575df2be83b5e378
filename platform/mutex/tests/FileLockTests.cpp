#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/mutex/FileLock.h"

namespace fs = std::filesystem;

TEST(FileLock, OneHolderAtATimeAndNoneWithoutItsFolder) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("file_lock_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "program.lock").string();
    {
        TFileLock first(path);
        EXPECT_EQ(first.State(), TFileLock::TState::Held);
        // Every opening is a holder of its own, in this process as in another.
        TFileLock second(path);
        EXPECT_EQ(second.State(), TFileLock::TState::HeldElsewhere);
    }
    EXPECT_EQ(TFileLock(path).State(), TFileLock::TState::Held);  // released with its holder
    EXPECT_EQ(TFileLock((folder / "missing" / "program.lock").string()).State(), TFileLock::TState::NoFile);
    fs::create_symlink(path, folder / "link.lock");
    EXPECT_EQ(TFileLock((folder / "link.lock").string()).State(), TFileLock::TState::NoFile);
    fs::remove_all(folder);
}
