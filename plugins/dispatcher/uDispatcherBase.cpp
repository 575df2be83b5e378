#include "plugins/dispatcher/uDispatcherBase.h"

#include <dlfcn.h>

#include "shared/model/uGxModelBase.h"

TDispatcherBase* gDispatcher = nullptr;
std::string gDispatcherLoadFailure;

GX_PLUGIN_EXPORT void AttachModel(TGxModelBase* Model) {
    if (gDispatcher) {
        gDispatcher->FModel = Model;
    } else if (Model) {
        // The host's log is where a failed module is looked for: tell it this library will
        // answer nothing, and why.
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&AttachModel), &self);
        const TVarRec args[] = {self.dli_fname ? self.dli_fname : "", gDispatcherLoadFailure};
        Model->LogError("Module library [%s] answers nothing: its load step failed: %s", args, 1);
    }
}

GX_PLUGIN_EXPORT void AttachControl(TGxRequestCode Code, void* Data) {
    if (gDispatcher) gDispatcher->FControl = {Code, Data};
}

GX_PLUGIN_EXPORT void AttachCall(TGxCallScript Fn) {
    if (gDispatcher) gDispatcher->FCallScript = Fn;
}

GX_PLUGIN_EXPORT void AttachInvoke(TGxInvokeScript Fn) {
    if (gDispatcher) gDispatcher->FInvokeScript = Fn;
}

GX_PLUGIN_EXPORT void OnScriptInvoke(const char16_t* Name, const TVariant* Args, int32_t ArgsHigh) {
    if (!gDispatcher) return;
    // Copies that own their values; released on every path, failures included.
    const TVariantArray copies = VariantCopies(Args, ArgsHigh);
    gDispatcher->OnScriptInvoke(Name ? std::u16string_view(Name) : std::u16string_view(), copies);
}
