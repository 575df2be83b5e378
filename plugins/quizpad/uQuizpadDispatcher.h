#pragma once
// The question-drill movie's commands: "EnterQuizpad", "ExerciseResult" (the answer document
// as the first argument) and "LeaveQuizpad", compared exactly; any other name does nothing.
#include "plugins/dispatcher/uDispatcherBase.h"
#include "plugins/quizpad/uQuizpadController.h"

class TQuizpadDispatcher final : public TDispatcherBase {
public:
    TQuizpadDispatcher();

    void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) override;

private:
    // The host's call-script callback; false while none is attached.
    bool DoCallScript(std::u16string_view Name, std::u16string_view Value);

    TQuizpadController controller_;
};
