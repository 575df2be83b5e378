#pragma once
// Helpers of the Qt tests: pages on disk and reading a page's state (waiting: HeadlessQt.h).
#include <QString>
#include <QVariant>
#include <functional>
#include <string>

#include "platform/headlessqt/HeadlessQt.h"

class QTimer;
class QWebEngineView;

// Runs `script` in the view's page and waits for its value.
QVariant PageValue(QWebEngineView& view, const QString& script);

// Loads `path` into the view (as a file) and waits until it has loaded.
bool LoadAndWait(QWebEngineView& view, const std::function<void()>& load);

// A scratch folder of the test run, holding files written by WritePage.
std::string TestFolder();
// Writes `html` to a file in the scratch folder; returns its path.
std::string WritePage(const std::string& name, const std::string& html);

// While `timer` runs, closes the device test with its close button whenever it is open as a
// modal form, as a learner who skips it does (the first preview of a run opens it).
void SkipDeviceTestWhenItOpens(QTimer& timer);
