#pragma once
// For tests and benchmarks of the Flash control (waiting and the headless run:
// platform/headlessqt/HeadlessQt.h).
#include <string>

#include "platform/headlessqt/HeadlessQt.h"

// A movie made for the tests (testing/movie), built beside the programs: "probe.swf".
std::u16string TestMovie(const std::string& name);
