#pragma once
// The module view: binds the current module's script plug-in library, hands it the model,
// the controller's request handler and the host callbacks of the module's kind, forwards
// the module's calls to it, and drops them while a navigation runs (Busy) or nothing is bound.
// Runs on the user-interface thread only.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "app/host/uGxLibrary.h"
#include "platform/variant/Variant.h"
#include "shared/foundation/ZuntSafeFlag.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/model/uGxPluginContract.h"

class TGxMainWindowBase;
class TGxModelBase;

// A failure raised inside a module library while it handled a module call, carried to the
// call's raiser with the library's message (the library may be gone when it is shown).
class EGxModuleCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TGxView {
public:
    explicit TGxView(TGxLibraryLoader& Loader = TGxLibraryLoader::System());
    // Frees the bound library.
    ~TGxView();
    TGxView(const TGxView&) = delete;
    TGxView& operator=(const TGxView&) = delete;

    // Stores both (neither owned); routes the window's requests and module calls here, gives
    // the model to the window's form-library loader and the window to the host callbacks.
    void Attach(TGxMainWindowBase* FrmMain, TGxModelBase* Model);

    // Binds the module's library, clears Busy and shows the module (the window's result).
    // False when the bind fails; Busy is then left as it was. When a newly bound library's
    // module cannot be shown, the window shows none: the module on screen before would
    // otherwise call the new library.
    bool Load(const TGxViewLoadInfo& Info);
    // A form module (module file = library file) keeps the bound library: true at once.
    // Otherwise frees the bound library, loads Info.LibraryFile, finds the five exports and
    // calls the four attach exports. False when the old library cannot be freed (it stays
    // bound), the new one cannot be loaded, an export is missing, an attach export fails or
    // the kind is neither movie nor page; a loaded library then stays loaded, unbound. Each
    // false is logged with its reason.
    bool BindLibrary(const TGxViewLoadInfo& Info);

    // Delivers a module call to the bound library; dropped while Busy or unbound. A failure
    // inside the library arrives as EGxModuleCallError.
    void ScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args);
    // Calls OnViewRequest with both, if set.
    void ForwardRequest(std::u16string_view EventName, std::u16string_view EventArgs);
    // Posts Msg with both parameters to the main window.
    void PostToMain(intptr_t WParam, intptr_t LParam, uint32_t Msg);

    TZuntSafeBittag& Busy() { return busy_; }
    bool IsBound() const { return scriptEntry_ != nullptr; }

    // The controller's request handler, handed to every plug-in (set by TGxController::Init).
    TGxRequestMethod OnViewRequest;

private:
    TGxMainWindowBase* frmMain_ = nullptr;
    TGxModelBase* model_ = nullptr;
    void* libHandle_ = nullptr;
    TGxOnScriptInvoke scriptEntry_ = nullptr;
    TZuntSafeBittag busy_{false};
    TGxLibraryCalls calls_;
};
