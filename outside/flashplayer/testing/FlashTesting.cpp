#include "outside/flashplayer/testing/FlashTesting.h"

#include "outside/flashplayer/FlashPlayerControl.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

void PrepareHeadlessRun() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_LOGGING_RULES", "qt.webenginecontext=false", 0);  // a start-up banner
    // The engine's sandbox refuses to run as root.
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    // The engine wants a private runtime folder; a test run may have none.
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("talvic-flash-tests-" + std::to_string(geteuid()));
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    TFlashPlayerControl::RegisterUrlScheme();
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;  // wakes the wait below at least this often
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::u16string TestMovie(const std::string& name) {
    return QDir(TALVIC_BINARY_DIR "/test-movies/").absoluteFilePath(QString::fromStdString(name)).toStdU16String();
}
