#pragma once
// The audio recording and playback control "Sondel2": plays sound files, records the
// microphone, exports mp3. A shared library found in the installation's bin folder; the
// host creates it through the control registry (platform/controlhost) under kSondel2ClassName.
//
// Every member returns a result code (kSondelOk or a negative failure, whose text LastError
// gives) and hands values out through its last parameters. The numbers are the members' ids.
// Members may be called from any thread. Events come on the control's own threads.
#include <cstdint>
#include <string>

inline constexpr const char* kSondel2ClassName = "Sondel2.Sondel2Ctrl";

inline constexpr int32_t kSondelOk = 0;
inline constexpr int32_t kSondelFailed = -1;     // the operation could not be done now
inline constexpr int32_t kSondelBadArgument = -2;
inline constexpr int32_t kSondelNoDevice = -3;   // no sound device and no virtual device allowed
inline constexpr int32_t kSondelFileError = -4;  // the file cannot be read or written

// CurrentStatus values.
inline constexpr int32_t kSondelRecording = 0;
inline constexpr int32_t kSondelPlaying = 1;
inline constexpr int32_t kSondelPaused = 2;
inline constexpr int32_t kSondelIdle = 3;

class ISondel2Events {
public:
    virtual void OnEndPlay() = 0;                      // 1: playback reached its end or was stopped
    // 7: buffer bufNum - 1 can be fetched (83). Numbers go on across the recordings of one control.
    virtual void OnNewDataComing(int32_t bufNum) = 0;

protected:
    ~ISondel2Events() = default;
};

class ISondel2 {
public:
    // Stops what runs and frees the control; no event comes after it returns.
    virtual void Release() = 0;
    // Events go to sink from now on (null: nowhere); returns after an event in progress has ended.
    virtual void Advise(ISondel2Events* sink) = 0;
    // Text of the last failure on the calling thread.
    virtual const char* LastError() = 0;

    // 51: the capture level 0..100: the card's mixer where it has a capture volume, otherwise
    // a gain on the recorded samples (50 leaves them as they are). Reading gives the level in effect.
    virtual int32_t GetRecVolume(int32_t* volume) = 0;
    virtual int32_t SetRecVolume(int32_t volume) = 0;
    virtual int32_t GetSamplesPerSec(int32_t* rate) = 0;            // 52 nSamplesPerSec of the opened file
    virtual int32_t GetRecSamplesPerSec(int32_t* rate) = 0;         // 53
    virtual int32_t SetRecSamplesPerSec(int32_t rate) = 0;          // 53
    virtual int32_t GetAudioLength(float* seconds) = 0;             // 55
    virtual int32_t GetSampleWidth(int32_t* bits) = 0;              // 58
    virtual int32_t SetSampleWidth(int32_t bits) = 0;               // 58
    virtual int32_t GetCurrentPosition(float* seconds) = 0;         // 63
    virtual int32_t GetCurAudioEnergy(float* energy) = 0;           // 67 energy 0..100 of the last 100 ms
    virtual int32_t GetCurrentStatus(int32_t* status) = 0;          // 68
    virtual int32_t GetIsDrawWav(int32_t* draw) = 0;                // 85
    virtual int32_t SetIsDrawWav(int32_t draw) = 0;                 // 85
    virtual int32_t GetBitRate(int32_t* kbps) = 0;                  // 86 of the mp3 export
    virtual int32_t SetBitRate(int32_t kbps) = 0;                   // 86

    virtual int32_t OpenFile(const char16_t* fileName) = 0;         // 10
    virtual int32_t SaveRecord(const char16_t* fileName) = 0;       // 11 as WAV
    virtual int32_t Play(int32_t* result) = 0;                      // 20 the opened file or range
    virtual int32_t StopPlay(int32_t* result) = 0;                  // 21
    virtual int32_t CloseFile(int32_t* result) = 0;                 // 27
    virtual int32_t SelectRange(int32_t startSample, int32_t endSample, int32_t* result) = 0;  // 31
    virtual int32_t PausePlay(int32_t* result) = 0;                 // 40
    virtual int32_t ResumePlay(int32_t* result) = 0;                // 41
    virtual int32_t StartRecord(int32_t* result) = 0;               // 45
    virtual int32_t StopRecord(int32_t* result) = 0;                // 46
    virtual int32_t ExportMp3(const char16_t* fileName, int32_t* result) = 0;  // 47

    // Automatic stop of a recording.
    virtual int32_t SetAutoStopOn(int32_t on) = 0;                  // 72 end after trailing silence once speech was heard
    virtual int32_t SetSpeechOnsetMs(int32_t ms) = 0;               // 73 loud time before speech counts as heard
    virtual int32_t SetSilenceLevel(float dbfs) = 0;                // 75 a stretch quieter than this is silence
    virtual int32_t SetNoSpeechStopOn(int32_t on) = 0;              // 77 end when no speech begins in time
    virtual int32_t SetSpeechLevel(float level) = 0;                // 78 level (dB above -100 dBFS) of speech
    virtual int32_t SetNoSpeechTimeout(float tenths) = 0;           // 79 tenths of a second to wait for speech
    virtual int32_t SetTrailingSilence(int32_t centiseconds) = 0;   // 80 silence that ends a recording

    virtual int32_t SelectMicrophone(int32_t* result) = 0;          // 81
    // 83: copies buffer index (0-based) into buffer, at most capacity bytes; *copied tells how many.
    virtual int32_t GetBuffer(int32_t index, uint8_t* buffer, int32_t capacity, int32_t* copied) = 0;
    virtual int32_t GetBufferSize(int32_t* size) = 0;               // 91 the oldest ready buffer not yet fetched; 0: none
    // 92: "version" -> b; "param" b -> c; "setparam" b := c; "device" "unplug" drops the device;
    // "device" "failed" succeeds only when the latest recording ended because its device failed.
    virtual int32_t TextCommand(std::u16string& a, std::u16string& b, std::u16string& c, int32_t* result) = 0;
    // 113: name and value end at their first 0 byte or their length.
    virtual int32_t SetNamedParam(const uint8_t* name, int32_t nameLength, const uint8_t* value,
                                  int32_t valueLength, int32_t* result) = 0;
    // 114: copies at most *answerLength bytes of the value into answer and sets *answerLength
    // to the value's whole length.
    virtual int32_t GetNamedParam(const uint8_t* name, int32_t nameLength, uint8_t* answer,
                                  int32_t* answerLength, int32_t* result) = 0;

protected:
    ~ISondel2() = default;
};
