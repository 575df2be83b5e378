#pragma once
// The speech manager: plays prompts, records the learner and has recordings judged, each
// long operation as a command on a worker thread of its own. Plug-ins built apart from the
// host set its events and read its fields in place, so the field order below is fixed.
#include "shared/foundation/uAryCmdThread.h"
#include "shared/speech/uSpeechBase.h"
#include "shared/speech/uSpeechEvent.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// One recorded buffer. Made by the manager; the OnRecordData handler owns it and frees it
// with FreeAudioBlock (the data first, then the record).
struct TAudioBlock {
    int32_t Size = 0;
    uint8_t* Data = nullptr;
};

inline void FreeAudioBlock(TAudioBlock* Block) {
    if (!Block) return;
    delete[] Block->Data;
    delete Block;
}

using TRecordCheckedEvent = TSpeechEvent<void(const std::string& FileName, int32_t Result, int32_t Detail)>;
using TEnergyEvent = TSpeechEvent<void(int32_t Level)>;
using TFileEvent = TSpeechEvent<void(const std::string& FileName)>;
using TSecondsEvent = TSpeechEvent<void(int32_t Seconds)>;
using TConvertedEvent = TSpeechEvent<void(const std::string& Source, const std::string& Target, bool Ok)>;
using TRecordDataEvent = TSpeechEvent<void(TAudioBlock* Block)>;
using TCheckRecordEvent = TSpeechEvent<int32_t(const std::string& FileName, int32_t& Detail)>;
using TCheckRecordMethod = TCheckRecordEvent::TMethod;

// Command codes, element 0 of a command.
inline constexpr int32_t kSpeechCmdPlay = 1;
inline constexpr int32_t kSpeechCmdRecord = 2;
inline constexpr int32_t kSpeechCmdRecordCheck = 3;
inline constexpr int32_t kSpeechCmdConvert = 4;

class TSpeechMgr : public TAryCmdThreadManager_RtnErr {
public:
    TSpeechMgr();
    // Ends the running command's watch, waits for its worker, then frees the engine.
    ~TSpeechMgr() override;

    // Creates the engine on Owner, hides it, takes its recorded data and selects the microphone.
    void Init(TUiWindow* Owner);
    int32_t SetParam(const std::string& Name, const std::string& Value);
    void SetRecordVolume(int32_t Volume);
    int32_t GetRecordVolume();
    // Ends a running recording and saves it; true when its file exists afterwards.
    bool Stop();
    // Starts playback and its watch command; Length gets the file's whole seconds.
    bool PlayFile(const std::string& FileName, int32_t& Length);
    // Plays a short sound to its end before returning.
    bool PlayMiniFile(const std::string& FileName);
    // Starts a recording watched for at most Seconds.
    bool RecordFile(const std::string& FileName, int32_t Seconds);
    // Starts a recording with automatic stop, watched for Seconds passes, then judged by Check.
    bool RecordAndCheck(const std::string& FileName, int32_t Seconds, TCheckRecordMethod Check);

    // Worker side.
    void DoCmd(const TVariantArray& Args) override;
    void DoOnPlay(const std::string& FileName);
    void DoOnRecord(const std::string& FileName, int32_t Seconds);
    void DoOnRecordCheck(const std::string& FileName, int32_t Seconds);
    void DoOnConvert(const std::string& Source, const std::string& Target);
    // The engine's recorded data, on the user-interface thread.
    void DoNewData(TSpeechBase* Sender, std::vector<uint8_t>& Buffer, int32_t Size);

    TSpeechBase* Engine = nullptr;  // owned
    TRecordCheckedEvent OnRecordChecked;
    TEnergyEvent OnEnergy;
    TFileEvent OnPlayEnd;
    TFileEvent OnRecordEnd;
    TSecondsEvent OnRecordTime;
    TSecondsEvent OnPlayPosition;
    TConvertedEvent OnConverted;
    TRecordDataEvent OnRecordData;
    TCheckRecordEvent OnCheckRecord;
    std::atomic<int32_t> CurPlaySoundLen{0};
    // The window given to Init (not owned); plug-ins hand their worker threads' steps to its
    // loop, the user-interface thread's.
    TUiWindow* Owner = nullptr;

private:
    // Sleeps 100 ms; false when the manager is being destroyed and the watch must end.
    bool Nap();

    std::mutex closingLock_;
    std::condition_variable closingWake_;
    bool closing_ = false;
};
