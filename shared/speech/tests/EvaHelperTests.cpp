// The wrapper against engine and encoder functions defined here, which record each call
// and return what the test asks for.
#include "shared/speech/uEvaHelper.h"

#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// State that the fake engine functions below write and read. Each SetUp and each table row resets
// it, so nothing carries over between cases.
struct EngineLog {
    std::vector<std::string> calls;
    // A forced non-zero result makes the fake return it, which the helper must turn into an
    // exception.
    std::map<std::string, int32_t> results;  // by function name; 0 when absent
    KsvHandle issued = 0x5151;
    KsvHandle passed = 0;                    // handle of the latest instance call
    KsvHandle* destroyed_address = nullptr;
    // Starts non-null, so the later check for null proves KsvInitialize stored what it was given.
    const void* init_argument = reinterpret_cast<const void*>(1);
    int32_t reserved = -1;
    std::string name, value;
    int32_t value_len = -1;
    // enc_written is the size the fake encoder reports; the helper must hand that length, not the
    // text's, to KsvInputBegin.
    int32_t enc_len = -1, enc_capacity = -1, enc_written = 0;
    std::vector<uint8_t> encoded;
    // KsvInputAppend overwrites it with the appended bytes.
    std::vector<uint8_t> begun;              // what KsvInputBegin received
    KsvCallback callback = nullptr;
    void* user_data = nullptr;
    std::vector<uint8_t> checked;
    bool detail_given = false;
    // KsvCheckRec returns this, not the value Result looks up.
    int32_t check_result = 0;
};

EngineLog g;

// Logs each call in order and returns the forced result, 0 when none is set.
int32_t Result(const char* function) {
    g.calls.push_back(function);
    auto it = g.results.find(function);
    return it == g.results.end() ? 0 : it->second;
}

}  // namespace

extern "C" {
int32_t KsvInitialize(const char* reserved) {
    g.init_argument = reserved;
    return Result("KsvInitialize");
}
int32_t KsvUninitialize(void) { return Result("KsvUninitialize"); }
// A handle is issued only on success and only when both reserved pointers are null.
int32_t KsvCreateInstance(KsvHandle* handle, void* reserved1, void* reserved2) {
    int32_t rc = Result("KsvCreateInstance");
    if (rc == 0 && !reserved1 && !reserved2) *handle = g.issued;
    return rc;
}
// Records where the handle lives and what it held, and zeroes it through that address on success.
int32_t KsvDestroyInstance(KsvHandle* handle) {
    g.destroyed_address = handle;
    g.passed = *handle;
    int32_t rc = Result("KsvDestroyInstance");
    if (rc == 0) *handle = 0;
    return rc;
}
int32_t KsvSetParam(KsvHandle handle, const char* name, const char* value, int32_t value_len) {
    g.passed = handle;
    g.name = name;
    g.value = value;
    g.value_len = value_len;
    return Result("KsvSetParam");
}
int32_t KsvInputBegin(KsvHandle handle, const void* text, int32_t len, KsvCallback callback, void* user_data) {
    g.passed = handle;
    g.begun.assign(static_cast<const uint8_t*>(text), static_cast<const uint8_t*>(text) + len);
    g.callback = callback;
    g.user_data = user_data;
    return Result("KsvInputBegin");
}
int32_t KsvInputAppend(KsvHandle handle, const void* data, int32_t size) {
    g.passed = handle;
    g.begun.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return Result("KsvInputAppend");
}
int32_t KsvInputFinish(KsvHandle handle, int32_t reserved) {
    g.passed = handle;
    g.reserved = reserved;
    return Result("KsvInputFinish");
}
int32_t KsvFinalProcess(KsvHandle handle, int32_t reserved) {
    g.passed = handle;
    g.reserved = reserved;
    return Result("KsvFinalProcess");
}
// The verdict is check_result alone; the detail is written as 77 to show a pointer was passed, and
// Result is called only for the log.
int32_t KsvCheckRec(KsvHandle handle, const void* wav, int32_t size, int32_t* detail, int32_t reserved) {
    g.passed = handle;
    g.reserved = reserved;
    g.checked.assign(static_cast<const uint8_t*>(wav), static_cast<const uint8_t*>(wav) + size);
    g.detail_given = detail != nullptr;
    if (detail) *detail = 77;
    Result("KsvCheckRec");
    return g.check_result;
}
// Records the input length and the offered capacity; a forced result returns before anything is
// written.
int32_t enc(const void* data, int32_t len, void* out, int32_t* size) {
    g.enc_len = len;
    g.enc_capacity = *size;
    int32_t rc = Result("Enc");
    if (rc != 0) return rc;
    // Writes the whole capacity (so a short buffer shows under the address sanitizer), then reports enc_written.
    std::memset(out, 0xAB, static_cast<size_t>(*size));
    // Copies at most the smaller of length and capacity, so the checks can compare the first len
    // bytes the engine got with the text.
    std::memcpy(out, data, static_cast<size_t>(std::min(len, *size)));
    *size = g.enc_written;
    return 0;
}
}

namespace {

// Only its address is compared with what KsvInputBegin received; it is never invoked.
int32_t Callback(KsvHandle, int32_t, intptr_t, int32_t, void*) { return 0; }

class EvaHelper : public ::testing::Test {
protected:
    void SetUp() override { g = EngineLog{}; }
};

using Calls = std::vector<std::string>;

// In each row the capacity is the length rounded down to a multiple of 16, plus 32: 100 gives 96 +
// 32 = 128, and 15 gives 0 + 32.
TEST_F(EvaHelper, InputBeginEncodesIntoWholeBlocksAndPassesOnTheEncodedLength) {
    struct Row { int32_t len; int32_t capacity; } rows[] = {{0, 32}, {1, 32}, {15, 32}, {16, 48}, {31, 48}, {32, 64}, {100, 128}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.len);
        g = EngineLog{};
        TEvaHelper helper;
        std::string text(static_cast<size_t>(row.len), 't');
        // The reported size differs from the text length, so the size check shows the encoded
        // length is what is forwarded.
        g.enc_written = row.len + 12;
        int user = 0;
        helper.InputBegin(text.data(), row.len, Callback, &user);
        EXPECT_EQ(TEvaHelper::EncodeCapacity(row.len), row.capacity);
        EXPECT_EQ(g.enc_len, row.len);
        EXPECT_EQ(g.enc_capacity, row.capacity);
        ASSERT_EQ(g.begun.size(), static_cast<size_t>(row.len + 12));
        EXPECT_EQ(std::string(g.begun.begin(), g.begun.begin() + row.len), text);
        EXPECT_EQ(g.callback, &Callback);
        EXPECT_EQ(g.user_data, &user);
        EXPECT_EQ(g.passed, g.issued);
        // The instance is made at construction, then the text is encoded, then the engine call
        // follows.
        EXPECT_EQ(g.calls, (Calls{"KsvCreateInstance", "Enc", "KsvInputBegin"}));
    }
}

// Each row forces one function to fail with -1234567. The Enc and KsvInputBegin rows make the same
// call; the Enc row also shows the engine call was never reached.
TEST_F(EvaHelper, EveryFailingCallRaisesWithTheFunctionNameAndItsResult) {
    struct Row { const char* function; void (*call)(TEvaHelper&); } rows[] = {
        {"KsvSetParam", [](TEvaHelper& h) { h.SetParam("category", "read_chapter"); }},
        {"Enc", [](TEvaHelper& h) { h.InputBegin("abc", 3, Callback, nullptr); }},
        {"KsvInputBegin", [](TEvaHelper& h) { h.InputBegin("abc", 3, Callback, nullptr); }},
        {"KsvInputAppend", [](TEvaHelper& h) { h.InputAppend("\1\2", 2); }},
        {"KsvInputFinish", [](TEvaHelper& h) { h.InputFinish(); }},
        {"KsvFinalProcess", [](TEvaHelper& h) { h.FinalProcess(); }},
        {"KsvDestroyInstance", [](TEvaHelper& h) { h.Destroy(); }},
        {"KsvInitialize", [](TEvaHelper&) { TEvaHelper::Initialize(); }},
        {"KsvUninitialize", [](TEvaHelper&) { TEvaHelper::Uninitialize(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.function);
        g = EngineLog{};
        // A size within the 32 bytes offered for three bytes of text, so the KsvInputBegin row
        // gets past encoding.
        g.enc_written = 15;
        TEvaHelper helper;
        g.results[row.function] = -1234567;
        try {
            row.call(helper);
            ADD_FAILURE() << "nothing raised";
        } catch (const EEvaException& e) {
            EXPECT_STREQ(e.what(), row.function);
            EXPECT_EQ(e.Code, -1234567);
        }
        if (std::string(row.function) == "Enc") {
            EXPECT_EQ(g.calls.back(), "Enc");  // the engine never saw the text
        }
    }
    g = EngineLog{};
    // A failed create raises from the constructor, so no object ever holds an unissued handle.
    g.results["KsvCreateInstance"] = 9;
    try {
        TEvaHelper helper;
        ADD_FAILURE() << "made an object without an instance";
    } catch (const EEvaException& e) {
        EXPECT_STREQ(e.what(), "KsvCreateInstance");
        EXPECT_EQ(e.Code, 9);
    }
}

// Value lengths are the byte count of the value, 0 for empty text; InputFinish and FinalProcess
// pass 0 as reserved; Destroy passes the address of helper.Handle.
TEST_F(EvaHelper, PassesHandlesParametersAndZeroArgumentsAsTheEngineExpects) {
    TEvaHelper::Initialize();
    EXPECT_EQ(g.init_argument, nullptr);
    {
        TEvaHelper helper;
        EXPECT_EQ(helper.Handle, g.issued);
        helper.SetParam("end_detect", "8000");
        EXPECT_EQ(g.name, "end_detect");
        EXPECT_EQ(g.value, "8000");
        EXPECT_EQ(g.value_len, 4);
        helper.SetParam("track_type", "");
        EXPECT_EQ(g.value, "");
        EXPECT_EQ(g.value_len, 0);
        helper.InputAppend("\1\2\3", 3);
        EXPECT_EQ(g.begun, (std::vector<uint8_t>{1, 2, 3}));
        helper.InputFinish();
        EXPECT_EQ(g.reserved, 0);
        // Reset so the next check proves FinalProcess wrote 0 itself rather than leaving
        // InputFinish's value.
        g.reserved = -1;
        helper.FinalProcess();
        EXPECT_EQ(g.reserved, 0);
        EXPECT_EQ(g.passed, g.issued);
        helper.Destroy();
        EXPECT_EQ(g.destroyed_address, &helper.Handle);
        EXPECT_EQ(helper.Handle, 0);
    }
    // Destroy released the instance; the object's end calls nothing more.
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "KsvDestroyInstance"), 1);
}

// After a failed Destroy the handle is still 0 and the destructor makes no second call; an object
// never destroyed releases its instance at the end of its scope.
TEST_F(EvaHelper, AFailedReleaseLeavesTheHandleUnusedAndAnUnreleasedObjectReleasesAtItsEnd) {
    {
        TEvaHelper helper;
        g.results["KsvDestroyInstance"] = 5;
        EXPECT_THROW(helper.Destroy(), EEvaException);
        EXPECT_EQ(helper.Handle, 0);
    }
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "KsvDestroyInstance"), 1);
    g = EngineLog{};
    { TEvaHelper helper; }
    EXPECT_EQ(g.calls, (Calls{"KsvCreateInstance", "KsvDestroyInstance"}));
}

// Writes a small file named with the process id into the test temp folder and removes it in
// TearDown; the check must receive its bytes unchanged.
class CheckRecordFile : public EvaHelper {
protected:
    void SetUp() override {
        EvaHelper::SetUp();
        path_ = ::testing::TempDir() + "eva_helper_check_" + std::to_string(getpid()) + ".wav";
        std::ofstream(path_, std::ios::binary) << "RIFF-bytes";
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string path_;
};

// A missing path and a directory both give false before any engine call, with the code untouched.
TEST_F(CheckRecordFile, AMissingFileIsNotJudgedAndLeavesCodeAlone) {
    for (const std::string& name : {::testing::TempDir() + "no_such_recording.wav", ::testing::TempDir()}) {
        int32_t code = 4242;
        EXPECT_FALSE(TEvaHelper::CheckRecordFile(name, code)) << name;
        EXPECT_EQ(code, 4242);
        EXPECT_TRUE(g.calls.empty());
    }
}

// The code is the result masked to its low 16 bits and is unusable when non-zero: 0x10000 gives 0
// and counts as usable, 0x30004 gives 4, -1 gives 0xFFFF.
TEST_F(CheckRecordFile, TheVerdictIsTheLow16BitsOfTheCheck) {
    struct Row { int32_t result; int32_t code; bool unusable; } rows[] = {
        {0, 0, false}, {7, 7, true}, {0x10000, 0, false}, {0x30004, 4, true}, {-1, 0xFFFF, true}, {1003, 1003, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.result);
        g = EngineLog{};
        g.check_result = row.result;
        int32_t code = -5;
        EXPECT_EQ(TEvaHelper::CheckRecordFile(path_, code), row.unusable);
        EXPECT_EQ(code, row.code);
        // Each check makes its own instance and releases it afterwards.
        EXPECT_EQ(g.calls, (Calls{"KsvCreateInstance", "KsvCheckRec", "KsvDestroyInstance"}));
        EXPECT_EQ(std::string(g.checked.begin(), g.checked.end()), "RIFF-bytes");
        EXPECT_TRUE(g.detail_given);
        EXPECT_EQ(g.reserved, 0);
    }
}

// A failed create raises before anything is checked; a failed release after a check raises too,
// yet the code already holds the verdict 6 and the release ran once.
TEST_F(CheckRecordFile, InstanceFailuresRaise) {
    g.results["KsvCreateInstance"] = 3;
    int32_t code = -5;
    try {
        TEvaHelper::CheckRecordFile(path_, code);
        ADD_FAILURE() << "nothing raised";
    } catch (const EEvaException& e) {
        EXPECT_STREQ(e.what(), "KsvCreateInstance");
        EXPECT_EQ(e.Code, 3);
    }
    EXPECT_EQ(g.calls, (Calls{"KsvCreateInstance"}));

    g = EngineLog{};
    g.results["KsvDestroyInstance"] = 8;
    g.check_result = 6;
    try {
        TEvaHelper::CheckRecordFile(path_, code);
        ADD_FAILURE() << "nothing raised";
    } catch (const EEvaException& e) {
        EXPECT_STREQ(e.what(), "KsvDestroyInstance");
        EXPECT_EQ(e.Code, 8);
    }
    EXPECT_EQ(code, 6);
    EXPECT_EQ(std::count(g.calls.begin(), g.calls.end(), "KsvDestroyInstance"), 1);
}

}  // namespace
