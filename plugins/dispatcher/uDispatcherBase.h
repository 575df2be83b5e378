#pragma once
// What every script plug-in shares: the five exports of the plug-in contract
// (shared/model/uGxPluginContract.h), the dispatcher base that receives the module's calls,
// and the library's one dispatcher, gDispatcher.
//
// A script plug-in library is built with talvic_script_plugin (cmake/Talvic.cmake) and
// supplies ScriptPluginLoad. Its load step, run when the library is mapped and after every
// static initialiser of the library, stores the dispatcher ScriptPluginLoad returns in
// gDispatcher; its unload step, run when the library is unmapped and before any static
// object of the library is destroyed, frees gDispatcher and then calls ScriptPluginUnloaded.
// Every export does nothing while gDispatcher is absent, but for one line: a load step that
// failed is logged in the library's own log, and AttachModel logs through the host's model
// that the library answers nothing, with the failure's text.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/variant/Variant.h"
#include "shared/model/uGxPluginContract.h"

class TDispatcherBase {
public:
    virtual ~TDispatcherBase() = default;

    // One call of the module: Name and private copies of its arguments, which the dispatcher
    // may keep. A failure raised here reaches the host's caller of the module call.
    virtual void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) = 0;

    TGxModelBase* FModel = nullptr;         // AttachModel; the host's, never freed here
    TGxRequestMethod FControl;              // AttachControl; the host's request handler
    TGxCallScript FCallScript = nullptr;    // AttachCall
    TGxInvokeScript FInvokeScript = nullptr;  // AttachInvoke

protected:
    TDispatcherBase() = default;
};

// The library's dispatcher: present from the load step to the unload step.
extern TDispatcherBase* gDispatcher;
// Why the load step made no dispatcher ("" when it made one).
extern std::string gDispatcherLoadFailure;

// Supplied by each script plug-in: its load step (whatever the library needs first), giving
// the dispatcher, which the library owns from then on. A failure leaves no dispatcher.
TDispatcherBase* ScriptPluginLoad();
// May be supplied: the rest of the unload step, after the dispatcher has been freed.
void ScriptPluginUnloaded();
