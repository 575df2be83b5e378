#pragma once
// What tests of loadable libraries check again and again: whether a library is in the process,
// and which symbols it exports.
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>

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
    const std::string command = "nm -D --defined-only --format=just-symbols '" + Library + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string name(line);
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (!name.empty()) names.insert(name);
    }
    return names;
}

}  // namespace talvic::testing
