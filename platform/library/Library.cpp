#include "platform/library/Library.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>

#include "platform/library/LoaderReturn.h"

namespace talvic::library {
namespace {

// The load running on this thread. An exception that leaves a static initialiser reaches
// std::terminate inside the loader (C++ allows nothing else); while Armed, the terminate
// handler keeps its text and returns into the loader instead, which then finishes the load.
struct TOpening {
    bool Armed = false;
    bool Raised = false;
    std::string Text;
};
thread_local TOpening tOpening;

std::atomic<std::terminate_handler> gPreviousTerminate{nullptr};

std::string CurrentExceptionText() {
    try {
        std::rethrow_exception(std::current_exception());
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

// Ends the handling that std::terminate began: the exception is done with once its text is kept.
void EndCatch() { abi::__cxa_end_catch(); }

void OnTerminate() {
    if (tOpening.Armed && std::current_exception()) {
        // Nothing of this frame may need destroying: the frames above the loader are dropped.
        if (tOpening.Text.empty()) tOpening.Text = CurrentExceptionText();
        tOpening.Raised = true;
        ReturnToLoader(EndCatch);  // returns only when there is no way back
        tOpening.Raised = false;
    }
    if (std::terminate_handler previous = gPreviousTerminate.load()) previous();
    std::abort();
}

// Installed once for the process: set_terminate is process-wide, and handing it back after
// each load would race with loads on other threads.
void InstallTerminateHandler() {
    static std::once_flag once;
    std::call_once(once, [] { gPreviousTerminate = std::set_terminate(OnTerminate); });
}

// Which object a handle names, to look for it once it was freed.
struct TMapping {
    std::string Name;
    uintptr_t Base = 0;
};

TMapping MappingOf(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return {};
    return {map->l_name ? map->l_name : "", static_cast<uintptr_t>(map->l_addr)};
}

bool IsMapped(const TMapping& mapping) {
    auto visit = [](dl_phdr_info* info, size_t, void* data) -> int {
        const auto* wanted = static_cast<const TMapping*>(data);
        return info->dlpi_addr == wanted->Base && info->dlpi_name && wanted->Name == info->dlpi_name;
    };
    return dl_iterate_phdr(visit, const_cast<TMapping*>(&mapping)) != 0;
}

std::string LoaderError() {
    const char* reason = dlerror();
    return reason ? reason : "unknown reason";
}

}  // namespace

void* Open(const std::string& Path, std::string* Error) noexcept {
    InstallTerminateHandler();
    tOpening = {true, false, {}};
    dlerror();
    void* handle = OpenBeyondUnwinding(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    tOpening.Armed = false;
    std::string reason;
    if (!handle) {
        reason = LoaderError();
    } else if (tOpening.Raised) {
        reason = Path + ": an initialiser raised: " + tOpening.Text;
        bool stillMapped = false;
        Close(handle, nullptr, &stillMapped);  // runs the destructors of what was made, and unmaps it
        if (stillMapped) reason += " (it stays mapped: it can never be unloaded)";
        handle = nullptr;
    }
    tOpening = {};
    if (Error) *Error = reason;
    return handle;
}

bool Close(void* Handle, std::string* Error, bool* StillMapped) {
    const TMapping mapping = StillMapped ? MappingOf(Handle) : TMapping();
    dlerror();
    if (dlclose(Handle) != 0) {
        if (Error) *Error = LoaderError();
        if (StillMapped) *StillMapped = true;
        return false;
    }
    if (Error) Error->clear();
    if (StillMapped) *StillMapped = IsMapped(mapping);
    return true;
}

void* Find(void* Handle, const char* Name) { return dlsym(Handle, Name); }

}  // namespace talvic::library
