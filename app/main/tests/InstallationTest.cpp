// The installation as `cmake --install` lays it out, installed once into a temporary folder and
// moved to another one: it names neither the source tree nor the build tree, its programs and
// libraries find each other relative to themselves, and talvicApp runs from the moved tree
// with the build hidden from the loader.
#include <gtest/gtest.h>

#include <elf.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/main/testing/ProgramRun.h"
#include "shared/testing/CommandOutput.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/headlessqt/HeadlessQt.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvic::apptest::TProgramRun;
using talvic::testing::CommandOutput;

// Generous: the sanitizer builds start the web engine slowly on a busy machine.
constexpr auto kPatience = 120s;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// What the loader reads of a 64-bit ELF file's dynamic section; isElf is false for other files.
struct TElfFile {
    bool isElf = false;
    std::vector<std::string> needed;
    std::vector<std::string> runPaths;  // DT_RUNPATH and DT_RPATH, each as written
};

TElfFile ReadElf(const std::string& bytes) {
    TElfFile elf;
    if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, SELFMAG, ELFMAG) != 0) return elf;
    elf.isElf = true;
    Elf64_Ehdr header;
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto section = [&](size_t index) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + index * header.e_shentsize;
        if (at + sizeof s <= bytes.size()) std::memcpy(&s, bytes.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr dynamic = section(i);
        if (dynamic.sh_type != SHT_DYNAMIC) continue;
        const Elf64_Shdr strings = section(dynamic.sh_link);
        for (size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size; at += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry;
            std::memcpy(&entry, bytes.data() + at, sizeof entry);
            if (entry.d_tag == DT_NULL) break;
            const size_t text = strings.sh_offset + entry.d_un.d_val;
            if (text >= bytes.size()) continue;
            const std::string value = bytes.c_str() + text;
            if (entry.d_tag == DT_NEEDED) elf.needed.push_back(value);
            if (entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH) elf.runPaths.push_back(value);
        }
    }
    return elf;
}

class InstallationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char scratch[] = "/tmp/talvic-installation-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        scratch_ = scratch;
        const fs::path installed = scratch_ / "installed";
        Install(installed);
        // Moved, not copied: whatever the tree finds, it finds from where it now lies.
        root_ = scratch_ / "elsewhere" / "talvic";
        fs::create_directories(root_.parent_path());
        fs::rename(installed, root_);
    }
    static void TearDownTestSuite() { fs::remove_all(scratch_); }

    // cmake --install of the build into `prefix`; gives its output.
    static std::string Install(const fs::path& prefix) {
        int status = 0;
        const std::string output = CommandOutput(
            Quoted(TALVIC_CMAKE_COMMAND) + " --install " + Quoted(TALVIC_BINARY_DIR) + " --prefix " + Quoted(prefix) + " 2>&1",
            status);
        EXPECT_EQ(status, 0) << output;
        return output;
    }

    static inline fs::path scratch_;
    static inline fs::path root_;
};

TEST_F(InstallationTest, NoFileNamesTheBuildOrTheSourceTreeAndEveryRunPathIsRelative) {
    const std::string source = fs::path(TALVIC_SOURCE_DIR).lexically_normal().string();
    const std::string build = fs::path(TALVIC_BINARY_DIR).lexically_normal().string();
    int files = 0, elfFiles = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file()) continue;
        ++files;
        const std::string bytes = ReadFile(entry.path());
        const std::string name = entry.path().lexically_relative(root_).string();
        // The sanitizers' instrumentation names each source by the path the compiler was given,
        // whatever the prefix maps say; a sanitizer build is never shipped.
        if (!TALVIC_SANITIZED) {
            EXPECT_EQ(bytes.find(source), std::string::npos) << name << " names " << source;
            EXPECT_EQ(bytes.find(build), std::string::npos) << name << " names " << build;
        }
        const TElfFile elf = ReadElf(bytes);
        if (!elf.isElf) continue;
        ++elfFiles;
        for (const std::string& runPath : elf.runPaths) {
            std::istringstream entries(runPath);
            for (std::string folder; std::getline(entries, folder, ':');)
                EXPECT_EQ(folder.rfind("$ORIGIN", 0), 0u) << name << " looks for libraries in " << folder;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_GE(elfFiles, 6);  // the program, the outside components, drvsetup, the module libraries
}

TEST_F(InstallationTest, TalvicAppRunsFromTheMovedTreeWithTheBuildHiddenFromTheLoader) {
    const fs::path run = scratch_ / "run";
    fs::create_directories(run);
    TEnvironment settings = HeadlessQtEnvironment(run.string());
    const fs::path picture = run / "window.png";
    settings.emplace_back("TALVIC_WINDOW_PICTURE", picture.string());
    settings.emplace_back("TALVIC_MESSAGE_BOX_FILE", (run / "boxes.jsonl").string());
    settings.emplace_back("TALVIC_AUDIO_DEVICE", "virtual");
    settings.emplace_back("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-installation-test.reg");
    settings.emplace_back("LD_LIBRARY_PATH", "");
    // The quit message goes to the program's runtime folder; the program starts in a folder
    // that is neither the build's nor the installation's.
    for (const auto& [name, value] : settings)
        if (name == "XDG_RUNTIME_DIR") ::setenv(name.c_str(), value.c_str(), 1);
    const fs::path testFolder = fs::current_path();
    fs::current_path(run);
    TProgramRun program((root_ / "bin" / "talvicApp").string(), {}, settings);
    fs::current_path(testFolder);
    ASSERT_GT(program.Pid(), 0);

    const fs::path log = root_ / "log" / "talvic.log";
    const auto end = std::chrono::steady_clock::now() + kPatience;
    while (ReadFile(log).find("Window picture: ") == std::string::npos && program.Running() &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(50ms);
    ASSERT_NE(ReadFile(log).find("Window picture: " + picture.string()), std::string::npos) << ReadFile(log);
    EXPECT_EQ(ReadFile(picture).substr(0, 8), "\x89PNG\r\n\x1a\n");

    // Every file the running program maps lies in the moved tree or in the system's folders
    // (the web engine's cache and shared memory in its runtime folder are the test's).
    const std::string maps = ReadFile("/proc/" + std::to_string(program.Pid()) + "/maps");
    const std::vector<std::string> allowed = {root_.string() + "/", run.string() + "/", "/usr/", "/lib", "/etc/",
                                              "/var/", "/dev/", "/memfd:", "/SYSV"};
    std::set<std::string> outside;
    std::istringstream lines(maps);
    for (std::string line; std::getline(lines, line);) {
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        if (std::none_of(allowed.begin(), allowed.end(), [&](const std::string& folder) { return file.rfind(folder, 0) == 0; }))
            outside.insert(file);
    }
    EXPECT_TRUE(outside.empty()) << ::testing::PrintToString(outside);
    EXPECT_NE(maps.find(root_.string() + "/bin/ksveng.so"), std::string::npos) << maps;

    ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "1"));
    EXPECT_EQ(program.WaitForExit(kPatience), 0);
    EXPECT_TRUE(talvic::apptest::EndsWithFooter(ReadFile(log))) << ReadFile(log);
    EXPECT_FALSE(fs::exists(run / "boxes.jsonl")) << ReadFile(run / "boxes.jsonl");
}

// The packages the list names in its part derived from the ELF files, and in the whole list.
struct TPackageList {
    std::set<std::string> derived;
    std::set<std::string> all;
};

TPackageList ReadPackageList(const fs::path& file) {
    TPackageList list;
    bool derivedPart = true;
    std::istringstream lines(ReadFile(file));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# Needed without being named by any ELF file", 0) == 0) derivedPart = false;
        std::istringstream words(line.substr(0, line.find('#')));
        std::string package;
        if (!(words >> package)) continue;
        list.all.insert(package);
        if (derivedPart) list.derived.insert(package);
    }
    return list;
}

TEST_F(InstallationTest, RunTimePackagesAreTheListedOnes) {
#if TALVIC_SANITIZED
    GTEST_SKIP() << "a sanitizer build links the sanitizers' run-time libraries as well";
#endif
    // Each library once: the page modules' libraries are copies of one.
    std::string files;
    std::set<size_t> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file()) continue;
        const std::string bytes = ReadFile(entry.path());
        if (ReadElf(bytes).isElf && seen.insert(std::hash<std::string>{}(bytes)).second) files += " " + Quoted(entry.path());
    }
    // dpkg-shlibdeps reads a package description in the folder it runs in; an empty one will do.
    const fs::path work = scratch_ / "shlibdeps";
    fs::create_directories(work / "debian");
    std::ofstream(work / "debian" / "control").flush();
    int status = 0;
    const std::string output = CommandOutput("cd " + Quoted(work) + " && dpkg-shlibdeps -O --ignore-missing-info -l" +
                                                 Quoted(root_ / "bin") + files + " 2>" + Quoted(work / "warnings"),
                                             status);
    ASSERT_EQ(status, 0) << ReadFile(work / "warnings");
    const std::string prefix = "shlibs:Depends=";
    ASSERT_EQ(output.rfind(prefix, 0), 0u) << output;
    std::set<std::string> derived;
    std::istringstream dependencies(output.substr(prefix.size()));
    for (std::string dependency; std::getline(dependencies, dependency, ',');) {
        std::istringstream words(dependency);
        std::string package;
        if (words >> package) derived.insert(package);
    }

    const TPackageList listed = ReadPackageList(fs::path(TALVIC_SOURCE_DIR) / "scripts" / "runtime-packages");
    EXPECT_EQ(listed.derived, derived) << "scripts/runtime-packages lists other packages than the installation needs";
    // The archive's README names every one of them.
    const std::string readme = ReadFile(root_ / "README.txt");
    for (const std::string& package : listed.all) EXPECT_NE(readme.find(" " + package), std::string::npos) << package;
}

// Last: it installs over the tree the other cases look at.
TEST_F(InstallationTest, InstallingAgainKeepsTheLearnersRecordsAndRenewsTheRest) {
    const fs::path records = root_ / "studyrecord" / "studyrecord.db3";
    const fs::path configuration = root_ / "bin" / "talvicApp.config";
    const std::string shipped = ReadFile(configuration);
    std::ofstream(records, std::ios::app) << "the learner's records";
    std::ofstream(configuration, std::ios::trunc) << "changed";
    fs::last_write_time(configuration, fs::last_write_time(configuration) + std::chrono::hours(1));

    const std::string output = Install(root_);
    EXPECT_NE(output.find("Kept the learner's records"), std::string::npos) << output;
    EXPECT_TRUE(ReadFile(records).ends_with("the learner's records"));
    EXPECT_EQ(ReadFile(configuration), shipped);
}

}  // namespace
