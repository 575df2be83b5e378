/*
 * Checks TFileLock inside a fresh folder for each test: a second opening of a held path is refused
 * until its holder is destroyed, and each way the lock file cannot be had gives the expected state
 * and error number.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/mutex/FileLock.h"

namespace fs = std::filesystem;

namespace {

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes that share TempDir apart.
        folder_ = fs::path(::testing::TempDir()) / ("file_lock_" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(FileLockTest, OneHolderAtATime) {
    const std::string path = (folder_ / "program.lock").string();
    {
        TFileLock first(path);
        EXPECT_EQ(first.State(), TFileLock::TState::Held);
        // Every opening is a holder of its own, in this process as in another.
        TFileLock second(path);
        EXPECT_EQ(second.State(), TFileLock::TState::HeldElsewhere);
        // Error() stays 0 here because the constructor sets it only for NoFolder and Failed.
        EXPECT_EQ(second.Error(), 0);
    }
    EXPECT_EQ(TFileLock(path).State(), TFileLock::TState::Held);  // released with its holder
}

// A lock that cannot be had tells a missing folder (nothing to lock) from a file that is
// there but cannot serve as the lock.
TEST_F(FileLockTest, AFileThatCannotBeLockedIsToldFromAMissingFolder) {
    // O_NOFOLLOW makes both link rows fail with ELOOP whether or not the target exists, and
    // opening a folder read-write fails with EISDIR; none of these is EACCES, so the read-only
    // retry never runs.
    const struct {
        const char* name;
        std::function<void(const fs::path& place)> arrange;
        TFileLock::TState state;
        int error;
    } rows[] = {
        {"the folder is missing", [](const fs::path& place) { fs::remove(place.parent_path()); },
         TFileLock::TState::NoFolder, ENOENT},
        {"a file stands in the folder's place",
         [](const fs::path& place) {
             fs::remove(place.parent_path());
             std::ofstream(place.parent_path()) << "x";
         },
         TFileLock::TState::NoFolder, ENOTDIR},
        {"a link to a missing file", [](const fs::path& place) { fs::create_symlink(place.string() + ".gone", place); },
         TFileLock::TState::Failed, ELOOP},
        {"a link to a lock file",
         [](const fs::path& place) {
             std::ofstream(place.string() + ".real") << "";
             fs::create_symlink(place.string() + ".real", place);
         },
         TFileLock::TState::Failed, ELOOP},
        {"a folder of that name", [](const fs::path& place) { fs::create_directory(place); }, TFileLock::TState::Failed,
         EISDIR},
    };
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own numbered subfolder, so one row's arrangement cannot disturb the
        // next.
        const fs::path place = folder_ / std::to_string(index++) / "program.lock";
        fs::create_directories(place.parent_path());
        row.arrange(place);
        const TFileLock lock(place.string());
        EXPECT_EQ(lock.State(), row.state);
        EXPECT_EQ(lock.Error(), row.error);
    }
}

}  // namespace
