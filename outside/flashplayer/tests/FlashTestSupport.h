#pragma once
// Test support for the Flash control: a headless application and waiting on its events.
#include <functional>
#include <string>

// Runs the GoogleTest tests inside a QApplication with the control's URL scheme registered and
// the web engine set up to run offscreen (also as root, without a display). Use as main().
int RunFlashTests(int argc, char** argv);

// Processes events until `done` holds or `timeoutMs` passes; true when it held.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// A movie file of the tests, built beside the programs (e.g. "probe.swf").
std::u16string TestMovie(const std::string& name);
