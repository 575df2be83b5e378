#pragma once
// For tests: a private copy of the demo installation (installed by demo_installation).
// Link talvic_demo_fixture to get TALVIC_DEMO_DIR and the build order.
#include <filesystem>
#include <string>
#include <unistd.h>

namespace talvic::demo {

inline std::filesystem::path DemoTreeDir() {
    return std::filesystem::path(TALVIC_DEMO_DIR);
}

// Copies the whole demo tree to a fresh folder under the system's temporary folder whose name
// holds `label` and the process id; returns the copy's root (remove it when done).
inline std::filesystem::path CopyDemoTree(const std::string& label) {
    namespace fs = std::filesystem;
    fs::path target = fs::temp_directory_path() / ("talvic_demo_" + label + "_" + std::to_string(::getpid()));
    fs::remove_all(target);
    fs::copy(DemoTreeDir(), target, fs::copy_options::recursive);
    return target;
}

// The demo learner's records (content/learner/learner.sql), to be run on a copy's
// studyrecord/studyrecord.db3.
inline std::filesystem::path DemoLearnerSql() {
    return std::filesystem::path(TALVIC_DEMO_LEARNER_SQL);
}

}  // namespace talvic::demo
