/*
 * Keeps a process-wide map from class name to creation function, and creates instances by name
 * from it. The map is filled either from a shared library's two exported entry points or directly
 * by the program. One mutex guards every access to the map. Registering a name again replaces the
 * earlier function.
 */
#include "platform/controlhost/ControlRegistry.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

namespace {

using TClassNameFn = const char* (*)();
using TCreateFn = void* (*)();

std::mutex registryMutex;
std::map<std::string, TCreateFn>& Registry() {
    // A function-local static is built on first use, so it is ready whenever the first
    // registration arrives.
    static std::map<std::string, TCreateFn> registry;
    return registry;
}

bool Refuse(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

}  // namespace

bool RegisterControlLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every symbol at load, so unresolved dependencies fail here. RTLD_LOCAL
    // keeps the library's symbols out of the global namespace, so several control libraries can
    // export the same entry-point names.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return Refuse(error, why ? why : "cannot load " + path);
    }
    auto className = reinterpret_cast<TClassNameFn>(dlsym(library, "TalvicControlClassName"));
    auto create = reinterpret_cast<TCreateFn>(dlsym(library, "TalvicControlCreate"));
    const char* name = className ? className() : nullptr;
    // A library lacking either symbol, or naming an empty class, is unloaded again and refused.
    // Only accepted libraries stay loaded.
    if (!create || !name || !*name) {
        dlclose(library);
        return Refuse(error, path + " is not a control library");
    }
    std::lock_guard lock(registryMutex);
    Registry()[name] = create;
    return true;
}

void RegisterControlClass(const std::string& className, void* (*create)()) {
    std::lock_guard lock(registryMutex);
    Registry()[className] = create;
}

void* CreateRegisteredControl(const std::string& className) {
    TCreateFn create;
    {
        std::lock_guard lock(registryMutex);
        auto it = Registry().find(className);
        if (it == Registry().end()) throw EControlError("Class not registered: " + className);
        create = it->second;
    }
    // The creation function runs outside the lock, so a creation function that registers or
    // creates controls itself does not deadlock on the mutex.
    void* instance = create();
    if (!instance) throw EControlError("Control could not be created: " + className);
    return instance;
}

bool IsControlRegistered(const std::string& className) {
    std::lock_guard lock(registryMutex);
    return Registry().count(className) != 0;
}

void ForgetControlRegistrations() {
    std::lock_guard lock(registryMutex);
    Registry().clear();
}
