/*
 * Tests the process helpers against the test binary itself and against a stamped shared-library
 * fixture. Covered are address-to-module lookup, path splitting, stamp reading including malformed
 * files, the replaceable debug channel, and id caching across threads and fork.
 */
#include <string>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "platform/process/Process.h"

using namespace talvic::process;

namespace {

// The fixture library is both loaded with dlopen and read as a plain file; its path is built from
// the build-directory macro.
const std::string kFixture = std::string(TALVIC_BINARY_DIR) + "/bin/process_stamped_fixture.so";

}  // namespace

TEST(Process, ProgramAndModulePaths) {
    const std::string program = ProgramPath();
    EXPECT_EQ(FileNameOf(program), "platform_process_tests");
    EXPECT_EQ(ModulePath(nullptr), program);
    // CurrentModule compiled into this executable returns an address in the program, so it maps to
    // the program path.
    EXPECT_EQ(ModulePath(CurrentModule()), program);

    void* lib = dlopen(kFixture.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto moduleOf = reinterpret_cast<TModuleHandle (*)()>(dlsym(lib, "fixture_module"));
    ASSERT_NE(moduleOf, nullptr);
    EXPECT_EQ(FileNameOf(ModulePath(moduleOf())), "process_stamped_fixture.so");
    // A function of the fixture and the fixture's static anchor lie in the same library, so both
    // addresses resolve to the same file.
    EXPECT_EQ(ModulePath(reinterpret_cast<const void*>(moduleOf)), ModulePath(moduleOf()));
    dlclose(lib);

    int onStack = 0;
    EXPECT_EQ(ModulePath(&onStack), "");  // no module holds a stack address
}

TEST(Process, PathParts) {
    struct Row {
        const char* path;
        const char* folder;
        const char* name;
        bool absolute;
    } rows[] = {
        {"/opt/talvic/bin/talvicApp", "/opt/talvic/bin", "talvicApp", true},
        {"/talvicApp", "/", "talvicApp", true},
        {"logs/app.log", "logs", "app.log", false},
        {"app.log", "", "app.log", false},
        {"", "", "", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(FolderOf(r.path), r.folder);
        EXPECT_EQ(FileNameOf(r.path), r.name);
        EXPECT_EQ(HasDrivePart(r.path), r.absolute);
    }
}

TEST(Process, FileVersionText) {
    EXPECT_EQ(FileVersionText(kFixture), "1.2.3.4");
    // The test program is built without the stamp section, so no version is found.
    EXPECT_EQ(FileVersionText(ProgramPath()), "");  // built without a stamp
    EXPECT_EQ(FileVersionText("/nonexistent/file"), "");

    // Files that only look like programs must not crash the reader.
    const std::string junk = ::testing::TempDir() + "found_not_elf_" + std::to_string(getpid()) + ".bin";
    // Correct magic, class and data bytes, with every other byte 0xFF. The section count and
    // offsets then point past the 64-byte file, and the bounds checks must turn these down.
    std::string bytes = "\x7F" "ELF\x02\x01\x01";
    bytes.resize(64, '\xFF');
    std::ofstream(junk, std::ios::binary) << bytes;
    EXPECT_EQ(FileVersionText(junk), "");
    std::ifstream original(kFixture, std::ios::binary);
    std::string truncated((std::istreambuf_iterator<char>(original)), {});
    // Half of a real library: its headers still parse, but reads beyond the cut fall short and
    // must give an empty result.
    truncated.resize(truncated.size() / 2);
    std::ofstream(junk, std::ios::binary | std::ios::trunc) << truncated;
    EXPECT_EQ(FileVersionText(junk), "");
}

TEST(Process, DebuggerChannelAndConsole) {
    // The suite is expected to run without a tracer, which the second DebugOutput relies on to
    // send nothing.
    EXPECT_FALSE(IsDebuggerAttached());
    std::string seen;
    SetDebugOutputSink([&](std::string_view text) { seen.append(text); });
    DebugOutput("line\r\n");
    // Passing nullptr restores the debugger channel; with no debugger attached, "not seen" goes
    // nowhere.
    SetDebugOutputSink(nullptr);
    DebugOutput("not seen");
    EXPECT_EQ(seen, "line\r\n");
    EXPECT_EQ(HasConsole(), isatty(STDOUT_FILENO) == 1);
}

TEST(Process, ProcessAndThreadIds) {
    EXPECT_EQ(CurrentProcessId(), static_cast<uint32_t>(getpid()));
    uint32_t other = 0;
    // The other thread caches its own id, which must differ from this thread's.
    std::thread([&] { other = CurrentThreadId(); }).join();
    EXPECT_NE(other, CurrentThreadId());
    EXPECT_EQ(CurrentThreadId(), static_cast<uint32_t>(syscall(SYS_gettid)));

    const pid_t child = fork();
    // The parent cached its pid above, before the fork. The child passes only if the atfork
    // handler cleared that cache, and the exit code carries the result.
    if (child == 0) _exit(CurrentProcessId() == static_cast<uint32_t>(getpid()) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
