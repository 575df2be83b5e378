/*
 * Routes a movie's or page's call by name: a name holding "::" becomes a view request for
 * OnViewRequest, any other goes to OnScriptInvoke, and an unset receiver drops it.
 */
#include "app/host/uGxMainWindowBase.h"

#include <string>

void TGxMainWindowBase::RequestView(std::u16string_view EventName, std::u16string_view EventArgs) {
    if (OnViewRequest) OnViewRequest(EventName, EventArgs);
}

void TGxMainWindowBase::RouteModuleCall(std::u16string_view Name, std::span<const TVariantValue> Args) {
    if (IsRequestName(Name)) {
        const std::u16string argument = Args.empty() ? std::u16string() : Args[0].AsWideString();
        RequestView(Name, argument);
    } else if (OnScriptInvoke) {
        OnScriptInvoke(Name, Args);
    }
}
