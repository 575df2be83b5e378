#include "app/host/uGxFormDllHelper.h"

TGxFormDllHelper::TGxFormDllHelper(void* Panel, void* AppWindow, TGxLibraryLoader& Loader)
    : panel_(Panel), appWindow_(AppWindow), calls_(Loader) {}

void TGxFormDllHelper::Open(const std::string& FileName) {
    TGxLibraryLoader& loader = calls_.Loader();
    libHandle_ = loader.Load(FileName);
    if (!libHandle_) return;
    auto attachModel = reinterpret_cast<TGxAttachModel>(loader.Find(libHandle_, GxExportName::AttachModel));
    auto attachControl = reinterpret_cast<TGxAttachControl>(loader.Find(libHandle_, GxExportName::AttachControl));
    auto openForm = reinterpret_cast<TGxOpenForm>(loader.Find(libHandle_, GxExportName::OpenForm));
    if (!attachModel || !attachControl || !openForm) return;
    // The form's requests may show another module meanwhile, which unloads this library:
    // the unload waits until OpenForm has returned.
    TGxLibraryCalls::TCall call(calls_, libHandle_);
    try {
        attachModel(model_);
        attachControl(OnRequest.Code, OnRequest.Data);
        openForm(panel_, appWindow_);
    } catch (...) {
    }
}

void TGxFormDllHelper::Unload() {
    if (libHandle_ && calls_.Free(libHandle_)) libHandle_ = nullptr;
}
