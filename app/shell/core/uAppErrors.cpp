/*
 * Keeps one error handler for the whole process; HandleAppError passes each error to it, or writes
 * its message to standard error when none is set.
 */
#include "app/shell/core/uAppErrors.h"

#include <cstdio>

namespace {
TAppErrorHandler& Handler() {
    // A function-local static is built on first use, so the handler exists even when a call comes
    // before other statics are ready.
    static TAppErrorHandler handler;
    return handler;
}
}  // namespace

void SetAppErrorHandler(TAppErrorHandler handler) { Handler() = std::move(handler); }

void HandleAppError(const std::exception& error) {
    if (Handler()) {
        Handler()(error);
        return;
    }
    std::fprintf(stderr, "%s\n", error.what());
}
