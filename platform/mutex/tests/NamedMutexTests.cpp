/*
 * Tests TNamedMutex in one process and against a helper program started with posix_spawn: how
 * names become file names, the alreadyExisted report, exclusion and nested waits across threads,
 * exclusion across processes, and release when the owning process is killed. Names carry the
 * process id, so simultaneous test runs use different mutexes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/mutex/NamedMutex.h"

extern char** environ;

namespace {

const std::string kHelper = std::string(TALVIC_BINARY_DIR) + "/bin/named_mutex_helper";

std::string UniqueName(const std::string& what) {
    return "ZUNT_Found_Test::" + what + "::" + std::to_string(getpid());
}

pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), kHelper);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kHelper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Returns -1 when waitpid fails or the child did not exit normally; otherwise the helper's exit
// code, where 1 means the mutex already existed, 0 that it did not, 2 bad arguments and 3 a failed
// open.
int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(NamedMutex, SafeFileNames) {
    struct Row {
        const char* name;
    } rows[] = {{"ZUNT_Logger_Mutex::talvicApp"}, {"../../etc/passwd"}, {"/abs/path"}, {".hidden"},
                {"a b\\c\n"}, {"\xE4\xB8\xAD"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string file = TNamedMutex::SafeFileName(r.name);
        EXPECT_EQ(file.find('/'), std::string::npos);
        // Worked: ".hidden" becomes "%2Ehidden", because a dot is kept only after the first
        // character.
        EXPECT_NE(file.front(), '.');
        EXPECT_EQ(file.find_first_of(" \\\n:"), std::string::npos);
    }
    EXPECT_EQ(TNamedMutex::SafeFileName("ZUNT_TALVIC10"), "ZUNT_TALVIC10");
    // Different names never share a file.
    EXPECT_NE(TNamedMutex::SafeFileName("a/b"), TNamedMutex::SafeFileName("a_b"));
    // '%' is itself encoded, so "a%2Fb" becomes "a%252Fb" and cannot meet the "a%2Fb" made from
    // "a/b".
    EXPECT_NE(TNamedMutex::SafeFileName("a/b"), TNamedMutex::SafeFileName("a%2Fb"));
    const std::string longName(1000, 'x');
    // 1000 x's exceed 180 characters, so the name is cut to 120 characters plus "~" and a 16-digit
    // hash, 137 in all; only the hash tells the two long names apart.
    EXPECT_LE(TNamedMutex::SafeFileName(longName).size(), 200u);
    EXPECT_NE(TNamedMutex::SafeFileName(longName), TNamedMutex::SafeFileName(longName + "y"));
}

TEST(NamedMutex, TellsWhetherItAlreadyExisted) {
    const std::string name = UniqueName("exists");
    bool existed = true;
    auto first = TNamedMutex::CreateOrOpen(name, &existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    auto second = TNamedMutex::CreateOrOpen(name, &existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(ExitCode(Spawn({"exists", name})), 1);  // another process sees it
    // With both handles gone, no process holds a shared flock on the file, so the helper gets it
    // exclusively, reinitialises it and reports it as new.
    first.reset();
    second.reset();
    EXPECT_EQ(ExitCode(Spawn({"exists", name})), 0);
    TNamedMutex::CreateOrOpen(name, &existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(TNamedMutex::CreateOrOpen(""), nullptr);
}

TEST(NamedMutex, ExcludesThreadsAndCountsNestedWaits) {
    const std::string name = UniqueName("threads");
    // keep holds the name open throughout, so every thread's CreateOrOpen joins the same shared
    // mutex through the registry.
    auto keep = TNamedMutex::CreateOrOpen(name);
    ASSERT_NE(keep, nullptr);
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            auto mutex = TNamedMutex::CreateOrOpen(name);  // each thread its own handle
            for (int i = 0; i < 2000; ++i) {
                TNamedMutexLock outer(mutex.get());
                TNamedMutexLock inner(mutex.get());  // the owner may wait again
                // A separate read and write would lose increments if two threads ever held the
                // mutex at once; 6 threads of 2000 rounds must give 12000.
                const long seen = counter;
                counter = seen + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 6 * 2000);
}

TEST(NamedMutex, ExcludesOtherProcesses) {
    const std::string name = UniqueName("processes");
    const std::string file = ::testing::TempDir() + "found_mutex_counter_" + std::to_string(getpid());
    std::ofstream(file) << 0;
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) children.push_back(Spawn({"count", name, file, "300"}));
    for (pid_t c : children) EXPECT_EQ(ExitCode(c), 0);
    long value = 0;
    std::ifstream(file) >> value;
    // Each helper runs 300 read-add-write cycles on the file under the mutex; any overlap would
    // leave fewer than 900.
    EXPECT_EQ(value, 3 * 300);
}

TEST(NamedMutex, ReleasedWhenTheOwningProcessDies) {
    const std::string name = UniqueName("dies");
    const std::string marker = ::testing::TempDir() + "found_mutex_marker_" + std::to_string(getpid());
    unlink(marker.c_str());
    auto mutex = TNamedMutex::CreateOrOpen(name);
    ASSERT_NE(mutex, nullptr);
    const pid_t child = Spawn({"hold", name, marker});
    struct stat st;
    // Polls up to 1000 times at 10 ms for the helper's marker, so about 10 seconds at most.
    for (int i = 0; i < 1000 && stat(marker.c_str(), &st) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(stat(marker.c_str(), &st), 0) << "helper never took the mutex";
    // Killed while holding the robust mutex, the helper leaves it owner-dead; Wait then takes it,
    // marks it consistent and returns true rather than blocking for ever.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(mutex->Wait());
    mutex->Release();
}
