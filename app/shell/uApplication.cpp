#include "app/shell/uApplication.h"

#include "app/shell/core/uAppErrors.h"
#include "app/shell/uGxWebBrowser.h"
#include "outside/flashplayer/FlashPlayerControl.h"

void TTalvicApplication::PrepareAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TFlashPlayerControl::RegisterUrlScheme();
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
