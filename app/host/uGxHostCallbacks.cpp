/*
 * Entry points that script plug-ins call to reach the single registered main window. Each converts
 * its C arguments: a null text becomes an empty view, and an argument array with its last index
 * becomes a span. Each then runs the window call inside Guarded. Guarded returns false when no
 * window is set and turns any exception into a log line and false.
 */
#include "app/host/uGxHostCallbacks.h"

#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "app/host/uGxMainWindowBase.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/uModuleLog.h"
#include "shared/foundation/zuntLogger.h"

namespace {

TGxMainWindowBase* gCallbackWindow = nullptr;

// Null becomes an empty view rather than a null pointer.
std::u16string_view View(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// ArgsHigh is the index of the last element, so 2 means three arguments. A null array or a
// negative index gives no arguments.
std::span<const TVarRec> Run(const TVarRec* Args, int32_t ArgsHigh) {
    if (!Args || ArgsHigh < 0) return {};
    return {Args, static_cast<size_t>(ArgsHigh) + 1};
}

// The callee's result; a failure that escapes it must not unwind into the plug-in.
template <class Call>
bool Guarded(Call&& call) {
    // Without a registered window the callee is never reached.
    if (!gCallbackWindow) return false;
    try {
        return call(*gCallbackWindow);
    } catch (const std::exception& e) {
        LogError("Module callback failed: %s", {e.what()});
        return false;
    } catch (...) {
        LogError("Module callback failed");
        return false;
    }
}

}  // namespace

void SetCallbackWindow(TGxMainWindowBase* Window) { gCallbackWindow = Window; }

bool CallScript_swf(const char16_t* Name, const char16_t* Value) {
    // Only the Flash pair logs the script name; the browser pair logs nothing.
    ModuleLogWrite(LogLevelInfo, "CallScript_swf [%s]", {View(Name)});  // the module's name, bounded
    return Guarded([&](TGxMainWindowBase& w) { return w.Player().CallScript(View(Name), View(Value)); });
}

bool InvokeScript_swf(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh) {
    ModuleLogWrite(LogLevelInfo, "InvokeScript_swf [%s]", {View(Name)});
    // InvokeScript takes the name as UTF-8, while CallScript takes UTF-16 views.
    const std::string name = talvic::text::Utf16ToUtf8(View(Name));
    return Guarded([&](TGxMainWindowBase& w) { return w.Player().InvokeScript(name, Run(Args, ArgsHigh)); });
}

bool CallScript_htm(const char16_t* Name, const char16_t* Value) {
    return Guarded([&](TGxMainWindowBase& w) { return w.Browser().CallScript(View(Name), View(Value)); });
}

bool InvokeScript_htm(const char16_t* Name, const TVarRec* Args, int32_t ArgsHigh) {
    const std::string name = talvic::text::Utf16ToUtf8(View(Name));
    return Guarded([&](TGxMainWindowBase& w) { return w.Browser().InvokeScript(name, Run(Args, ArgsHigh)); });
}
