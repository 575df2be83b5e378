#pragma once
// The speech engine interface. Plug-ins built apart from the host call these operations by
// their position in the table, so the order of the virtual operations below is fixed.
#include "platform/uiloop/UiLoop.h"
#include "shared/foundation/ZuntSafeFlag.h"

#include <cstdint>
#include <memory>
#include <string>

class TSpeechBase {
public:
    // A subclass's constructor runs Create (Owner), which makes Status.
    TSpeechBase() = default;
    TSpeechBase(const TSpeechBase&) = delete;
    TSpeechBase& operator=(const TSpeechBase&) = delete;

    virtual int32_t GetStatus();                                   // 0 idle, 1 playing, 2 recording, 3 paused, -1 no control
    virtual int64_t getCurPlayPos() = 0;                           // play position, whole seconds
    virtual void DoEndPlay() = 0;                                  // playback has ended
    virtual void SetVisible(bool Value) = 0;
    virtual void Reserved4();                                      // keeps its place; does nothing
    virtual int32_t getEnergy() = 0;                               // input energy, never negative
    virtual void SetAudioFormat(uint8_t Format) = 0;               // 1: 16000/s 16 bits, 2: 8000/s 8 bits
    virtual int32_t GetRecordVolume() = 0;
    virtual void SetRecordVolume(int32_t Volume) = 0;
    virtual void Create(TUiWindow* Owner);                         // construction on an owner window
    virtual bool PlayFile(const std::string& FileName) = 0;
    virtual bool RecordFile(const std::string& FileName, uint8_t Format) = 0;
    virtual bool Stop() = 0;                                       // ends and saves a recording; never playback
    virtual bool PausePlay() = 0;
    virtual bool ResumePlay() = 0;
    virtual void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) = 0;
    virtual void SelectMicrophone() = 0;
    virtual void SetAutoStop(bool On) = 0;
    virtual bool ChanegWavToMp3(const std::string& WavFile, const std::string& Mp3File) = 0;
    virtual bool RunTextCommand(const std::string& A, const std::string& B, const std::string& C) = 0;
    virtual int32_t GetAudioLength(const std::string& FileName) = 0;  // whole seconds; 0 when unreadable
    virtual bool PlayRange(const std::string& FileName, int32_t StartSec, int32_t EndSec) = 0;
    virtual int32_t SetParam(const std::string& Name, const std::string& Value) = 0;
    virtual int32_t GetParam(const std::string& Name, std::string& Value) = 0;
    // After every operation, so that the operations keep their places.
    virtual ~TSpeechBase();

    std::unique_ptr<TThreadSafeFlag> Status;  // 0 idle, 1 playing, 2 recording
    int64_t PlayLength = 0;                   // whole seconds last started for playback
    bool Visible = false;
};
