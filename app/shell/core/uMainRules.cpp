/*
 * Computes the main window's layout, toolbar, module mode, volume colour and key verdicts as plain
 * values. Most functions are stateless lookups over the header's constants. TKeyFilter alone keeps
 * state: KeyDown and KeyUp update CtrlDown and DropsKeyDown reads it, so the filter must see
 * key-downs and key-ups in order.
 */
#include "app/shell/core/uMainRules.h"

#include <charconv>

#include "app/shell/core/uBridgeText.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
    std::string_view s = TrimBlanks(text);
    // from_chars rejects "+", so it is dropped; blanks around the number are allowed.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T out{};
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return out;
}

}  // namespace

const TControlPlace* FindControlPlace(std::string_view name) {
    for (const auto& control : FrmMainControls)
        if (name == control.Name) return &control;
    return nullptr;
}

// btnMicprobe is in FrmMainControls, so the lookup gives its Left of 572 and the place {572, 48,
// 402, 42}.
TRect RankMoviePlace() { return {FindControlPlace("btnMicprobe")->Place.Left, 48, 402, 42}; }

TScreenFit FitScreen(int screenWidth, int screenHeight) {
    TScreenFit fit;
    fit.Window = {0, 0, screenWidth, screenHeight};
    // Integer division cuts toward zero, also for negative offsets.
    fit.PanelAll = {(screenWidth - PanelAllWidth) / 2, (screenHeight - PanelAllHeight) / 2, PanelAllWidth,
                    PanelAllHeight};
    return fit;
}

TToolbarState ToolbarState(bool on, bool unitHasPassages) {
    return {on, on, on && unitHasPassages, on, false};
}

std::string ModuleMode(std::string_view params) {
    for (const std::string& pair : SplitCommaText(params)) {
        const size_t eq = pair.find('=');
        // Names compare without case, as in a string list.
        if (eq == 2 && (pair[0] | 0x20) == 'm' && (pair[1] | 0x20) == 't') return pair.substr(eq + 1);
    }
    return std::string();
}

bool EnablesToolbar(std::string_view params) { return ModuleMode(params) == "_home"; }

// Levels up to 70 are quiet; 71 and above turn the bar red.
uint32_t VolumeBarColor(int32_t level) { return level <= 70 ? VolumeQuietColor : VolumeLoudColor; }

// " +42 " reads as 42; "abc" or a value beyond int32 gives 0.
int32_t StoredRecordVolume(std::string_view text) { return WholeNumber<int32_t>(text).value_or(0); }

std::optional<int64_t> AppMessageParam(std::string_view text) { return WholeNumber<int64_t>(text); }

std::string HelpFilePath(std::string_view rootFolder) { return std::string(rootFolder) + "/help/Talvic.chm"; }

std::string RankMoviePath(std::string_view programFolder) {
    return std::string(programFolder) + "/../modules/Rank/Rank.swf";
}

std::string RankFlashVars(std::string_view rankInfo) {
    std::string vars = "rankinfo=";
    for (const char c : rankInfo) {
        // For example, "a&b+c%" becomes "rankinfo=a%26b%2Bc%25"; other characters pass unchanged.
        if (c == '%')
            vars += "%25";
        else if (c == '&')
            vars += "%26";
        else if (c == '+')
            vars += "%2B";
        else
            vars += c;
    }
    return vars;
}

TKeyVerdict TKeyFilter::KeyDown(TFilterKey key) {
    // The verdict is taken before CtrlDown changes, so Ctrl itself is never dropped, while Ctrl
    // followed by C drops the C.
    const bool drop = DropsKeyDown(key);
    if (key == TFilterKey::Ctrl) CtrlDown = true;
    return {drop, false};
}

TKeyVerdict TKeyFilter::KeyUp(TFilterKey key) {
    if (key == TFilterKey::Ctrl) CtrlDown = false;
    // Key releases are never dropped; help opens when F1 goes up, not when it goes down.
    return {false, key == TFilterKey::F1};
}

bool TKeyFilter::DropsKeyDown(TFilterKey key) const {
    switch (key) {
        case TFilterKey::F5: return true;
        case TFilterKey::A:
        case TFilterKey::C:
        case TFilterKey::V:
        case TFilterKey::X:
        case TFilterKey::R: return CtrlDown;
        default: return false;
    }
}
