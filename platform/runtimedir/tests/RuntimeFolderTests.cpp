/*
 * Runs PrivateRuntimeFolder through a table of cases. Each case first sets up what already stands
 * at the runtime-folder and /tmp candidates, then checks which candidate comes back and that it is
 * a real 0700 folder of this user. HOME and XDG_RUNTIME_DIR are pointed at a fresh temporary tree,
 * so the home candidate is predictable, and both are restored at the end. Cases that need a folder
 * owned by another user can be prepared only as root, and are skipped otherwise.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/runtimedir/RuntimeFolder.h"

namespace fs = std::filesystem;
using talvic::runtime::PrivateRuntimeFolder;

namespace {

// What stands at a candidate's place before the folder is asked for.
enum class TFound { Nothing, Loose, Link, OtherUsers };
// The candidate a row expects; after the call it is turned into the matching path and compared
// with the result.
enum class TChosen { RuntimeFolder, Tmp, Home };

// The owner given to OtherUsers folders; the chown to it succeeds only as root, which is why
// Prepare checks geteuid first.
constexpr uid_t kOtherUser = 65534;

// Puts `found` at `path`; false when this user cannot make it (another user's folder needs root).
bool Prepare(const fs::path& path, TFound found, const fs::path& privateFolder) {
    switch (found) {
        case TFound::Nothing: return true;
        // Owned by this user but with mode 0755, so only the mode check under test can reject it.
        case TFound::Loose:
            fs::create_directory(path);
            fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
            return true;
        // A symlink to a 0700 folder of this user: stat through it would see a fitting folder, so
        // only an lstat-based check tells it apart.
        case TFound::Link:
            fs::create_directory_symlink(privateFolder, path);
            return true;
        case TFound::OtherUsers:
            if (geteuid() != 0) return false;
            fs::create_directory(path);
            fs::permissions(path, fs::perms::owner_all);
            return chown(path.c_str(), kOtherUser, kOtherUser) == 0;
    }
    return false;
}

// Restores a saved variable, including the case where it was unset before the test.
void SetOrUnset(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
}

std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TEST(RuntimeFolder, ARealPrivateFolderOfTheUserElseTheNextPlace) {
    struct Row {
        const char* name;
        bool runtimeSet;
        TFound inRuntime;
        TFound inTmp;
        TChosen chosen;
    } rows[] = {
        {"made in the runtime folder", true, TFound::Nothing, TFound::Nothing, TChosen::RuntimeFolder},
        {"a loose folder is passed over", true, TFound::Loose, TFound::Nothing, TChosen::Tmp},
        {"a link is passed over", true, TFound::Link, TFound::Nothing, TChosen::Tmp},
        {"another user's folder is passed over", true, TFound::OtherUsers, TFound::Nothing, TChosen::Tmp},
        {"no runtime folder: /tmp", false, TFound::Nothing, TFound::Nothing, TChosen::Tmp},
        // Names in /tmp can be guessed: another user who made it first gets nothing of ours.
        {"another user's /tmp folder: the home", false, TFound::Nothing, TFound::OtherUsers, TChosen::Home},
        {"a loose /tmp folder: the home", true, TFound::Loose, TFound::Loose, TChosen::Home},
    };
    char pattern[] = "/tmp/runtimedir_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path base = pattern;
    const fs::path runtime = base / "runtime", home = base / "home", mine = base / "mine";
    for (const fs::path& dir : {runtime, home, mine}) fs::create_directory(dir);
    const auto savedRuntime = Saved("XDG_RUNTIME_DIR"), savedHome = Saved("HOME");
    // A folder this user just made, so the home lookup accepts $HOME and the home candidate
    // becomes base/home/.cache/talvic-runtime/<name>.
    setenv("HOME", home.c_str(), 1);

    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Unique per process and row, so rows and earlier runs never meet in /tmp; for example,
        // pid 4321 on its third row gives "rtdir-4321-2".
        const std::string name = "rtdir-" + std::to_string(getpid()) + "-" + std::to_string(index++);
        // Built the same way as the /tmp candidate in the code under test, so the row can occupy
        // it beforehand.
        const fs::path inTmp = "/tmp/" + name + "-" + std::to_string(geteuid());
        if (!Prepare(runtime / name, row.inRuntime, mine) || !Prepare(inTmp, row.inTmp, mine)) {
            std::cout << "skipped (needs root): " << row.name << '\n';
            continue;
        }
        // Unsetting the variable makes the code skip the runtime candidate entirely.
        SetOrUnset("XDG_RUNTIME_DIR", row.runtimeSet ? std::optional<std::string>(runtime) : std::nullopt);

        const std::string made = PrivateRuntimeFolder(name);
        const fs::path expected = row.chosen == TChosen::RuntimeFolder ? runtime / name
                                  : row.chosen == TChosen::Tmp          ? inTmp
                                                                        : home / ".cache" / "talvic-runtime" / name;
        EXPECT_EQ(made, expected.string());
        struct stat st;
        // lstat rather than stat, so a returned symlink fails S_ISDIR instead of passing through
        // to its target.
        if (lstat(made.c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            ADD_FAILURE() << "no folder made";
        }
        // /tmp entries lie outside base and are removed per row; the runtime and home entries go
        // with base at the end.
        fs::remove_all(inTmp);
    }

    SetOrUnset("XDG_RUNTIME_DIR", savedRuntime);
    SetOrUnset("HOME", savedHome);
    fs::remove_all(base);
}
