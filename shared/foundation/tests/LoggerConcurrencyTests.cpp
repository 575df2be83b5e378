// std::regex trips a false "may be used uninitialized" warning of GCC 12 in sanitizer builds.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "LogTestSupport.h"
#include "shared/foundation/zuntLogger.h"

// posix_spawn is given this process's environment explicitly, so the writer sees whatever the test
// has set.
extern char** environ;

using logtest::Lines;
using logtest::ReadFile;
using logtest::TempFolder;
using logtest::WriteFile;

namespace {

// A helper program built with the tests; it takes an ini file, a section, a line count and a trace
// file path, and the held-file test expects it to exit 0 when it logs and 1 when it cannot open
// the log.
const std::string kWriter = std::string(TALVIC_BINARY_DIR) + "/bin/logger_writer";

// Shared with CountFileWork, which the loggers call from any thread on entering and leaving a
// block of file work; g_inside is the number of blocks in progress.
std::atomic<int> g_inside{0};
std::atomic<bool> g_overlap{false};
std::atomic<long> g_blocks{0};

void CountFileWork(bool entering) {
    if (entering) {
        // fetch_add returns the count before this entry, so a nonzero value means another block,
        // of this or another logger, was already inside; the flag stays set until a test clears
        // it.
        if (g_inside.fetch_add(1) != 0) g_overlap = true;
        ++g_blocks;
    } else {
        g_inside.fetch_sub(1);
    }
}

// Every line of the log files whose names start with `stem` ("a" -> a.log, a_*.log).
std::vector<std::string> LogLines(const TempFolder& dir, const std::string& stem, int* files = nullptr) {
    std::vector<std::string> lines;
    int n = 0;
    for (const auto& name : dir.Files()) {
        // rfind at position 0 is a starts-with test: stem "a" keeps a.log and a_1.log but not
        // ab.log.
        if (name != stem + ".log" && name.rfind(stem + "_", 0) != 0) continue;
        ++n;
        // Files come in sorted name order, not time order, so the checks below count lines and
        // ignore their order.
        for (auto& line : Lines(ReadFile(dir / name))) lines.push_back(std::move(line));
    }
    if (files) *files = n;
    return lines;
}

// Checks that every numbered message 0..count-1 of each key appears once, in a whole line.
void ExpectAllLinesOnce(const std::vector<std::string>& lines, const std::regex& pattern, int keys, int count) {
    std::map<std::pair<std::string, int>, int> seen;
    for (const auto& line : lines) {
        // Empty lines and lines not opening with a bracket are not counted; a bracketed line must
        // match the whole pattern, so two messages run together fail here.
        if (line.empty() || line[0] != '[') continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, pattern)) << "torn line: " << line;
        ++seen[{m[1].str(), std::stoi(m[2].str())}];
    }
    // Three threads of 1500 lines must give 4500 distinct keys, each seen once, so no line was
    // lost or doubled across rollovers.
    EXPECT_EQ(seen.size(), static_cast<size_t>(keys * count));
    for (const auto& [key, times] : seen) EXPECT_EQ(times, 1) << key.first << " " << key.second;
}

pid_t SpawnWriter(const std::string& ini, const std::string& section, int count, const std::string& trace) {
    std::vector<std::string> args = {kWriter, ini, section, std::to_string(count), trace};
    std::vector<char*> argv;
    // argv points into args, which must outlive the posix_spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kWriter.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

int ExitCode(pid_t pid) {
    int status = 0;
    // A failed spawn, a failed wait or a child ended by a signal all give -1, so none of them
    // passes as exit 0.
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// File work never interleaves: in the trace of logger_writer processes every "+pid" is followed
// by its "-pid"; `processes` took part, with `blocks` blocks at least.
void ExpectFileWorkNeverInterleaves(const std::string& trace, size_t processes, long blocks) {
    // Every writer appends to one trace, a line per step, so the steps are read in pairs of entry
    // and leave.
    std::istringstream steps(ReadFile(trace));
    std::string enter, leave;
    std::set<std::string> pids;
    long seen = 0;
    while (std::getline(steps, enter)) {
        // An entry without a leave, or a leave for another pid, means two processes were inside at
        // once or one stopped inside.
        ASSERT_TRUE(std::getline(steps, leave));
        ASSERT_EQ(enter[0], '+') << "block " << seen;
        ASSERT_EQ(leave, "-" + enter.substr(1)) << "block " << seen;
        pids.insert(enter.substr(1));
        ++seen;
    }
    // Every process must appear, and `blocks` is a lower bound on the pairs seen.
    EXPECT_EQ(pids.size(), processes);
    EXPECT_GE(seen, blocks);
}

// The start of every line: date and time with milliseconds, level INF, then process and thread ids
// of at least four uppercase hex digits, and one space before the message.
const std::string kLine = R"(\[\d\d/\d\d/\d\d-\d\d:\d\d:\d\d \d\d\d\]\[INF\]\[Px[0-9A-F]{4,}\]\[Tx[0-9A-F]{4,}\] )";

}  // namespace

TEST(LoggerConcurrency, LoggersSharingAMutexNeverWorkAtOnce) {
    TempFolder dir("logger_threads");
    WriteFile(dir / "LogCfg.ini", "[a]\r\nfile=" + (dir / "a.log") + "\r\nmaxsize=30000\r\n[b]\r\nfile=" +
                                      (dir / "b.log") + "\r\nmaxsize=30000\r\n");
    g_overlap = false;
    g_blocks = 0;
    // The hook belongs to the logger class, not to one logger, so it is cleared below before later
    // tests run.
    TzuntLogger::SetFileWorkHook(CountFileWork);
    {
        // The scope destroys both loggers, and with them their open files, before the files are
        // read.
        TzuntLogger a, b;  // both for the program file: one mutex name
        ASSERT_TRUE(a.Open(dir / "LogCfg.ini", true, "a"));
        ASSERT_TRUE(b.Open(dir / "LogCfg.ini", true, "b"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                TzuntLogger& logger = t % 2 ? b : a;
                for (int i = 0; i < 1500; ++i) {
                    if (i % 100 == 0)
                        logger.Warning("thread %d line %d", {t, i});  // flushed at once
                    else
                        logger.Info("thread %d line %d", {t, i});
                }
            });
        }
        for (auto& t : threads) t.join();
    }
    TzuntLogger::SetFileWorkHook(nullptr);
    EXPECT_FALSE(g_overlap.load());
    // Six threads of 1500 lines make 9000 lines, so this asks for more than one block per line on
    // average.
    EXPECT_GT(g_blocks.load(), 9000);
    int filesA = 0, filesB = 0;
    // The level is INF or WAN because every hundredth line is a warning.
    const std::regex pattern(R"(\[\d\d/\d\d/\d\d-\d\d:\d\d:\d\d \d\d\d\]\[(?:INF|WAN)\]\[Px[0-9A-F]{4,}\]\[Tx[0-9A-F]{4,}\] thread (\d) line (\d+))");
    // Even threads write to a and odd ones to b, three threads each.
    ExpectAllLinesOnce(LogLines(dir, "a", &filesA), pattern, 3, 1500);
    ExpectAllLinesOnce(LogLines(dir, "b", &filesB), pattern, 3, 1500);
    // At 30000 bytes per file, 4500 lines per logger fill several files.
    EXPECT_GT(filesA, 3);  // rolled over several times
    EXPECT_GT(filesB, 3);
}

// Leaves the named mutex whose shared file is `path` so that every later wait on it fails: its
// owner ends while holding it, and the next owner releases it without making it consistent.
static void MakeUnrecoverable(const std::string& path) {
    // The mapping reads the shared file as a magic word followed by a process-shared pthread
    // mutex.
    struct SharedFile {  // the named mutex's layout
        uint64_t magic;
        pthread_mutex_t mutex;
    };
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    void* map = mmap(nullptr, sizeof(SharedFile), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    pthread_mutex_t* mutex = &static_cast<SharedFile*>(map)->mutex;
    // The thread ends while holding the robust mutex, leaving it with a dead owner.
    std::thread([mutex] { pthread_mutex_lock(mutex); }).join();
    // The next lock reports EOWNERDEAD; unlocking without pthread_mutex_consistent makes the
    // robust mutex unrecoverable, so every later lock fails.
    EXPECT_EQ(pthread_mutex_lock(mutex), EOWNERDEAD);
    pthread_mutex_unlock(mutex);
    munmap(map, sizeof(SharedFile));
}

// A named mutex that exists but cannot be waited for leaves the logger to its own lock: it
// still opens, and its threads' file work (roll-overs too) never runs at once.
TEST(LoggerConcurrency, AFailedWaitForTheNamedMutexFallsBackToTheOwnLock) {
    TempFolder dir("logger_failed_wait");
    const std::string runtime = dir / "runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = oldRuntime ? oldRuntime : "";
    // The named mutex files go to a fresh folder, so no other test shares them and their path
    // below is known.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);  // this test's mutexes alone
    const std::string ini = dir / "LogCfg.ini";
    WriteFile(ini, "[fw]\r\nfile=" + (dir / "fw.log") + "\r\nmaxsize=30000\r\n");
    g_overlap = false;
    g_blocks = 0;
    {
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open(ini, true, "fw"));
        // The name is read while the logger is open; the mutex file's path is built from it under
        // the runtime folder.
        const std::string name = logger.Mutex->Name();
        const auto sameMutex = TNamedMutex::CreateOrOpen(name);  // keeps it for the next opening
        logger.Close();
        MakeUnrecoverable(runtime + "/talvic-mutex/" + TNamedMutex::SafeFileName(name));
        // The damage is checked through the held handle before the logger opens again.
        ASSERT_FALSE(sameMutex->Wait());

        TzuntLogger::SetFileWorkHook(CountFileWork);
        // Open must still succeed, with the logger falling back to its own lock.
        ASSERT_TRUE(logger.Open(ini, true, "fw"));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 1500; ++i) logger.Info("thread %d line %d", {t, i});
                // Each thread's flush adds file work from all four threads at the end.
                logger.Flush();
            });
        for (auto& t : threads) t.join();
        logger.Close();
        TzuntLogger::SetFileWorkHook(nullptr);
    }
    // The old runtime folder is restored so later tests share the usual mutex files.
    if (oldRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(g_overlap.load());
    int files = 0;
    // Four threads of 1500 lines, each line once, in several rolled files.
    ExpectAllLinesOnce(LogLines(dir, "fw", &files), std::regex(kLine + R"(thread (\d) line (\d+))"), 4, 1500);
    EXPECT_GT(files, 3);  // rolled over several times
}

// A signal handler's line may come on any thread while the log rolls over or closes: it reads
// the file only as it was or as it is, and never a setting that changes.
TEST(LoggerConcurrency, TheSignalHandlersLineWhileTheFileRollsOverAndCloses) {
    TempFolder dir("logger_signal_close");
    const std::string ini = dir / "LogCfg.ini";
    WriteFile(ini, "[sc]\r\nfile=" + (dir / "sc.log") + "\r\nmaxsize=4000\r\n");
    TzuntLogger logger;
    ASSERT_TRUE(logger.Open(ini, true, "sc"));
    std::atomic<bool> closed{false};
    std::atomic<int> written{0};
    std::thread handler([&] {
        // Goes on until a while after the close.
        for (int after = 0; after < 1000; after += closed.load() ? 1 : 0) {
            logger.WriteFromSignalHandler("from the handler");
            ++written;
        }
    });
    for (int i = 0; i < 4000; ++i) logger.Info("line %d", {i});
    logger.Close();
    closed = true;
    handler.join();
    // More than 1000 writes means at least one came before the close.
    EXPECT_GT(written.load(), 1000);
    int files = 0;
    // Handler lines carry ERR; each line must be one whole normal line or one whole handler line,
    // so a write that lands while the file is swapped must not tear or merge lines.
    const std::regex whole(R"(\[[^\]]+\]\[(INF|ERR)\]\[Px[0-9A-F]{4,}\]\[Tx[0-9A-F]{4,}\] )"
                           R"((line \d+|from the handler))");
    for (const auto& line : LogLines(dir, "sc", &files)) {
        if (!line.empty() && line[0] == '[') {
            EXPECT_TRUE(std::regex_match(line, whole)) << line;
        }
    }
    // At 4000 bytes per file, 4000 lines give many rollovers for the handler's writes to meet.
    EXPECT_GT(files, 10);  // rolled over many times
}

TEST(LoggerConcurrency, HostAndPluginLoggersShareTheirMutex) {
    const std::string library = std::string(TALVIC_BINARY_DIR) + "/bin/foundation_plugin_fixture.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The fixture is loaded RTLD_LOCAL, and only its C entry points are looked up; its hook is set
    // through its own entry point, apart from the host's.
    auto openLog = reinterpret_cast<bool (*)(const char*, const char*)>(dlsym(handle, "fixture_open_log"));
    auto logLines = reinterpret_cast<void (*)(int, int)>(dlsym(handle, "fixture_log_lines"));
    auto closeLog = reinterpret_cast<void (*)()>(dlsym(handle, "fixture_close_log"));
    auto setHook = reinterpret_cast<void (*)(void (*)(bool))>(dlsym(handle, "fixture_set_file_work_hook"));
    auto mutexName = reinterpret_cast<const char* (*)()>(dlsym(handle, "fixture_mutex_name"));
    ASSERT_TRUE(openLog && logLines && closeLog && setHook && mutexName);

    TempFolder dir("logger_plugin");
    WriteFile(dir / "LogCfg.ini", "[logger_talvic]\r\nfile=" + (dir / "host.log") +
                                      "\r\nmaxsize=20000\r\n[logger_zureridi]\r\nfile=" + (dir / "plugin.log") +
                                      "\r\nmaxsize=20000\r\n");
    g_overlap = false;
    g_blocks = 0;
    TzuntLogger::SetFileWorkHook(CountFileWork);
    // Both hooks feed the same counters, so host and plugin file work at once would be caught.
    setHook(CountFileWork);
    {
        TzuntLogger host;
        ASSERT_TRUE(host.Open(dir / "LogCfg.ini", true, "logger_talvic"));
        ASSERT_TRUE(openLog((dir / "LogCfg.ini").c_str(), "logger_zureridi"));
        // Equal names mean the host and plugin loggers wait on one named mutex.
        EXPECT_EQ(std::string(mutexName()), host.Mutex->Name());  // both for the program file
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Odd threads log through the plugin, even ones through the host: two threads of
                // 1000 lines per side.
                if (t % 2) {
                    logLines(t, 1000);
                } else {
                    for (int i = 0; i < 1000; ++i) host.Info("thread %d line %d", {t, i});
                }
            });
        }
        for (auto& t : threads) t.join();
        // The plugin's log is closed, and its hook cleared below, before dlclose unloads its code.
        closeLog();
    }
    setHook(nullptr);
    TzuntLogger::SetFileWorkHook(nullptr);
    dlclose(handle);
    EXPECT_FALSE(g_overlap.load());
    const std::regex pattern(kLine + R"(thread (\d) line (\d+))");
    int hostFiles = 0, pluginFiles = 0;
    ExpectAllLinesOnce(LogLines(dir, "host", &hostFiles), pattern, 2, 1000);
    ExpectAllLinesOnce(LogLines(dir, "plugin", &pluginFiles), pattern, 2, 1000);
    EXPECT_GT(hostFiles, 2);
    EXPECT_GT(pluginFiles, 2);
}

TEST(LoggerConcurrency, TwoProcessesLogWithRollovers) {
    TempFolder dir("logger_processes");
    const std::string ini = dir / "LogCfg.ini";
    WriteFile(ini, "[pa]\r\nfile=" + (dir / "pa.log") + "\r\nmaxsize=40000\r\n[pb]\r\nfile=" + (dir / "pb.log") +
                       "\r\nmaxsize=40000\r\n");
    const std::string trace = dir / "trace.txt";
    const int count = 2000;
    // Both writers append to one trace, so it orders the blocks of both processes.
    const pid_t first = SpawnWriter(ini, "pa", count, trace);
    const pid_t second = SpawnWriter(ini, "pb", count, trace);
    EXPECT_EQ(ExitCode(first), 0);
    EXPECT_EQ(ExitCode(second), 0);

    // At least one block per line: two processes of 2000 lines each.
    ExpectFileWorkNeverInterleaves(trace, 2, 2 * count);

    int filesA = 0, filesB = 0;
    const auto linesA = LogLines(dir, "pa", &filesA);
    const auto linesB = LogLines(dir, "pb", &filesB);
    // Each line carries its section, its number and forty copies of one letter through the
    // backreference, so a line spliced from two writers fails to match.
    ExpectAllLinesOnce(linesA, std::regex(kLine + R"(proc (pa) line (\d+) ([a-z])\3{39})"), 1, count);
    ExpectAllLinesOnce(linesB, std::regex(kLine + R"(proc (pb) line (\d+) ([a-z])\3{39})"), 1, count);
    EXPECT_GT(filesA, 2);
    EXPECT_GT(filesB, 2);
}

TEST(LoggerConcurrency, AnotherProcessCannotOpenAHeldFile) {
    TempFolder dir("logger_held");
    const std::string ini = dir / "LogCfg.ini";
    WriteFile(ini, "[held]\r\nfile=" + (dir / "held.log") + "\r\n");
    TzuntLogger holder;
    ASSERT_TRUE(holder.Open(ini, true, "held"));
    holder.Info("holder line");
    // While the holder keeps the file open, a writer in another process exits 1; after Close the
    // same writer exits 0, and the holder's line is still in the file.
    EXPECT_EQ(ExitCode(SpawnWriter(ini, "held", -1, "")), 1);
    holder.Close();
    EXPECT_EQ(ExitCode(SpawnWriter(ini, "held", -1, "")), 0);
    const std::string text = ReadFile(dir / "held.log");
    EXPECT_NE(text.find("holder line"), std::string::npos);
}

// Where no runtime folder can hold the named mutex (each place is another user's), the logger
// still writes its whole log, its threads kept apart.
TEST(LoggerConcurrency, WithoutARuntimeFolderTheLogIsStillWritten) {
    // Root is needed to create places owned by another user and to switch the child to that user.
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the runtime folders must belong to another user";
    TempFolder dir("logger_no_runtime");
    // The user id comes from the pid: pid 123456 gives 40000 + 3456 = 43456.
    const uid_t user = 40000 + static_cast<uid_t>(getpid()) % 20000;  // one of its own
    const std::string runtime = dir / "runtime", home = dir / "home";
    // Removed before and after the run, as root creates it.
    const std::string tmpPlace = "/tmp/talvic-mutex-" + std::to_string(user);
    std::filesystem::remove_all(tmpPlace);
    // Root creates each place with mode 0700, so the user can use none of them for the mutex.
    for (const std::string& place : {runtime, home, tmpPlace}) {
        ASSERT_EQ(mkdir(place.c_str(), 0700), 0) << place;
        ASSERT_EQ(chmod(place.c_str(), 0700), 0);  // whatever the umask left
    }
    ASSERT_EQ(chown(dir.path().c_str(), user, user), 0);  // the log's folder is the user's
    // The user runs a copy in that folder: the build folder may lie where only root reaches.
    const std::string writer = dir / "logger_writer";
    std::filesystem::copy_file(kWriter, writer);
    const std::string ini = dir / "LogCfg.ini";
    WriteFile(ini, "[nr]\r\nfile=" + (dir / "nr.log") + "\r\nmaxsize=40000\r\n");
    const std::string trace = dir / "trace.txt";
    const int count = 1000;

    // fork rather than posix_spawn, so the child can set its environment and drop to the user
    // before exec.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        // Groups, then group, then user: once setuid has run, the process cannot change its groups
        // or group id; 126 and 127 keep a failed drop apart from a failed exec.
        if (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(126);
        const std::string countText = std::to_string(count);
        // With the extra argument "3" the checks below expect three keys, nr and a digit, of count
        // lines each, and at least three times count blocks from this one process.
        execl(writer.c_str(), writer.c_str(), ini.c_str(), "nr", countText.c_str(), trace.c_str(), "3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_EQ(ExitCode(child), 0) << "the logger could not be opened";
    std::filesystem::remove_all(tmpPlace);
    ExpectFileWorkNeverInterleaves(trace, 1, 3 * count);
    int files = 0;
    // All three keys share nr.log and its rolled files.
    ExpectAllLinesOnce(LogLines(dir, "nr", &files), std::regex(kLine + R"(proc (nr\d) line (\d+) ([a-z])\3{39})"), 3,
                       count);
    EXPECT_GT(files, 2);
}
