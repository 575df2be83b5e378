#pragma once
// The main window's rules that need no window system: where its controls lie and how it fits
// a screen, the toolbar, the module mode, the volume bar, the key filter, the quit message
// and the help file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr char AppTitle[] = "Pelorin";
inline constexpr char CloseQuestionFormat[] = "你确定要退出Quillo%s吗？";

// Colours as 0xRRGGBB.
inline constexpr uint32_t FrmMainColor = 0x1B140A;
inline constexpr uint32_t VolumePanelColor = 0xF1B870;  // border of the volume panel, back of its bar
inline constexpr uint32_t VolumeQuietColor = 0x00FF00;  // lime
inline constexpr uint32_t VolumeLoudColor = 0xFF0000;   // red
inline constexpr uint32_t RankMovieColor = 0xF1B871;

struct TRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A control of the window as designed: pnlAll on the form, imgVolume and prgVolume on
// pnlVolume, every other control on pnlAll.
struct TControlPlace {
    const char* Name;
    TRect Place;
};

inline constexpr int FrmMainClientWidth = 1023;
inline constexpr int FrmMainClientHeight = 768;
inline constexpr int PanelAllWidth = 1025;
inline constexpr int PanelAllHeight = 768;

inline constexpr TControlPlace FrmMainControls[] = {
    {"pnlAll", {0, 0, 1025, 768}},        {"imgBackground", {-1, 0, 1024, 768}},
    {"lblHelp", {46, 749, 26, 15}},       {"btnClose", {986, 3, 26, 18}},
    {"btnMinimize", {960, 3, 26, 18}},    {"flaRank", {600, 48, 17, 28}},
    {"btnMicprobe", {572, 9, 60, 27}},    {"btnLexdrill", {632, 9, 75, 27}},
    {"btnGame", {707, 9, 90, 27}},        {"btnConfig", {797, 9, 90, 27}},
    {"pnlContainer", {2, 93, 1020, 650}}, {"pnlVolume", {865, 750, 145, 17}},
    {"imgVolume", {0, 0, 52, 14}},        {"prgVolume", {58, 3, 83, 9}},
};

// The designed place of a control; nullptr for a name not in the table.
const TControlPlace* FindControlPlace(std::string_view name);

// Where the rank movie goes when the window is first shown: at the left edge of btnMicprobe.
TRect RankMoviePlace();

// The window over the whole screen and pnlAll centred in it, each offset cut toward zero
// (negative on screens smaller than the panel).
struct TScreenFit {
    TRect Window;
    TRect PanelAll;
    int BackgroundLeft = 1;
    int ContainerWidth = 1022;
};
TScreenFit FitScreen(int screenWidth, int screenHeight);

struct TToolbarState {
    bool Micprobe = false, Lexdrill = false, Game = false, Config = false, Update = false;
    friend bool operator==(const TToolbarState&, const TToolbarState&) = default;
};
// The reading game needs passages in the current unit; the update button is never enabled.
TToolbarState ToolbarState(bool on, bool unitHasPassages);

// The module mode: the value of "mt" in a module's comma-separated name=value parameters.
std::string ModuleMode(std::string_view params);
// Only the home mode enables the toolbar.
bool EnablesToolbar(std::string_view params);

uint32_t VolumeBarColor(int32_t level);

// The stored "LastRecVolume" as a decimal integer; 0 when missing or not a number.
int32_t StoredRecordVolume(std::string_view text);

// The parameter of a quit message text ("1" closes without asking); nullopt when the text is
// not a decimal number.
std::optional<int64_t> AppMessageParam(std::string_view text);

// The help file under the installation root (a folder without a trailing "/").
std::string HelpFilePath(std::string_view rootFolder);
// The rank movie, relative to the program's folder.
std::string RankMoviePath(std::string_view programFolder);
// The rank movie's variables: "rankinfo=" and the rank information, whose "%", "&" and "+"
// are percent-encoded so that the movie reads the text back as it was (the variables are
// query text: "&" would end the value, "+" would become a blank).
std::string RankFlashVars(std::string_view rankInfo);

enum class TFilterKey { Ctrl, F1, F5, A, C, V, X, R, Other };

struct TKeyVerdict {
    bool Drop = false;
    bool OpenHelp = false;
};

// The program-wide key filter. CtrlDown follows only the key messages the program receives:
// Ctrl released elsewhere leaves it set until Ctrl goes down and up here again.
class TKeyFilter {
public:
    TKeyVerdict KeyDown(TFilterKey key);
    TKeyVerdict KeyUp(TFilterKey key);
    // Whether KeyDown would drop the key, without changing anything.
    bool DropsKeyDown(TFilterKey key) const;

    bool CtrlDown = false;
};
