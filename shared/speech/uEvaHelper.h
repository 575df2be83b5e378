#pragma once
// The program's only caller of the evaluation engine and the text encoder.
#include "shared/speech/uKsvInterface.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// A non-zero result of an engine or encoder function: the message is exactly the
// function's name ("KsvInitialize", "Enc" ...), Code the value it returned.
class EEvaException : public std::runtime_error {
public:
    EEvaException(const std::string& Name, int32_t Code);
    int32_t Code;
};

// One engine instance per object; the engine library itself is set up once per process by
// the main program (Initialize at start-up, Uninitialize at exit). Every failing call raises
// EEvaException; nothing is logged here.
class TEvaHelper {
public:
    static void Initialize();
    static void Uninitialize();

    // Makes the instance.
    TEvaHelper();
    // Releases the instance unless Destroy already did; a failure here cannot be raised and is dropped.
    ~TEvaHelper();
    TEvaHelper(const TEvaHelper&) = delete;
    TEvaHelper& operator=(const TEvaHelper&) = delete;

    // Releases the instance and raises when the engine refused; the handle is unusable afterwards either way.
    void Destroy();

    void SetParam(const std::string& Name, const std::string& Value);
    // Encodes the reference text and starts the reading; the engine copies what it keeps.
    void InputBegin(const void* Data, int32_t Len, KsvCallback Callback, void* UserData);
    void InputAppend(const void* Data, int32_t Size);
    void InputFinish();
    void FinalProcess();

    // Whether the engine finds the recording unusable; Code receives the low 16 bits of its
    // check code. A missing file gives false with Code untouched and no engine call.
    static bool CheckRecordFile(const std::string& FileName, int32_t& Code);

    // Bytes of the encoder's output buffer for a text of Len bytes: whole blocks of 16, 17 to 32 more than Len.
    static int32_t EncodeCapacity(int32_t Len);

    KsvHandle Handle = 0;
};
