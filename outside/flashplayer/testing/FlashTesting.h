#pragma once
// For tests and benchmarks of the Flash control: a headless run and waiting on its events.
#include <functional>
#include <string>

// Sets the process up to run the web engine offscreen, also as root and without a display,
// and registers the control's URL scheme. Call first in main(), before QApplication exists.
void PrepareHeadlessRun();

// Processes events until `done` holds or `timeoutMs` passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// A movie made for the tests (testing/movie), built beside the programs: "probe.swf".
std::u16string TestMovie(const std::string& name);
