#pragma once
// The new-words drill movie's commands: "EnterLexdrill" and "EnterExerciseReport" (the same
// entry), "LeaveExerciseReport", compared exactly; every call, known or not, is logged first.
#include "plugins/dispatcher/uDispatcherBase.h"
#include "plugins/lexdrill/uLexdrillController.h"

class TLexdrillDispatcher final : public TDispatcherBase {
public:
    TLexdrillDispatcher();

    void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) override;

private:
    // The host's call-script callback; false while none is attached.
    bool DoCallScript(std::u16string_view Name, std::u16string_view Value);

    TLexdrillController controller_;
};
