// The load and unload steps of a script plug-in library. This file is linked last into the
// library, so its load step runs after every other static initialiser there; the unload step
// runs before the library's static objects are destroyed.
#include <exception>
#include <string>

#include "plugins/dispatcher/uDispatcherBase.h"
#include "shared/foundation/zuntLogger.h"

__attribute__((weak)) void ScriptPluginUnloaded() {}

namespace {

__attribute__((constructor)) void DispatcherLibraryLoad() {
    try {
        gDispatcher = ScriptPluginLoad();
    } catch (const std::exception& e) {
        gDispatcher = nullptr;  // the exports then do nothing
        gDispatcherLoadFailure = e.what();
    } catch (...) {
        gDispatcher = nullptr;
        gDispatcherLoadFailure = "not a std::exception";
    }
    if (!gDispatcher && gDispatcherLoadFailure.empty()) gDispatcherLoadFailure = "it made no dispatcher";
    if (!gDispatcher) LogError("Script plug-in load step failed: %s", {gDispatcherLoadFailure});
}

__attribute__((destructor)) void DispatcherLibraryUnload() {
    delete gDispatcher;
    gDispatcher = nullptr;
    ScriptPluginUnloaded();
}

}  // namespace
