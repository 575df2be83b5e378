/*
 * Turns module requests into loads and keeps the navigation history. OnViewRequest passes "goto::"
 * to Navigate and "post::" to PostCommand. Navigate updates history_ and picks the mode, then
 * calls Load. Load gets paths from the configuration through ModuleInfo and hands them to the
 * view, throwing on failure. homeDepth_ is the history size at the first entry into home, and no
 * pop goes below it. Init must run before Start or any request.
 */
#include "app/host/uGxController.h"

#include <charconv>
#include <filesystem>

#include "app/host/uGxMainWindowBase.h"
#include "app/host/uGxView.h"
#include "platform/format/SysFormat.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/uModuleLog.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxPluginContract.h"

namespace {

constexpr char kModeHome[] = "_home";
constexpr char kModeUsual[] = "_usual";
constexpr char kModeInit[] = "_init0";

// Folds ASCII letters only; other characters must match exactly.
bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A whole decimal 32-bit integer with an optional sign, else -1.
int32_t IntegerOrMinusOne(std::u16string_view text) {
    // from_chars accepts no leading '+', so it is skipped by hand. "+42" gives 42, "-7" gives -7,
    // and "4x", "+", "" or an out-of-range value give -1.
    const std::string narrow = talvic::text::Utf16ToUtf8(text);
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    if (first != last && *first == '+') ++first;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last ? value : -1;
}

}  // namespace

EAssertionFailed::EAssertionFailed(const std::string& Message, const std::string& SourceName, int32_t Line)
    : std::runtime_error(SysFormat("%s (%s, line %d)", {Message, SourceName, Line})),
      Message(Message),
      SourceName(SourceName),
      Line(Line) {}

TGxController::TGxController(std::string ProgramPath) : programPath_(std::move(ProgramPath)) {}

void TGxController::Init(TGxModelBase* Model, TGxView* View, const std::string& StartModule, TBeforeStart BeforeStart) {
    model_ = Model;
    view_ = View;
    beforeStart_ = std::move(BeforeStart);
    config_ = std::make_unique<TGxConfig>(programPath_);
    View->OnViewRequest = GxRequestMethodOf<TGxController, &TGxController::OnViewRequest>(this);
    startModule_ = StartModule;
    homeDepth_ = 0;
}

void TGxController::Start() {
    if (beforeStart_) beforeStart_();
    const std::string home = config_->GetHomeModule();
    std::string mode = kModeInit;
    if (startModule_.empty() || startModule_ == home) {
        mode = kModeHome;
        startModule_ = home;
        // Home is history_[0], so depth 1 keeps it from being dropped.
        homeDepth_ = 1;
    }
    history_.push_back(startModule_);
    Load(startModule_, mode);
}

void TGxController::OnViewRequest(std::u16string_view EventName, std::u16string_view EventArgs) {
    // The request and its text are the module's: its line is bounded as the module's own are.
    ModuleLogWrite(LogLevelInfo, "TGxController.OnViewRequest AEventName=[%s],AEventArgs=[%s]", {EventName, EventArgs});
    // Any other request name is only logged.
    if (SameIgnoringCase(EventName, u"goto::")) {
        Navigate(EventArgs);
    } else if (SameIgnoringCase(EventName, u"post::")) {
        PostCommand(EventArgs);
    }
}

void TGxController::Navigate(std::u16string_view Target) {
    view_->Busy().SetValue(true);
    std::string target = talvic::text::Utf16ToUtf8(Target);
    std::string mode = kModeUsual;
    const std::string home = config_->GetHomeModule();
    const auto enterHome = [&] {
        target = home;
        history_.push_back(target);
        // Only the first entry into home sets the depth. Because it is the size after the push,
        // the home entry and everything before it stay put.
        if (homeDepth_ == 0) homeDepth_ = static_cast<int32_t>(history_.size());
    };
    const auto dropLast = [&] {
        // With history [home, A, B] and depth 1, "_back" pops B and loads A, which stays recorded.
        // With [home] nothing is popped and home is loaded again. Before home is entered the depth
        // is 0, so the last entry can go.
        if (static_cast<int32_t>(history_.size()) > homeDepth_ && !history_.empty()) history_.pop_back();
    };
    if (target == "_home" || target == home) {
        enterHome();
    } else if (target == "_back") {
        dropLast();
        if (history_.empty()) {
            enterHome();  // nothing left to go back to
        } else {
            target = history_.back();
        }
    } else if (target == "_kill") {
        dropLast();
        view_->Busy().SetValue(false);
        return;
    } else if (!target.empty() && target[0] == '*') {
        target.erase(0, 1);
    } else {
        history_.push_back(target);
    }
    // Any route that reaches the home module, including "_back" or "*", gets mode "_home".
    if (target == home) mode = kModeHome;
    Load(target, mode);
}

void TGxController::Load(const std::string& Name, const std::string& Mode) {
    TGxViewLoadInfo info;
    // view_->Load runs only when ModuleInfo succeeded.
    if (ModuleInfo(Name, Mode, info) && view_->Load(info)) return;
    std::error_code error;
    // The error_code overload of exists does not throw. A refused name leaves LibraryFile empty,
    // so the log says " missing".
    const bool present = !info.LibraryFile.empty() && std::filesystem::exists(info.LibraryFile, error);
    LogError("TGxController module [%s] not loaded: Library[%s]%s",
             {Name, info.LibraryFile, present ? "" : " missing"});
    throw EAssertionFailed("Assertion failure", "uGxController", 125);
}

void TGxController::PostCommand(std::u16string_view EventArgs) {
    view_->PostToMain(IntegerOrMinusOne(EventArgs), 0, WM_MODULE_POST);
}

TGxViewLoadInfo TGxController::MakeLoadInfo(const TGxViewLoadInfo& Info, const std::string& Params) {
    TGxViewLoadInfo copy = Info;
    copy.Params = Params;
    return copy;
}

bool TGxController::ModuleInfo(const std::string& Name, const std::string& Mode, TGxViewLoadInfo& Info) {
    // Reset first so that a refused name leaves Info without files.
    Info = TGxViewLoadInfo();
    if (!config_->GetModuleInfo(Name, Info)) return false;
    // Params becomes, for example, "mt=_usual".
    Info = MakeLoadInfo(Info, SysFormat("%s=%s", {"mt", Mode}));
    return true;
}
