#pragma once
// The reading game's dispatcher: the movie's "CallFromFlash" commands, and the two wrappers
// through which the controller answers the movie.
#include <memory>
#include <span>
#include <string_view>

#include "plugins/dispatcher/uDispatcherBase.h"
#include "plugins/zureridi/uZureridiController.h"

class TZureridiDispatcher : public TDispatcherBase {
public:
    // Handoff: the library's hidden window, lent to the controller.
    explicit TZureridiDispatcher(TFrmNull& Handoff);
    // Frees the controller (which ends a running reading).
    ~TZureridiDispatcher() override;

    void OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) override;

    // The host's CallScript, logged.
    bool DoCallScript(std::u16string_view Name, std::u16string_view Value);
    // The host's InvokeScript, logged (with the first two values for "WordEvaResult").
    bool DoInvokeScript(std::u16string_view Name, std::span<const TVarRec> Args);

    std::unique_ptr<TZureridiController> Controller;
};
