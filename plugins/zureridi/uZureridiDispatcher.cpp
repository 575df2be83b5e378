/*
 * Turns the movie's CallFromFlash commands into controller calls and relays the controller's
 * answers to the host. The constructor wires the controller's OnCallScript and OnInvokeScript to
 * DoCallScript and DoInvokeScript. Those log each call and forward it to the host's FCallScript
 * and FInvokeScript as null-terminated UTF-16 copies. "startgame" gives the controller its Model,
 * which StartRead requires. Both "startgame" and "starttimer1" attach the model's shared speech
 * manager.
 */
#include "plugins/zureridi/uZureridiDispatcher.h"

#include <string>

#include "platform/text/TextCodec.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

std::string Narrow(std::u16string_view text) { return talvic::text::Utf16ToUtf8(text); }

std::string IntegerText(const TVarRec& value) {
    // Formats an integer value as unsigned or signed, according to how it is stored.
    return value.IsUnsigned() ? std::to_string(value.UnsignedValue()) : std::to_string(value.SignedValue());
}

}  // namespace

TZureridiDispatcher::TZureridiDispatcher(TFrmNull& Handoff)
    : Controller(std::make_unique<TZureridiController>(Handoff)) {
    Controller->OnCallScript = [this](std::u16string_view name, std::u16string_view value) {
        return DoCallScript(name, value);
    };
    Controller->OnInvokeScript = [this](std::u16string_view name, std::span<const TVarRec> args) {
        return DoInvokeScript(name, args);
    };
}

TZureridiDispatcher::~TZureridiDispatcher() = default;

void TZureridiDispatcher::OnScriptInvoke(std::u16string_view Name, const TVariantArray& Args) {
    LogInfo("TZureridiDispatcher.OnScriptInvoke [%s]", {Narrow(Name)});
    if (Name != u"CallFromFlash") return;
    // A call without arguments acts as an empty command and does nothing.
    const std::string command = Args.empty() ? std::string() : Args[0].AsString();
    LogInfo("TZureridiDispatcher.DoCallScript CallFromFlash[%s]", {command});
    if (command == "timeoutreset") {
        DoCallScript(u"flashvars", u"readtimeout=0");
    } else if (command == "startgame") {
        if (!FModel) return;
        Controller->AttachSpeechMgr(static_cast<TSpeechMgr*>(FModel->GetSharedObject(0)));
        Controller->Model = FModel;
        Controller->StartGame();
    } else if (command == "starttimer1") {
        // Without a model here the manager is not reattached, and StartRead relies on the Model
        // set by an earlier "startgame".
        if (FModel) Controller->AttachSpeechMgr(static_cast<TSpeechMgr*>(FModel->GetSharedObject(0)));
        Controller->StartRead(true);
    } else if (command == "endgame") {
        DoCallScript(u"flashvars", u"readtimeout=0");
        Controller->StopRead();
    }
    // "exitfromapp" and anything else: nothing.
}

bool TZureridiDispatcher::DoCallScript(std::u16string_view Name, std::u16string_view Value) {
    LogInfo("TZureridiDispatcher.DoCallScript [%s][%s]", {Narrow(Name), Narrow(Value)});
    if (!FCallScript) return false;
    // The copies give the host's pointer parameters null-terminated text.
    const std::u16string name(Name), value(Value);
    return FCallScript(name.c_str(), value.c_str());
}

bool TZureridiDispatcher::DoInvokeScript(std::u16string_view Name, std::span<const TVarRec> Args) {
    if (Name == u"WordEvaResult" && Args.size() >= 2)
        LogInfo("TZureridiDispatcher.DoInvokeScript [%s], Pars [%s,%s]",
                {Narrow(Name), IntegerText(Args[0]), IntegerText(Args[1])});
    else
        LogInfo("TZureridiDispatcher.DoInvokeScript [%s]", {Narrow(Name)});
    if (!FInvokeScript) return false;
    const std::u16string name(Name);
    // The last parameter is the index of the last value, not the count: two values pass 1, and
    // none passes -1.
    return FInvokeScript(name.c_str(), Args.data(), static_cast<int32_t>(Args.size()) - 1);
}
