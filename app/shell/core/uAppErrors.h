#pragma once
// Errors that reach the message loop: shown by the application's handler (the main window's
// box once it is up) and the program goes on.
#include <exception>
#include <functional>
#include <utility>

using TAppErrorHandler = std::function<void(const std::exception& Error)>;

// Replaces the handler; an empty one writes errors to standard error.
void SetAppErrorHandler(TAppErrorHandler handler);
void HandleAppError(const std::exception& error);

// Runs `work` at a boundary of the message loop (an event handler, a control's event): what it
// raises goes to the application's handler instead of the loop.
template <typename F>
void GuardAppErrors(F&& work) {
    try {
        std::forward<F>(work)();
    } catch (const std::exception& e) {
        HandleAppError(e);
    }
}
