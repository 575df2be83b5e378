#pragma once
// The program's application object.
#include <QApplication>

class TTalvicApplication : public QApplication {
public:
    // Settings that must precede the application object: the web engine shares GL contexts and
    // stays off the network, the Flash control's URL scheme, and the web engine's processes
    // return freed memory (an environment setting their C library reads).
    static void PrepareAttributes();
    // The program's screen where it runs on the offscreen window system (QT_QPA_PLATFORM is
    // "offscreen", no screen described): one of 1024 by 768 at 96 dpi, the window's size, instead
    // of Qt's 800 by 800, which would crop the window and its pictures. Call before the
    // application object exists; the object's constructor restores the setting.
    static void PrepareOffscreenScreen();

    TTalvicApplication(int& argc, char** argv);
    // An error that escapes an event handler, a Flash control's events included, goes to the
    // application's error handler and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};
