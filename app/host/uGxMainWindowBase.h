#pragma once
// What the module host needs of the main window, free of any toolkit: the window shows the
// bound module, routes the module's calls, posts itself messages, owns the form-library
// loader and gives the script plug-ins' answers to its Flash player or web browser. The
// real window derives from it; tests do too.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "platform/format/SysFormat.h"
#include "platform/variant/Variant.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/model/uGxPluginContract.h"

class TGxFormDllHelper;

// The request that the controller's "post::" posts to the main window.
inline constexpr uint32_t WM_MODULE_POST = 0x7E8;

// A module host that script plug-ins answer through: the Flash player or the web browser.
// Neither operation raises; false means the call did not reach the movie or page.
class TGxScriptHost {
public:
    // One named text to the module (for a movie, the name "flashvars" in any case sets its
    // variables instead).
    virtual bool CallScript(std::u16string_view Name, std::u16string_view Value) = 0;
    // A module function called with typed values, rendered by their type codes.
    virtual bool InvokeScript(std::string_view Name, std::span<const TVarRec> Args) = 0;

protected:
    ~TGxScriptHost() = default;
};

class TGxMainWindowBase {
public:
    using TViewRequestEvent = std::function<void(std::u16string_view EventName, std::u16string_view EventArgs)>;
    using TScriptInvokeEvent = std::function<void(std::u16string_view Name, std::span<const TVariantValue> Args)>;

    // Where requests (names holding "::") go, and where every other module call goes; both
    // set by TGxView::Attach.
    TViewRequestEvent OnViewRequest;
    TScriptInvokeEvent OnScriptInvoke;

    // Shows a module that the view has bound: kind 0 a movie in the player, 1 a page in the
    // browser, 2 and 3 a form library through FormDll (returns after its form has closed);
    // false for any other kind.
    virtual bool ShowModule(const TGxViewLoadInfo& Info) = 0;
    // Shows no module: the form library unloaded, the player and the browser hidden, so that
    // no earlier page or movie stays on screen.
    virtual void ShowNoModule() = 0;
    // Posts a window message to the window, handled later on the user-interface thread.
    virtual void PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) = 0;
    virtual TGxScriptHost& Player() = 0;
    virtual TGxScriptHost& Browser() = 0;
    // The form-library loader the window owns; nullptr while it does not exist.
    virtual TGxFormDllHelper* FormDll() = 0;

    // Passes a request to OnViewRequest, if set.
    void RequestView(std::u16string_view EventName, std::u16string_view EventArgs);
    // RequestView as it crosses to form plug-ins, this window being the object.
    TGxRequestMethod RequestViewMethod() {
        return GxRequestMethodOf<TGxMainWindowBase, &TGxMainWindowBase::RequestView>(this);
    }

    // A call from the movie or page: a name holding "::" goes to RequestView with the text of
    // the first argument (empty without one), any other to OnScriptInvoke, if set. Failures
    // of the receivers are not caught. (The player first logs the call and stops a playing
    // movie before a request; see IsRequestName.)
    void RouteModuleCall(std::u16string_view Name, std::span<const TVariantValue> Args);
    static bool IsRequestName(std::u16string_view Name) { return Name.find(u"::") != std::u16string_view::npos; }

protected:
    TGxMainWindowBase() = default;
    ~TGxMainWindowBase() = default;
    TGxMainWindowBase(const TGxMainWindowBase&) = delete;
    TGxMainWindowBase& operator=(const TGxMainWindowBase&) = delete;
};
