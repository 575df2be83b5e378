#include "app/host/uGxView.h"

#include <exception>
#include <string>

#include "app/host/uGxFormDllHelper.h"
#include "app/host/uGxHostCallbacks.h"
#include "app/host/uGxMainWindowBase.h"

TGxView::TGxView(TGxLibraryLoader& Loader) : calls_(Loader) {}

TGxView::~TGxView() {
    if (libHandle_) calls_.Free(libHandle_);
    if (frmMain_) SetCallbackWindow(nullptr);
}

void TGxView::Attach(TGxMainWindowBase* FrmMain, TGxModelBase* Model) {
    frmMain_ = FrmMain;
    model_ = Model;
    FrmMain->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) { ForwardRequest(name, args); };
    FrmMain->OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
        ScriptInvoke(name, args);
    };
    if (TGxFormDllHelper* formDll = FrmMain->FormDll()) formDll->SetModel(Model);
    SetCallbackWindow(FrmMain);
}

bool TGxView::Load(const TGxViewLoadInfo& Info) {
    if (!BindLibrary(Info)) return false;
    busy_.SetValue(false);
    return frmMain_ && frmMain_->ShowModule(Info);
}

bool TGxView::BindLibrary(const TGxViewLoadInfo& Info) {
    if (Info.ModuleFile == Info.LibraryFile) return true;
    if (libHandle_) {
        if (!calls_.Free(libHandle_)) return false;
        libHandle_ = nullptr;
        scriptEntry_ = nullptr;
    }
    TGxLibraryLoader& loader = calls_.Loader();
    libHandle_ = loader.Load(Info.LibraryFile);
    if (!libHandle_) return false;
    try {
        auto attachModel = reinterpret_cast<TGxAttachModel>(loader.Find(libHandle_, GxExportName::AttachModel));
        auto attachControl = reinterpret_cast<TGxAttachControl>(loader.Find(libHandle_, GxExportName::AttachControl));
        auto attachCall = reinterpret_cast<TGxAttachCall>(loader.Find(libHandle_, GxExportName::AttachCall));
        auto attachInvoke = reinterpret_cast<TGxAttachInvoke>(loader.Find(libHandle_, GxExportName::AttachInvoke));
        auto onScriptInvoke =
            reinterpret_cast<TGxOnScriptInvoke>(loader.Find(libHandle_, GxExportName::OnScriptInvoke));
        if (!attachModel || !attachControl || !attachCall || !attachInvoke || !onScriptInvoke) return false;

        TGxLibraryCalls::TCall call(calls_, libHandle_);
        attachModel(model_);
        attachControl(OnViewRequest.Code, OnViewRequest.Data);
        switch (Info.Kind) {
            case ModuleKindSwf:
                attachCall(CallScript_swf);
                attachInvoke(InvokeScript_swf);
                break;
            case ModuleKindHtm:
                attachCall(CallScript_htm);
                attachInvoke(InvokeScript_htm);
                break;
            default:
                return false;
        }
        scriptEntry_ = onScriptInvoke;
        return true;
    } catch (...) {
        return false;
    }
}

void TGxView::ScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args) {
    if (!scriptEntry_ || busy_.GetValue()) return;
    const std::u16string name(Name);
    const std::vector<TVariant> args = VariantViews(Args);
    bool failed = false;
    std::string message;
    {
        TGxLibraryCalls::TCall call(calls_, libHandle_);
        try {
            scriptEntry_(name.c_str(), args.data(), static_cast<int32_t>(args.size()) - 1);
        } catch (const std::exception& e) {
            failed = true;
            message = e.what();
        } catch (...) {
            failed = true;
            message = "Module library failure";
        }
    }
    // Raised only now: the library may have been freed as the call ended.
    if (failed) throw EGxModuleCallError(message);
}

void TGxView::ForwardRequest(std::u16string_view EventName, std::u16string_view EventArgs) {
    if (OnViewRequest) OnViewRequest(std::u16string(EventName).c_str(), std::u16string(EventArgs).c_str());
}

void TGxView::PostToMain(intptr_t WParam, intptr_t LParam, uint32_t Msg) {
    if (frmMain_) frmMain_->PostMessage(Msg, WParam, LParam);
}
