#pragma once
// The program's application object.
#include <QApplication>

class TTalvicApplication : public QApplication {
public:
    // Settings that must precede the application object (the web engine shares GL contexts and
    // stays off the network; the Flash control's URL scheme).
    static void PrepareAttributes();

    TTalvicApplication(int& argc, char** argv);
    // An error that escapes an event handler, a Flash control's events included, goes to the
    // application's error handler and the loop goes on.
    bool notify(QObject* receiver, QEvent* event) override;
};
