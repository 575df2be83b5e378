#pragma once
// The form-library loader, owned by the main window: loads a form plug-in library and opens
// its form modally. No failure reaches the caller: a missing library or export opens nothing,
// and a failure raised inside the library is swallowed; each is logged with its reason.
#include <string>

#include "app/host/uGxLibrary.h"
#include "shared/model/uGxPluginContract.h"

class TGxModelBase;

class TGxFormDllHelper {
public:
    // Panel: the window's module area; AppWindow: the window that owns the main window. Both
    // are handed to OpenForm unchanged (not owned).
    TGxFormDllHelper(void* Panel, void* AppWindow, TGxLibraryLoader& Loader = TGxLibraryLoader::System());
    // Frees no library that is still loaded (Unload first).
    ~TGxFormDllHelper() = default;
    TGxFormDllHelper(const TGxFormDllHelper&) = delete;
    TGxFormDllHelper& operator=(const TGxFormDllHelper&) = delete;

    void SetModel(TGxModelBase* Model) { model_ = Model; }
    // Loads FileName (its handle replaces the loaded one), then AttachModel, AttachControl
    // with OnRequest, and OpenForm, which returns when the form has closed. Precede by Unload.
    void Open(const std::string& FileName);
    // Frees the loaded library; the handle stays when the system refuses.
    void Unload();
    bool IsLoaded() const { return libHandle_ != nullptr; }

    // The main window's request handler, handed to the form (RequestViewMethod of the window).
    TGxRequestMethod OnRequest;

private:
    void* panel_;
    void* appWindow_;
    TGxModelBase* model_ = nullptr;
    void* libHandle_ = nullptr;
    TGxLibraryCalls calls_;
};
