#include "app/shell/uApplication.h"

#include "app/shell/core/uAppErrors.h"
#include "app/shell/uGxWebBrowser.h"
#include "outside/flashplayer/FlashPlayerControl.h"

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

TTalvicApplication::TTalvicApplication(int& argc, char** argv) : QApplication(argc, argv) {
    TFlashPlayerControl::SetEventErrorHandler([](const std::exception& error) { HandleAppError(error); });
}

bool TTalvicApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleAppError(e);
    }
    return false;
}
