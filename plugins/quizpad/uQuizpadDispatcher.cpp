/*
 * Routes the movie's commands to one quizpad controller, and carries the controller's calls out
 * through the host's call-script callback, which yields false when none is attached.
 */
#include "plugins/quizpad/uQuizpadDispatcher.h"

#include <string>

TQuizpadDispatcher::TQuizpadDispatcher() {
    controller_.OnCallScript = [this](std::u16string_view Name, std::u16string_view Value) {
        return DoCallScript(Name, Value);
    };
}

void TQuizpadDispatcher::OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) {
    if (Name == u"EnterQuizpad") {
        // The model is handed over at every entry, so commands before the first entry find none
        // and do nothing.
        controller_.Model = FModel;
        controller_.Start();
    } else if (Name == u"ExerciseResult") {
        if (!Args.empty()) controller_.SaveExerciseResult(Args[0].AsString());
    } else if (Name == u"LeaveQuizpad") {
        controller_.Stop();
    }
}

bool TQuizpadDispatcher::DoCallScript(std::u16string_view Name, std::u16string_view Value) {
    return FCallScript && FCallScript(std::u16string(Name).c_str(), std::u16string(Value).c_str());
}

TDispatcherBase* ScriptPluginLoad() { return new TQuizpadDispatcher; }
