/*
 * Each script call is logged through the model when one is attached, then routed: both entry names
 * hand the current model to the controller and start it, and the leave name stops it. The
 * controller's output goes back through the host's callback.
 */
#include "plugins/lexdrill/uLexdrillDispatcher.h"

#include <string>

#include "platform/format/SysFormat.h"
#include "shared/model/uGxModelBase.h"

TLexdrillDispatcher::TLexdrillDispatcher() {
    controller_.OnCallScript = [this](std::u16string_view Name, std::u16string_view Value) {
        return DoCallScript(Name, Value);
    };
}

void TLexdrillDispatcher::OnScriptInvoke(std::u16string_view Name, const TVariantArray&) {
    if (FModel) {
        const TVarRec line[] = {Name};
        FModel->LogInfo("TLexdrillDispatcher.OnScriptInvoke [%s]", line, 0);
    }
    if (Name == u"EnterLexdrill" || Name == u"EnterExerciseReport") {
        // The model is reassigned at every entry, so one attached after an earlier entry still
        // reaches the controller.
        controller_.Model = FModel;
        controller_.Start();
    } else if (Name == u"LeaveExerciseReport") {
        controller_.Stop();
    }
}

bool TLexdrillDispatcher::DoCallScript(std::u16string_view Name, std::u16string_view Value) {
    return FCallScript && FCallScript(std::u16string(Name).c_str(), std::u16string(Value).c_str());
}

// The library's load step keeps this dispatcher in gDispatcher and deletes it at unload.
TDispatcherBase* ScriptPluginLoad() { return new TLexdrillDispatcher; }
