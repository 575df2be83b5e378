#pragma once
// The program's application object.
#include <QApplication>
#include <QLocale>
#include <QString>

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

// The language of Qt's own texts (the standard buttons of message boxes) on a system of this
// language: the program's texts are Chinese, so a Chinese system keeps its own variant and
// any other system gets simplified Chinese ("zh_CN" or "zh_TW").
QString QtTextsLocale(const QLocale& system);
// Installs Qt's translations of its own texts (Qt's translations folder) for the system's
// language, replacing those installed before; false when they cannot be loaded.
bool InstallQtTranslations(const QLocale& system);
