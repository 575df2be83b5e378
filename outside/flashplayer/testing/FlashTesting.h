#pragma once
// For tests and benchmarks of the Flash control (waiting and the headless run:
// platform/headlessqt/HeadlessQt.h).
#include <string>

#include "platform/headlessqt/HeadlessQt.h"

class TFlashPlayerControl;

// The movie's answer to `request` (value XML) once it has come; empty when the call failed.
std::u16string AnswerOf(TFlashPlayerControl& control, const std::u16string& request);

// A movie made for the tests (testing/movie), built beside the programs: "probe.swf".
std::u16string TestMovie(const std::string& name);
