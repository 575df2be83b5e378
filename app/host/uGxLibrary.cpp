/*
 * Tracks the plug-in libraries opened through talvic::library. TGxLibraryLoader keeps a path and a
 * load count per handle, and closes on each Free. It forgets the handle only on the last load and
 * warns if the system keeps that library mapped. TGxLibraryCalls sits in front of Free: while a
 * TCall for a handle is alive, frees are queued and paid when the last call on that handle leaves.
 */
#include "app/host/uGxLibrary.h"

#include <algorithm>
#include <exception>

#include "platform/library/Library.h"
#include "shared/foundation/zuntLogger.h"

void* TGxLibraryLoader::Load(const std::string& Path, std::string& Error) {
    void* handle = talvic::library::Open(Path, &Error);
    if (handle) {
        // Repeated opens of one library return the same handle and share an entry, so two loads
        // give a count of 2.
        auto& [path, loads] = held_[handle];
        path = Path;
        ++loads;
    }
    return handle;
}

bool TGxLibraryLoader::Free(void* Handle, std::string& Error) {
    const auto held = held_.find(Handle);
    // A handle never recorded here is treated as its last load too.
    const bool lastLoad = held == held_.end() || held->second.second <= 1;
    bool stillMapped = false;
    // When Close fails, the count and the entry stay unchanged.
    if (!talvic::library::Close(Handle, &Error, lastLoad ? &stillMapped : nullptr)) return false;
    if (held == held_.end()) return true;
    if (lastLoad) {
        if (stillMapped)
            LogWarning("Module library [%s] stays mapped after it was freed: it can never be unloaded, so its next "
                       "load does not start it afresh",
                       {held->second.first});
        held_.erase(held);
    } else {
        --held->second.second;
    }
    return true;
}

void* TGxLibraryLoader::Find(void* Handle, const char* Name) { return talvic::library::Find(Handle, Name); }

std::string TGxLibraryLoader::PathOf(void* Handle) const {
    const auto held = held_.find(Handle);
    // An unknown handle gives an empty path.
    return held == held_.end() ? std::string() : held->second.first;
}

TGxLibraryLoader& TGxLibraryLoader::System() {
    // A single loader, created on first use, shared by every caller that takes the default.
    static TGxLibraryLoader loader;
    return loader;
}

std::string FindExports(TGxLibraryLoader& Loader, void* Handle, std::span<TGxExport> Exports) {
    std::string missing;
    for (TGxExport& e : Exports) {
        e.Address = Loader.Find(Handle, e.Name);
        // Resolves every export, even after one fails. Two missing names give "A, B".
        if (!e.Address) missing += (missing.empty() ? "" : ", ") + std::string(e.Name);
    }
    return missing;
}

std::string CurrentFailureText() {
    try {
        // Rethrows the exception being handled, so this may only be called inside a catch block.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Module library failure";
    }
}

bool TGxLibraryCalls::Free(void* Handle, std::string& Error) {
    // Each free during a running call adds one entry, so two frees owe two closes. Success is
    // reported at once.
    if (std::find(running_.begin(), running_.end(), Handle) != running_.end()) {
        deferred_.push_back(Handle);
        return true;
    }
    return loader_.Free(Handle, Error);
}

TGxLibraryCalls::TCall::TCall(TGxLibraryCalls& Calls, void* Handle) : calls_(Calls), handle_(Handle) {
    // Nested calls on one handle push it once each.
    calls_.running_.push_back(Handle);
}

TGxLibraryCalls::TCall::~TCall() { calls_.Leave(handle_); }

void TGxLibraryCalls::Leave(void* Handle) {
    // Erases one occurrence only; another left means an outer call on this handle is still
    // running.
    running_.erase(std::find(running_.begin(), running_.end(), Handle));
    if (std::find(running_.begin(), running_.end(), Handle) != running_.end()) return;
    // The last call has returned: pay the frees owed. A refusal now has nobody to answer; the
    // library then stays loaded, as it would have at the time of the free.
    for (auto it = deferred_.begin(); it != deferred_.end();) {
        if (*it == Handle) {
            const std::string path = loader_.PathOf(Handle);
            std::string error;
            if (!loader_.Free(Handle, error)) LogError("Module library [%s] cannot be freed: %s", {path, error});
            it = deferred_.erase(it);
        } else {
            ++it;
        }
    }
}
