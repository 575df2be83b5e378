/*
 * Binds a non-form module's script plug-in library and carries the module's calls into it. Attach
 * points the window's request and call events at ForwardRequest and ScriptInvoke. Load runs
 * BindLibrary, which frees the old library through calls_, loads the new one, resolves its exports
 * and runs the attach exports. BindLibrary and ScriptInvoke share libHandle_ and scriptEntry_, and
 * each call into the library holds a TCall, so a free requested meanwhile waits until that call
 * returns.
 */
#include "app/host/uGxView.h"

#include <exception>
#include <string>

#include "app/host/uGxFormDllHelper.h"
#include "app/host/uGxHostCallbacks.h"
#include "app/host/uGxMainWindowBase.h"
#include "platform/fatalsignal/FatalSignal.h"
#include "shared/foundation/zuntLogger.h"

TGxView::TGxView(TGxLibraryLoader& Loader) : calls_(Loader) {}

TGxView::~TGxView() {
    std::string error;
    if (libHandle_) calls_.Free(libHandle_, error);
    if (frmMain_) SetCallbackWindow(nullptr);
}

void TGxView::Attach(TGxMainWindowBase* FrmMain, TGxModelBase* Model) {
    frmMain_ = FrmMain;
    model_ = Model;
    // The lambdas capture this, so the view must outlive the window's use of these events.
    FrmMain->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) { ForwardRequest(name, args); };
    FrmMain->OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
        ScriptInvoke(name, args);
    };
    if (TGxFormDllHelper* formDll = FrmMain->FormDll()) formDll->SetModel(Model);
    SetCallbackWindow(FrmMain);
}

bool TGxView::Load(const TGxViewLoadInfo& Info) {
    talvic::fatalsignal::SetBoundModule(Info.LibraryFile);  // named by a crash from now on
    if (!BindLibrary(Info)) return false;
    // Cleared before ShowModule, so module calls that arrive while the module is being shown are
    // not dropped.
    busy_.SetValue(false);
    if (!frmMain_) return false;
    if (frmMain_->ShowModule(Info)) return true;
    if (Info.ModuleFile != Info.LibraryFile) frmMain_->ShowNoModule();
    return false;
}

bool TGxView::BindLibrary(const TGxViewLoadInfo& Info) {
    if (Info.ModuleFile == Info.LibraryFile) return true;
    TGxLibraryLoader& loader = calls_.Loader();
    std::string error;
    if (libHandle_) {
        const std::string bound = loader.PathOf(libHandle_);
        if (!calls_.Free(libHandle_, error)) {
            LogError("TGxView.BindLibrary [%s] cannot be freed: %s", {bound, error});
            return false;
        }
        // Cleared even when the free was only deferred; with scriptEntry_ null, ScriptInvoke drops
        // calls until a new bind succeeds.
        libHandle_ = nullptr;
        scriptEntry_ = nullptr;
    }
    const std::string& path = Info.LibraryFile;
    libHandle_ = loader.Load(path, error);
    if (!libHandle_) {
        LogError("TGxView.BindLibrary [%s] cannot be loaded: %s", {path, error});
        return false;
    }
    TGxExport exports[] = {{GxExportName::AttachModel}, {GxExportName::AttachControl}, {GxExportName::AttachCall},
                           {GxExportName::AttachInvoke}, {GxExportName::OnScriptInvoke}};
    const std::string missing = FindExports(loader, libHandle_, exports);
    // The library stays in libHandle_ without scriptEntry_: it is unbound, yet the next bind or
    // the destructor frees it.
    if (!missing.empty()) {
        LogError("TGxView.BindLibrary [%s] lacks the export %s", {path, missing});
        return false;
    }
    const char* running = nullptr;
    try {
        // One TCall spans all four attach calls, so a free requested inside any of them waits
        // until they have returned.
        TGxLibraryCalls::TCall call(calls_, libHandle_);
        running = GxExportName::AttachModel;
        reinterpret_cast<TGxAttachModel>(exports[0].Address)(model_);
        running = GxExportName::AttachControl;
        reinterpret_cast<TGxAttachControl>(exports[1].Address)(OnViewRequest.Code, OnViewRequest.Data);
        // Checked only after AttachModel and AttachControl have run, so a library of another kind
        // has already received both.
        if (Info.Kind != ModuleKindSwf && Info.Kind != ModuleKindHtm) {
            LogError("TGxView.BindLibrary [%s] is of kind %d, neither a movie nor a page", {path, Info.Kind});
            return false;
        }
        const bool movie = Info.Kind == ModuleKindSwf;
        running = GxExportName::AttachCall;
        reinterpret_cast<TGxAttachCall>(exports[2].Address)(movie ? CallScript_swf : CallScript_htm);
        running = GxExportName::AttachInvoke;
        reinterpret_cast<TGxAttachInvoke>(exports[3].Address)(movie ? InvokeScript_swf : InvokeScript_htm);
    } catch (...) {
        LogError("TGxView.BindLibrary [%s] failed in %s: %s", {path, running, CurrentFailureText()});
        return false;
    }
    scriptEntry_ = reinterpret_cast<TGxOnScriptInvoke>(exports[4].Address);
    return true;
}

void TGxView::ScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args) {
    if (!scriptEntry_ || busy_.GetValue()) return;
    const std::u16string name(Name);
    // The count passed is the last index, size minus one: three arguments give 2, and no arguments
    // give -1.
    const std::vector<TVariant> args = VariantViews(Args);
    bool failed = false;
    std::string message;
    {
        // The failure text is copied while the library is still mapped; the TCall's scope closes
        // before the throw.
        TGxLibraryCalls::TCall call(calls_, libHandle_);
        try {
            scriptEntry_(name.c_str(), args.data(), static_cast<int32_t>(args.size()) - 1);
        } catch (...) {
            failed = true;
            message = CurrentFailureText();
        }
    }
    // Raised only now: the library may have been freed as the call ended.
    if (failed) throw EGxModuleCallError(message);
}

void TGxView::ForwardRequest(std::u16string_view EventName, std::u16string_view EventArgs) {
    // The copies make null-terminated strings; the handler gets pointers that are valid only for
    // this call.
    if (OnViewRequest) OnViewRequest(std::u16string(EventName).c_str(), std::u16string(EventArgs).c_str());
}

void TGxView::PostToMain(intptr_t WParam, intptr_t LParam, uint32_t Msg) {
    if (frmMain_) frmMain_->PostMessage(Msg, WParam, LParam);
}
