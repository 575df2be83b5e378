#include "app/shell/uApplication.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/uGxWebBrowser.h"
#include "outside/flashplayer/FlashPlayerControl.h"

void TTalvicApplication::PrepareAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TFlashPlayerControl::RegisterUrlScheme();
    // The web engine's processes (pages and movies) give back the memory of passing work, such
    // as compiling the movie player, instead of keeping it: a movie page otherwise holds on to
    // about a hundred megabytes it no longer uses. They read this when they start.
    constexpr char kTunables[] = "GLIBC_TUNABLES";
    const QByteArray tunables = qgetenv(kTunables);
    if (!tunables.contains("glibc.malloc.trim_threshold"))
        qputenv(kTunables, tunables + (tunables.isEmpty() ? "" : ":") + "glibc.malloc.trim_threshold=131072");
    TGxWebBrowser::KeepEngineOffTheNetwork();
}

TTalvicApplication::TTalvicApplication(int& argc, char** argv) : QApplication(argc, argv) {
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
