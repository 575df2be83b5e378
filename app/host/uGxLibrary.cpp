#include "app/host/uGxLibrary.h"

#include <dlfcn.h>

#include <algorithm>

void* TGxLibraryLoader::Load(const std::string& Path) { return dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL); }

bool TGxLibraryLoader::Free(void* Handle) { return dlclose(Handle) == 0; }

void* TGxLibraryLoader::Find(void* Handle, const char* Name) { return dlsym(Handle, Name); }

TGxLibraryLoader& TGxLibraryLoader::System() {
    static TGxLibraryLoader loader;
    return loader;
}

bool TGxLibraryCalls::Free(void* Handle) {
    if (std::find(running_.begin(), running_.end(), Handle) != running_.end()) {
        deferred_.push_back(Handle);
        return true;
    }
    return loader_.Free(Handle);
}

TGxLibraryCalls::TCall::TCall(TGxLibraryCalls& Calls, void* Handle) : calls_(Calls), handle_(Handle) {
    calls_.running_.push_back(Handle);
}

TGxLibraryCalls::TCall::~TCall() { calls_.Leave(handle_); }

void TGxLibraryCalls::Leave(void* Handle) {
    running_.erase(std::find(running_.begin(), running_.end(), Handle));
    if (std::find(running_.begin(), running_.end(), Handle) != running_.end()) return;
    // The last call has returned: pay the frees owed. A refusal now has nobody to tell; the
    // library then stays loaded, as it would have at the time of the free.
    for (auto it = deferred_.begin(); it != deferred_.end();) {
        if (*it == Handle) {
            loader_.Free(Handle);
            it = deferred_.erase(it);
        } else {
            ++it;
        }
    }
}
