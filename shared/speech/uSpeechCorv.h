#pragma once
// The speech engine over the audio control (bin/Sondel2.so), placed on a window of the host.
#include "shared/speech/uSondel2.h"
#include "shared/speech/uSpeechBase.h"

#include <functional>
#include <memory>
#include <vector>

// One recorded buffer: Buffer holds Size + 1 bytes, of which the first Size are the audio.
using TSpeechDataEvent = std::function<void(TSpeechBase* Sender, std::vector<uint8_t>& Buffer, int32_t Size)>;

class TRofSpeech : public TSpeechBase {
public:
    // Creates the control on Owner (registering it when it cannot be created) and applies
    // 16000 samples per second, 16 bits. A failure is logged; the engine then works without control.
    explicit TRofSpeech(TUiWindow* Owner);
    // Stops playback or recording and closes the control. Call it on the owner's thread.
    ~TRofSpeech() override;

    int32_t GetStatus() override;
    int64_t getCurPlayPos() override;
    void DoEndPlay() override;
    void SetVisible(bool Value) override;
    int32_t getEnergy() override;
    void SetAudioFormat(uint8_t Format) override;
    int32_t GetRecordVolume() override;
    void SetRecordVolume(int32_t Volume) override;
    void Create(TUiWindow* Owner) override;
    bool PlayFile(const std::string& FileName) override;
    bool RecordFile(const std::string& FileName, uint8_t Format) override;
    bool Stop() override;
    bool PausePlay() override;
    bool ResumePlay() override;
    void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
    void SelectMicrophone() override;
    void SetAutoStop(bool On) override;
    bool ChanegWavToMp3(const std::string& WavFile, const std::string& Mp3File) override;
    bool RunTextCommand(const std::string& A, const std::string& B, const std::string& C) override;
    int32_t GetAudioLength(const std::string& FileName) override;
    bool PlayRange(const std::string& FileName, int32_t StartSec, int32_t EndSec) override;
    int32_t SetParam(const std::string& Name, const std::string& Value) override;
    int32_t GetParam(const std::string& Name, std::string& Value) override;

    // Registers the control library of the installation (root/bin/Sondel2.so).
    bool AutoInstall();
    // Saves the running recording to FileName, replacing an older file; true when it exists after.
    bool SaveFile(const std::string& FileName);
    // The control's data event: fetches buffer bufNum - 1 and hands it to OnNewData, unless
    // it was handed over already.
    void DoNewData(int32_t bufNum);

    std::unique_ptr<TSondel2> Control;  // absent when it could not be created
    uint8_t AudioFormat = 0;
    std::string RecordTarget;
    TSpeechDataEvent OnNewData;  // called on the owner's thread

private:
    bool OnOwnerThread();
    void Deliver(int32_t bufNum);
    // On the owner's thread: hands over every buffer the control holds that was not handed
    // over yet, so that a finished recording is complete before anything else happens.
    void DeliverRecorded();

    int32_t delivered_ = 0;  // number of the last buffer handed over; buffers go in order
};
