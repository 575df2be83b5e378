/*
 * Wraps the Flash control as a script host: the constructor wires the control's raw callbacks so
 * that ExternalInterface requests are parsed by ParseFlashCall and fscommands are wrapped as one
 * wide-text value, both arriving at OnScriptInvoke. Outgoing calls either set FlashVars or pass
 * HasFunction and then CallFunction with an invoke request built in UTF-8 and converted by Wide,
 * and any exception on the way turns into a false result. Show and eventFilter share aligned_:
 * while it is set, the parent's resizes keep the player filling the parent.
 */
#include "app/flash/uGxFlashPlayer.h"

#include "app/host/uModuleRefusals.h"
#include "platform/text/TextCodec.h"

#include <QEvent>

#include <filesystem>
#include <stdexcept>

namespace {

// Throws instead of returning nothing, so that in CallScript and InvokeScript invalid UTF-8 ends
// as false rather than as a partial request.
std::u16string Wide(const std::string& narrow) {
    auto wide = talvic::text::Utf8ToUtf16(narrow);
    if (!wide) throw std::runtime_error("the request is not valid text");
    return *wide;
}

bool IsFlashVarsName(std::u16string_view name) {
    constexpr std::u16string_view flashvars = u"flashvars";
    if (name.size() != flashvars.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only ASCII A to Z are folded, by adding 32, so "FlashVars" and "FLASHVARS" match; the
        // earlier length check keeps the index inside both views.
        const char16_t c = name[i] >= u'A' && name[i] <= u'Z' ? char16_t(name[i] + 32) : name[i];
        if (c != flashvars[i]) return false;
    }
    return true;
}

}  // namespace

TGxFlashPlayer::TGxFlashPlayer(QWidget* panel, const TModuleFolders& folders)
    : TFlashPlayerControl(panel), moduleRule_(std::make_shared<TModuleReadRule>(folders)) {
    // The rule is shared with the control, so a later GrantFolder on moduleRule_ changes what the
    // playing movie may read.
    SetReadRule(moduleRule_);
    OnRefused = [this](const std::string& kind, const std::string& address) {
        LogModuleRefusal(*moduleRule_, "TGxFlashPlayer", kind, address);
    };
    // Watching the panel lets eventFilter follow its resizes.
    if (panel) panel->installEventFilter(this);
    OnFlashCall = [this](const std::u16string& request) { HandleFlashCall(talvic::text::Utf16ToUtf8(request)); };
    // The fscommand's argument text becomes a single wide-text value, whereas OnFlashCall hands
    // over the parsed typed list.
    OnFSCommand = [this](const std::u16string& command, const std::u16string& args) {
        const TVariantValue text(args);
        if (OnScriptInvoke) OnScriptInvoke(command, std::span<const TVariantValue>(&text, 1));
    };
}

bool TGxFlashPlayer::CallScript(std::u16string_view name, std::u16string_view value) {
    try {
        if (IsFlashVarsName(name)) {
            SetFlashVars(std::u16string(value));
            return true;
        }
        // An unregistered function is refused before any request is built, so nothing is sent.
        if (!HasFunction(name)) return false;
        CallFunction(Wide(FlashTextRequest(talvic::text::Utf16ToUtf8(name), talvic::text::Utf16ToUtf8(value))));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TGxFlashPlayer::InvokeScript(std::string_view name, std::span<const TVarRec> args) {
    try {
        // The narrow name must convert to UTF-16 before it can be looked up; a failed conversion
        // throws and ends as false.
        if (!HasFunction(Wide(std::string(name)))) return false;
        CallFunction(Wide(FlashTypedRequest(name, args)));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void TGxFlashPlayer::Show(bool on) {
    aligned_ = on;
    if (on) {
        if (parentWidget()) setGeometry(parentWidget()->rect());
        setVisible(true);
        SetMenu(false);
        setFocus();
        return;
    }
    setGeometry(0, 0, 1, 1);
    setVisible(false);
    // A loader movie already playing is not started again: hidden, a restart shows nothing.
    // The loader movie is a file of the program's: it reads itself, not the program's folder.
    if (!loaderMovie_.empty() && !(Movie() == loaderMovie_ && Playing()))
        LoadMovie(0, loaderMovie_, TModuleScope::FileAlone);
}

void TGxFlashPlayer::SetLoaderMovie(const std::u16string& path) {
    std::error_code error;
    // A missing file or a failed check, reported through `error` rather than thrown, keeps the
    // previous loader movie.
    if (std::filesystem::is_regular_file(std::filesystem::path(path), error)) loaderMovie_ = path;
}

void TGxFlashPlayer::HandleFlashCall(const std::string& request) {
    // With no receiver the request is not even parsed, so a malformed one raises nothing then.
    if (!OnScriptInvoke) return;
    const TFlashCall call = ParseFlashCall(request);
    OnScriptInvoke(Wide(call.Name), call.Args);
}

bool TGxFlashPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (aligned_ && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return TFlashPlayerControl::eventFilter(watched, event);
}
