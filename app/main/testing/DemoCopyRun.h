#pragma once
// Programs that build talvicApp's module host in their own process (benchmarks) run as talvicApp
// runs: from the bin folder of an installation, so the Flash control finds the installation's
// player, movies and font. The installation is a private copy of the demo installation
// (content/DemoTree.h) with a copy of the program in its bin folder.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/DemoTree.h"

namespace talvic::apptest {

// Call first in main(), before anything else starts. Outside a copy: copies the demo
// installation, puts this program into its bin folder and runs that copy with the same
// arguments in its place (never returns; ends the process with 1 when it cannot). Inside the
// copy: gives the copy's root, which the program removes when it is done.
inline std::filesystem::path RunInsideDemoCopy(char** argv, const std::string& label) {
    namespace fs = std::filesystem;
    constexpr char kCopyRoot[] = "TALVIC_DEMO_COPY_ROOT";
    if (const char* root = std::getenv(kCopyRoot)) return root;
    const fs::path root = talvic::demo::CopyDemoTree(label);
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path program = root / "bin" / self.filename();
    if (!error) fs::copy_file(self, program, fs::copy_options::overwrite_existing, error);
    if (!error) {
        setenv(kCopyRoot, root.c_str(), 1);
        execv(program.c_str(), argv);
    }
    std::perror("cannot run the program inside its copy of the demo installation");
    fs::remove_all(root, error);
    std::exit(1);
}

}  // namespace talvic::apptest
