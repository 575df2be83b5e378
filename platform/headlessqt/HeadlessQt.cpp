/*
 * Prepares the process for Qt without a display. It builds the environment list and applies it
 * together with a fresh scratch folder that is removed at exit. It can describe a fixed-size
 * offscreen screen in that folder, and it pumps the event loop until a condition holds.
 */
#include "platform/headlessqt/HeadlessQt.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TEnvironment HeadlessQtEnvironment(const std::string& scratchFolder) {
    const std::string runtime = scratchFolder + "/runtime";
    const std::string cache = scratchFolder + "/cache";
    // mkdir leaves an existing folder as it is, so chmod forces 0700 on it too. Failures of either
    // call are not checked.
    for (const std::string& dir : {scratchFolder, runtime, cache}) {
        mkdir(dir.c_str(), 0700);
        chmod(dir.c_str(), 0700);
    }
    TEnvironment env = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"XDG_RUNTIME_DIR", runtime},
        {"XDG_CACHE_HOME", cache},
        {"QT_LOGGING_RULES", "qt.webenginecontext.info=false"},
    };
    if (geteuid() == 0) env.emplace_back("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return env;
}

namespace {
std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}
void RemoveScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(ScratchFolder(), ignored);
}
}  // namespace

void UseHeadlessQt() {
    char pattern[] = "/tmp/talvic-qt-XXXXXX";
    // When no folder can be made, nothing is set and ScratchFolder stays empty, which also turns
    // UseHeadlessScreen into a no-op.
    if (!mkdtemp(pattern)) return;
    ScratchFolder() = pattern;
    std::atexit(RemoveScratch);
    for (const auto& [name, value] : HeadlessQtEnvironment(pattern)) setenv(name.c_str(), value.c_str(), 1);
}

void UseHeadlessScreen(int width, int height) {
    if (ScratchFolder().empty()) return;
    const std::string file = ScratchFolder() + "/screen.json";
    std::ofstream(file) << R"({ "screens": [ { "name": "offscreen", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height
                        << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })" << '\n';
    // Overwrites the plain offscreen setting made by UseHeadlessQt with one that points at the
    // file.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).c_str(), 1);
}

bool WaitUntil(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    QTimer tick;  // wakes the wait at least this often
    // processEvents blocks until an event arrives. The 5 ms timer guarantees one does, so the
    // deadline is checked even when nothing else happens.
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
