#pragma once
// Helpers of the Qt tests: pages on disk, waiting for the loop, reading a page's state.
#include <QString>
#include <QVariant>
#include <functional>
#include <string>

class QWebEngineView;

// Processes events until `done` holds or `ms` have passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int ms = 30000);

// Runs `script` in the view's page and waits for its value.
QVariant PageValue(QWebEngineView& view, const QString& script);

// Loads `path` into the view (as a file) and waits until it has loaded.
bool LoadAndWait(QWebEngineView& view, const std::function<void()>& load);

// A scratch folder of the test run, holding files written by WritePage.
std::string TestFolder();
// Writes `html` to a file in the scratch folder; returns its path.
std::string WritePage(const std::string& name, const std::string& html);
