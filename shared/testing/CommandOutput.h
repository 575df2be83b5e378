#pragma once
// Tests that ask a system tool (nm, cmake, dpkg-shlibdeps) read its output through this.
#include <cstdio>
#include <memory>
#include <string>

namespace talvic::testing {

// Standard output of a shell command line; its wait status in `status` (-1: it did not start).
inline std::string CommandOutput(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    status = ::pclose(pipe);
    return output;
}

}  // namespace talvic::testing
