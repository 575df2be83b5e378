// The program and the learner's walk through the demo course (the demo_walk_tests program) on
// an installation that its user may write only in "studyrecord", "log" and "temp", as a school
// installs it: every module works there (the walk's own checks) and nothing else in the
// installation changes. As root they run as the user "nobody", else as this user with the rest
// made read-only.
#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main/testing/ProgramRun.h"
#include "content/DemoTree.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvic::apptest::TProgramRun;

const char* const kWritable[] = {"studyrecord", "log", "temp"};

bool IsWritableFolder(const fs::path& root, const fs::path& path) {
    for (const char* folder : kWritable)
        if (path == root / folder) return true;
    return false;
}

// Each entry outside the writable folders (which are named only): its kind and mode, size and
// times of change.
std::map<std::string, std::string> TreeOutsideWritable(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path path = it->path();
        if (IsWritableFolder(root, path)) {
            tree[fs::relative(path, root).string()] = "the learner's";
            it.disable_recursion_pending();
            continue;
        }
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) continue;
        tree[fs::relative(path, root).string()] =
            std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
            "." + std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
            std::to_string(st.st_ctim.tv_nsec);
    }
    return tree;
}

std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changes;
    for (const auto& [path, look] : before) {
        const auto now = after.find(path);
        if (now == after.end()) changes.push_back("removed " + path);
        else if (now->second != look) changes.push_back("changed " + path);
    }
    for (const auto& [path, look] : after)
        if (!before.contains(path)) changes.push_back("added " + path);
    return changes;
}

void Own(const fs::path& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
        ASSERT_EQ(lchown(entry.path().c_str(), uid, gid), 0) << entry.path();
    }
}

// Takes the write permission of group and others, and of the owner when `owner`, from the whole
// tree but the writable folders.
void MakeReadOnly(const fs::path& root, bool owner) {
    const auto strip = owner ? fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write
                             : fs::perms::group_write | fs::perms::others_write;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (IsWritableFolder(root, it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_symlink()) fs::permissions(it->path(), strip, fs::perm_options::remove);
    }
    fs::permissions(root, strip, fs::perm_options::remove);
}

void GiveBackWrite(const fs::path& root) {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root, ignored); it != fs::recursive_directory_iterator(); ++it)
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
}

// Whether every folder down to `path` lets others through: an ordinary user reaches it.
bool OthersReach(fs::path path) {
    for (; path != path.root_path(); path = path.parent_path())
        if ((fs::status(path).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    return true;
}

class ReadOnlyInstallation : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() == 0) {
            if (!OthersReach(TALVIC_BINARY_DIR)) GTEST_SKIP() << "an ordinary user cannot reach " << TALVIC_BINARY_DIR;
            const passwd* nobody = getpwnam("nobody");
            uid_ = nobody ? nobody->pw_uid : 65534;
            gid_ = nobody ? nobody->pw_gid : 65534;
        } else {
            uid_ = geteuid();
            gid_ = getegid();
        }
        // In the build folder, where the walk's movie player finds the installation of a test
        // program and the user reaches the user's own folders (the temporary folder of this
        // test may be private).
        const std::string id = std::to_string(getpid());
        root_ = fs::path(TALVIC_BINARY_DIR) / ("walk_readonly_" + id);
        user_ = fs::path(TALVIC_BINARY_DIR) / ("walk_readonly_user_" + id);
        for (const fs::path& folder : {root_, user_}) fs::remove_all(folder);
        fs::copy(talvic::demo::DemoTreeDir(), root_, fs::copy_options::recursive);
        // What the walk expects this installation to have lost.
        fs::remove(root_ / "theme" / "default" / "sound" / "cheer.mp3");
        for (const char* folder : kWritable) {
            fs::create_directories(root_ / folder);
            Own(root_ / folder, uid_, gid_);
        }
        MakeReadOnly(root_, uid_ == geteuid());
        // The user's own folders.
        for (const char* folder : {"", "home", "runtime", "tmp", "pictures"}) {
            fs::create_directories(user_ / folder);
            fs::permissions(user_ / folder, fs::perms::owner_all);
            ASSERT_EQ(lchown((user_ / folder).c_str(), uid_, gid_), 0);
        }
    }
    void TearDown() override {
        if (root_.empty()) return;
        GiveBackWrite(root_);
        std::error_code ignored;
        for (const fs::path& folder : {root_, user_}) fs::remove_all(folder, ignored);
    }

    // Starts `program` as the user, from the installation's program folder (as a desktop
    // shortcut starts the program), with the user's own folders and `settings` in its
    // environment; its output goes to this test's.
    std::unique_ptr<TProgramRun> StartAsUser(const std::string& program, TEnvironment settings) {
        const fs::path home = user_ / "home";
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, fs::path>>{
                 {"HOME", home},
                 {"XDG_CACHE_HOME", home / ".cache"},
                 {"XDG_CONFIG_HOME", home / ".config"},
                 {"XDG_DATA_HOME", home / ".local" / "share"},
                 {"XDG_RUNTIME_DIR", user_ / "runtime"},
                 {"TMPDIR", user_ / "tmp"}})
            settings.emplace_back(name, value.string());
        // The web engine's sandbox needs namespaces that a test machine may not grant.
        settings.emplace_back("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::vector<std::string> arguments;
        std::string starter = program;
        if (geteuid() == 0) {
            starter = "/usr/bin/setpriv";
            arguments = {"--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups", "--",
                         program};
        }
        const fs::path here = fs::current_path();
        fs::current_path(root_ / "bin");
        auto run = std::make_unique<TProgramRun>(starter, arguments, settings);
        fs::current_path(here);
        EXPECT_GT(run->Pid(), 0) << starter;
        return run;
    }

    std::string Log() const {
        std::ifstream file(root_ / "log" / "talvic.log");
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    uid_t uid_ = 0;
    gid_t gid_ = 0;
    fs::path root_, user_;
};

TEST_F(ReadOnlyInstallation, EveryModuleOfTheWalkWorksAndNothingIsWrittenOutsideTheLearnersFolders) {
    const auto before = TreeOutsideWritable(root_);
    auto walk = StartAsUser(TALVIC_WALK_PROGRAM, {{"TALVIC_WALK_INSTALLATION", root_.string()},
                                                  {"TALVIC_WALK_PICTURES", (user_ / "pictures").string()}});
    EXPECT_EQ(walk->WaitForExit(12min), 0) << "the walk failed (its output is above)";
    EXPECT_EQ(Changes(before, TreeOutsideWritable(root_)), std::vector<std::string>{});
    // What the modules wrote went where the user may write.
    EXPECT_TRUE(fs::exists(root_ / "temp" / "checkRec_user_temp.wav"));
}

// The program itself: its start-up, its log from its own settings, its fonts and web engine,
// and its shutdown.
TEST_F(ReadOnlyInstallation, TheProgramStartsAndEndsThereWritingOnlyIntoTheLearnersFolders) {
    const auto before = TreeOutsideWritable(root_);
    auto program = StartAsUser((root_ / "bin" / "talvicApp").string(),
                               {{"QT_QPA_PLATFORM", "offscreen"},
                                {"TALVIC_AUDIO_DEVICE", "virtual"},
                                {"TALVIC_REGISTRY_FILE", "/nonexistent/talvic-readonly-test.reg"}});
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (Log().find("TGxModel.GetCourseSelectContent") == std::string::npos && program->Running() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(Log().find("TGxModel.GetCourseSelectContent"), std::string::npos) << "the course selection never showed\n"
                                                                                 << Log();
    ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
    EXPECT_EQ(program->WaitForExit(90s), 0);
    EXPECT_TRUE(talvic::apptest::EndsWithFooter(Log())) << Log();
    EXPECT_EQ(Changes(before, TreeOutsideWritable(root_)), std::vector<std::string>{});
}

}  // namespace
