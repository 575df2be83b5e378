/*
 * Loads a form plug-in and drives it through its three exports. Open loads the library through the
 * loader held in calls_, resolves the exports, then calls them in order under a TCall. While that
 * TCall is alive, a free of the same handle through calls_ is deferred until the call returns.
 * Unload frees through calls_, so it is subject to the same deferral.
 */
#include "app/host/uGxFormDllHelper.h"

#include "shared/foundation/zuntLogger.h"

TGxFormDllHelper::TGxFormDllHelper(void* Panel, void* AppWindow, TGxLibraryLoader& Loader)
    : panel_(Panel), appWindow_(AppWindow), calls_(Loader) {}

void TGxFormDllHelper::Open(const std::string& FileName) {
    TGxLibraryLoader& loader = calls_.Loader();
    std::string error;
    libHandle_ = loader.Load(FileName, error);
    if (!libHandle_) {
        // libHandle_ is null here, so IsLoaded reports false.
        LogError("TGxFormDllHelper.Open [%s] cannot be loaded: %s", {FileName, error});
        return;
    }
    TGxExport exports[] = {{GxExportName::AttachModel}, {GxExportName::AttachControl}, {GxExportName::OpenForm}};
    // When an export is missing, the library stays loaded and recorded in libHandle_.
    const std::string missing = FindExports(loader, libHandle_, exports);
    if (!missing.empty()) {
        LogError("TGxFormDllHelper.Open [%s] lacks the export %s", {FileName, missing});
        return;
    }
    // The form's requests may show another module meanwhile, which unloads this library:
    // the unload waits until OpenForm has returned.
    TGxLibraryCalls::TCall call(calls_, libHandle_);
    // Names the export being called, so the log says which step failed.
    const char* running = nullptr;
    try {
        running = GxExportName::AttachModel;
        reinterpret_cast<TGxAttachModel>(exports[0].Address)(model_);
        running = GxExportName::AttachControl;
        reinterpret_cast<TGxAttachControl>(exports[1].Address)(OnRequest.Code, OnRequest.Data);
        running = GxExportName::OpenForm;
        // Model and request handler are attached before the form opens, since OpenForm returns
        // only when the form has closed.
        reinterpret_cast<TGxOpenForm>(exports[2].Address)(panel_, appWindow_);
    } catch (...) {
        LogError("TGxFormDllHelper.Open [%s] failed in %s: %s", {FileName, running, CurrentFailureText()});
    }
}

void TGxFormDllHelper::Unload() {
    if (!libHandle_) return;
    const std::string path = calls_.Loader().PathOf(libHandle_);
    std::string error;
    // A deferred free also reports success, so the handle is cleared while the library is still
    // running its call.
    if (calls_.Free(libHandle_, error)) {
        libHandle_ = nullptr;
    } else {
        LogError("TGxFormDllHelper.Unload [%s] cannot be freed: %s", {path, error});
    }
}
