#pragma once
// The device test's rules, apart from its window: the notices the form posts to itself, the
// look of each step and the numbers it shows.
#include <cstdint>
#include <string>

// The notice the form posts to its own window; WParam's low 7 bits hold the kind.
inline constexpr int WM_SPEECH_NOTIFY = 1040;  // the first user message number plus 16

enum TSpeechNotifyKind : int {
    snPlayEnd = 0,        // LParam 100
    snRecordChecked = 1,  // LParam: CheckedNotice
    snTimerTick = 2,      // LParam: the bar's next value
    snRecordTime = 3,     // LParam: seconds recorded x 13
    snEnergy = 4,         // LParam: EnergyNotice
};

inline int NoticeKind(intptr_t WParam) { return static_cast<int>(WParam & 0x7F); }

// The steps of the test, in the order they come.
enum class TCheckrecStep { Ready = 0, Playing = 1, Recording = 2, Passed = 3, Failed = 4 };

enum class TCheckrecPage { Start = 0, Passed = 1, Failed = 2 };

enum class TStoredVolume { None, Engine, Zero };

// What a step changes on the form. The result steps leave the start page's controls alone.
struct TStepLook {
    TCheckrecPage Page;
    bool ChangesStartPage;
    bool DisablesQuit;  // the start page's close button; nothing enables it again
    bool ShowsStart;
    bool ShowsSpeech;   // the caption, the play or record icon and the progress bar
    bool Recording;     // the caption says "录音" in green with the record icon, else "放音" in blue
    bool ShowsVolume;
    TStoredVolume Stores;  // before the page shows: the engine's recording volume, or 0
};

TStepLook StepLook(TCheckrecStep Step);

inline constexpr char kCaptionPlaying[] = "放音";
inline constexpr char kCaptionRecording[] = "录音";
inline constexpr uint32_t kColorPlaying = 0x0000FF;    // blue, 0xRRGGBB
inline constexpr uint32_t kColorRecording = 0x008000;  // green, 0xRRGGBB

// The recording's seconds for a sample of SampleSeconds whole seconds: one less, at most 8.
int32_t RecordSecondsFor(int32_t SampleSeconds);

// The energy notice's value: 50 below an energy of 8, else 50 - Energy div 2.
intptr_t EnergyNotice(int32_t Energy);
// The height in pixels of the meter's cover for an energy notice (never below 0).
int CoverHeight(intptr_t Notice);

// The check's notice: the result in the high 16 bits, the detail's low 16 bits below.
intptr_t CheckedNotice(int32_t Result, int32_t Detail);
inline int32_t CheckedResult(intptr_t Notice) { return static_cast<int32_t>((Notice >> 16) & 0xFFFF); }

// The record-time notice: the bar shows 13 per cent a second.
inline intptr_t RecordTimeNotice(int32_t Seconds) { return static_cast<intptr_t>(Seconds) * 13; }

// The play timer's interval for a sample of SampleSeconds: a hundred ticks over its length.
inline int PlayTimerInterval(int32_t SampleSeconds) { return SampleSeconds * 10; }

// The files beside the library; Folder ends with "/".
std::string SamplePictureFile(const std::string& Folder, int Sample);  // pic/<n>.jpg
std::string SampleSoundFile(const std::string& Folder, int Sample);    // sound/<n>.wav
std::string SignalFile(const std::string& Folder);                     // sound/ding.wav
// The learner's recording, in the installation's temporary folder (Folder ends with "/").
std::string TestRecordingFile(const std::string& Folder);              // checkRec_user_temp.wav
inline constexpr int kSampleCount = 10;
