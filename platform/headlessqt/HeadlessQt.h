#pragma once
// Runs of Qt widgets and web pages without a display (tests and benchmarks): the offscreen
// window system, the web engine's sandbox off when running as root (it cannot start
// otherwise), a private runtime folder and a scratch cache, and no start-up banner of the
// engine; and waiting on the event loop.
#include <functional>
#include <string>
#include <utility>
#include <vector>

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// The settings, with the runtime and cache folders under `scratchFolder` (created, 0700).
TEnvironment HeadlessQtEnvironment(const std::string& scratchFolder);

// Applies them to this process (and so to the programs it starts), with a scratch folder of
// its own that is removed when the process ends. Call before the application object exists.
void UseHeadlessQt();

// Gives the offscreen window system one screen of width by height pixels at 96 dpi (a
// description file in the scratch folder) instead of its small default. Call after
// UseHeadlessQt and before the application object exists.
void UseHeadlessScreen(int width, int height);

// Processes events until `done` holds or `ms` have passed; returns done(). `done` is looked at
// after every batch of events, so a wait ends as soon as what it waits for has happened.
bool WaitUntil(const std::function<bool()>& done, int ms = 60000);
