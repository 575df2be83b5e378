// The load and unload steps of a script plug-in library. This file is linked last into the
// library, so its load step runs after every other static initialiser there; the unload step
// runs before the library's static objects are destroyed.
#include "plugins/dispatcher/uDispatcherBase.h"

__attribute__((weak)) void ScriptPluginUnloaded() {}

namespace {

__attribute__((constructor)) void DispatcherLibraryLoad() {
    try {
        gDispatcher = ScriptPluginLoad();
    } catch (...) {
        gDispatcher = nullptr;  // the exports then do nothing
    }
}

__attribute__((destructor)) void DispatcherLibraryUnload() {
    delete gDispatcher;
    gDispatcher = nullptr;
    ScriptPluginUnloaded();
}

}  // namespace
