#include "app/shell/uApplication.h"

#include "app/shell/core/uAppErrors.h"

void TTalvicApplication::PrepareAttributes() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

TTalvicApplication::TTalvicApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTalvicApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleAppError(e);
    }
    return false;
}
