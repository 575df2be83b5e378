/*
 * Test helpers that turn Qt's asynchronous calls into blocking ones by polling WaitUntil, and keep
 * the pages tests write in one scratch folder per run. PageValue and LoadAndWait return once their
 * callback has fired or the wait gives up.
 */
#include "app/shell/testing/QtPage.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

QVariant PageValue(QWebEngineView& view, const QString& script) {
    // Shared state lets a callback that fires after a timed-out wait still write into live memory;
    // on timeout the default QVariant comes back.
    auto result = std::make_shared<std::pair<bool, QVariant>>();
    view.page()->runJavaScript(script, [result](const QVariant& value) { *result = {true, value}; });
    WaitUntil([&] { return result->first; });
    return result->second;
}

bool LoadAndWait(QWebEngineView& view, const std::function<void()>& load) {
    auto finished = std::make_shared<bool>(false);
    // Connected before load() runs so an immediate finish is not missed, and disconnected
    // afterwards so later loads leave this flag alone.
    auto connection = QObject::connect(view.page(), &QWebEnginePage::loadFinished, [finished](bool) { *finished = true; });
    load();
    const bool ok = WaitUntil([&] { return *finished; });
    QObject::disconnect(connection);
    return ok;
}

std::string TestFolder() {
    // Computed once per process: XDG_RUNTIME_DIR when set, else /tmp, plus "/pages".
    static const std::string folder = [] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string dir = std::string(runtime ? runtime : "/tmp") + "/pages";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

std::string WritePage(const std::string& name, const std::string& html) {
    const std::string path = TestFolder() + "/" + name;
    std::ofstream(path, std::ios::binary) << html;
    return path;
}

void SkipDeviceTestWhenItOpens(QTimer& timer) {
    // Every 200 ms, clicks the visible child "btnQuit" of the active modal dialog, if any.
    QObject::connect(&timer, &QTimer::timeout, [] {
        auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (QWidget* quit = form ? form->findChild<QWidget*>("btnQuit") : nullptr; quit && quit->isVisible())
            QTest::mouseClick(quit, Qt::LeftButton);
    });
    timer.start(200);
}
