#pragma once
// What tests of loadable libraries check again and again: whether a library is in the process,
// and which symbols it exports.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "shared/testing/CommandOutput.h"

namespace talvic::testing {

// Whether the file at Path (as loaded) is mapped into this process.
inline bool IsMapped(const std::string& Path) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with(Path)) return true;
    return false;
}

// The symbols a library defines in its dynamic table: its exports.
inline std::set<std::string> DefinedExports(const std::string& Library) {
    std::set<std::string> names;
    int status = 0;
    std::istringstream lines(CommandOutput("nm -D --defined-only --format=just-symbols '" + Library + "'", status));
    for (std::string name; std::getline(lines, name);) {
        if (!name.empty() && name.back() == '\r') name.pop_back();
        if (!name.empty()) names.insert(name);
    }
    return names;
}

}  // namespace talvic::testing
