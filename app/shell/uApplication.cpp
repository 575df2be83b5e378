#include "app/shell/uApplication.h"

#include <unistd.h>

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/uGxWebBrowser.h"
#include "outside/flashplayer/FlashPlayerControl.h"

namespace {

constexpr char kPlatformSetting[] = "QT_QPA_PLATFORM";
constexpr char kOffscreen[] = "offscreen";

// The screen description PrepareOffscreenScreen wrote; read while the application object is made.
std::string& OffscreenScreenFile() {
    static std::string file;
    return file;
}

}  // namespace

void TTalvicApplication::PrepareAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TFlashPlayerControl::RegisterUrlScheme();
    TGxWebBrowser::RegisterPageScheme();
    // The web engine's processes (pages and movies) give back the memory of passing work, such
    // as compiling the movie player, instead of keeping it: a movie page otherwise holds on to
    // about a hundred megabytes it no longer uses. They read this when they start.
    constexpr char kTunables[] = "GLIBC_TUNABLES";
    const QByteArray tunables = qgetenv(kTunables);
    if (!tunables.contains("glibc.malloc.trim_threshold"))
        qputenv(kTunables, tunables + (tunables.isEmpty() ? "" : ":") + "glibc.malloc.trim_threshold=131072");
    TGxWebBrowser::KeepEngineOffTheNetwork();
}

void TTalvicApplication::PrepareOffscreenScreen() {
    if (qgetenv(kPlatformSetting) != kOffscreen) return;
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    std::string file = (folder.empty() ? "/tmp" : folder) + "/talvic-screen-XXXXXX";
    const int fd = mkstemp(file.data());
    if (fd < 0) return;
    close(fd);
    if (!(std::ofstream(file) << R"({ "screens": [ { "name": "offscreen", "x": 0, "y": 0, "width": 1024, "height": 768,)"
                                 R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 } ] })")) {
        unlink(file.c_str());
        return;
    }
    OffscreenScreenFile() = file;
    qputenv(kPlatformSetting, QByteArray(kOffscreen) + ":configfile=" + QByteArray::fromStdString(file));
}

TTalvicApplication::TTalvicApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The window system has read the screen: the programs this one starts get the setting as given.
    if (std::string& screen = OffscreenScreenFile(); !screen.empty()) {
        unlink(screen.c_str());
        screen.clear();
        qputenv(kPlatformSetting, kOffscreen);
    }
    TFlashPlayerControl::SetEventErrorHandler([](const std::exception& error) { HandleAppError(error); });
    InstallQtTranslations(QLocale::system());
}

QString QtTextsLocale(const QLocale& system) {
    if (system.language() != QLocale::Chinese) return "zh_CN";
    const bool traditional = system.script() == QLocale::TraditionalChineseScript ||
                             system.territory() == QLocale::Taiwan || system.territory() == QLocale::HongKong ||
                             system.territory() == QLocale::Macao;
    return traditional ? "zh_TW" : "zh_CN";
}

bool InstallQtTranslations(const QLocale& system) {
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    installed = translator;
    return translator->load("qtbase_" + QtTextsLocale(system), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(translator);
}

bool TTalvicApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleAppError(e);
    }
    return false;
}
