// The exported functions' contract: life cycle, parameters and the refusal of bad calls.
#include "outside/engine/ksveng.h"
#include "outside/engine/tests/speech_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Loads the model before each test, a no-op when already loaded, and destroys the handle made by
// Instance unless the test cleared handle_.
class EngineApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(KsvInitialize(nullptr), 0); }
    void TearDown() override {
        if (handle_) {
            EXPECT_EQ(KsvDestroyInstance(&handle_), 0);
        }
    }
    KsvHandle Instance() {
        // EXPECT, since ASSERT cannot be used in a function that returns a value; the handle stays
        // in handle_ for TearDown.
        EXPECT_EQ(KsvCreateInstance(&handle_, nullptr, nullptr), 0);
        return handle_;
    }
    KsvHandle handle_ = 0;
};

int32_t SetParam(KsvHandle h, const std::string& name, const std::string& value) {
    // Passes the string's own length, which KsvSetParam requires to equal strlen.
    return KsvSetParam(h, name.c_str(), value.c_str(), static_cast<int32_t>(value.size()));
}

int32_t Begin(KsvHandle h, const std::vector<uint8_t>& text, KsvCallback callback = nullptr, void* user = nullptr) {
    return KsvInputBegin(h, text.data(), static_cast<int32_t>(text.size()), callback, user);
}

TEST(EngineModel, MissingModelIsRefusedAndTheModelLoadsOncePerProcess) {
    // Start from an engine without model, whatever ran before in this process.
    KsvUninitialize();
    KsvHandle h = 0;
    EXPECT_EQ(KsvCreateInstance(&h, nullptr, nullptr), KSV_E_NOT_INITIALIZED);
    // With nothing loaded, releasing is refused too.
    EXPECT_EQ(KsvUninitialize(), KSV_E_NOT_INITIALIZED);

    // Used because reserved is null; the next call shows that a reserved folder is used with the
    // variable unset.
    ASSERT_EQ(setenv("KSVENG_MODEL_DIR", "/nonexistent/model", 1), 0);
    EXPECT_EQ(KsvInitialize(nullptr), KSV_E_MODEL);
    unsetenv("KSVENG_MODEL_DIR");
    EXPECT_EQ(KsvInitialize("/nonexistent/model"), KSV_E_MODEL);

    ASSERT_EQ(KsvInitialize(nullptr), 0);
    // A second initialize keeps the loaded model and succeeds.
    EXPECT_EQ(KsvInitialize(nullptr), 0);  // already loaded
    ASSERT_EQ(KsvCreateInstance(&h, nullptr, nullptr), 0);
    EXPECT_NE(h, 0);
    ASSERT_EQ(KsvDestroyInstance(&h), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(KsvUninitialize(), 0);
    // Reloads after a full release, leaving a model in place for the tests that follow.
    EXPECT_EQ(KsvInitialize(nullptr), 0);
}

// A program that ends during a reading releases the engine before the plug-in that reads is
// unloaded: the reading goes on with the model, which goes with the last instance.
TEST(EngineModel, ReleasingTheEngineDuringAReadingWaitsForItsInstances) {
    ASSERT_EQ(KsvInitialize(nullptr), 0);
    KsvHandle h = 0;
    ASSERT_EQ(KsvCreateInstance(&h, nullptr, nullptr), 0);
    ASSERT_EQ(KsvSetParam(h, "category", "read_chapter", 12), 0);
    // With h alive the release is only marked pending: it succeeds, yet new instances and a second
    // release are refused while h still works.
    EXPECT_EQ(KsvUninitialize(), 0);
    KsvHandle late = 0;
    EXPECT_EQ(KsvCreateInstance(&late, nullptr, nullptr), KSV_E_NOT_INITIALIZED);
    EXPECT_EQ(KsvUninitialize(), KSV_E_NOT_INITIALIZED);
    EXPECT_EQ(KsvSetParam(h, "category", "read_word", 9), 0);
    ASSERT_EQ(KsvDestroyInstance(&h), 0);
    // Destroying the last instance freed the model, so creation still fails until it is loaded
    // again.
    EXPECT_EQ(KsvCreateInstance(&late, nullptr, nullptr), KSV_E_NOT_INITIALIZED);

    // Taken up again before the last instance goes, the model stays.
    ASSERT_EQ(KsvInitialize(nullptr), 0);
    ASSERT_EQ(KsvCreateInstance(&h, nullptr, nullptr), 0);
    // Initialize cancels the pending release, so destroying h keeps the model and a new instance
    // can be made.
    EXPECT_EQ(KsvUninitialize(), 0);
    EXPECT_EQ(KsvInitialize(nullptr), 0);
    ASSERT_EQ(KsvDestroyInstance(&h), 0);
    ASSERT_EQ(KsvCreateInstance(&h, nullptr, nullptr), 0);
    EXPECT_EQ(KsvDestroyInstance(&h), 0);
}

TEST_F(EngineApi, ParametersChangeOnlyByKnownNamesAndValues) {
    const KsvHandle h = Instance();
    // Each row sets one parameter on an idle instance; "9999999" is all digits but over the 600000
    // ms limit, and "" has no digits.
    struct Row { const char* name; const char* value; int32_t rc; } rows[] = {
        {"category", "read_chapter", 0},
        {"category", "read_word", 0},
        {"category", "sing", KSV_E_PARAM_VALUE},
        {"end_detect", "8000", 0},
        {"end_detect", "0", 0},
        {"end_detect", "-5", KSV_E_PARAM_VALUE},
        {"end_detect", "8s", KSV_E_PARAM_VALUE},
        {"end_detect", "", KSV_E_PARAM_VALUE},
        {"end_detect", "9999999", KSV_E_PARAM_VALUE},
        {"auto_tracking", "only", 0},
        {"auto_tracking", "off", 0},
        {"auto_tracking", "sometimes", KSV_E_PARAM_VALUE},
        {"track_type", "hard", 0},
        {"track_type", "normal", 0},
        {"track_type", "HARD", KSV_E_PARAM_VALUE},
        {"speed", "fast", KSV_E_PARAM_NAME},
        {"", "", KSV_E_PARAM_NAME},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + row.value);
        EXPECT_EQ(SetParam(h, row.name, row.value), row.rc);
    }
    // Length 3 against the four-character value.
    EXPECT_EQ(KsvSetParam(h, "end_detect", "8000", 3), KSV_E_ARGUMENT);  // length not the text's

    // Parameters hold for a whole reading.
    ASSERT_EQ(Begin(h, ksvtest::Encode(ksvtest::Script("one two"))), 0);
    // Refused during Reading; after KsvInputFinish the instance is Finished and accepts it again.
    EXPECT_EQ(SetParam(h, "track_type", "hard"), KSV_E_STATE);
    EXPECT_EQ(KsvInputFinish(h, 0), 0);
    EXPECT_EQ(SetParam(h, "track_type", "hard"), 0);
}

TEST_F(EngineApi, BadCallsAreRefusedWithTheirCodes) {
    const KsvHandle h = Instance();
    const KsvHandle stale = h + 1000;
    const std::vector<uint8_t> good = ksvtest::Encode(ksvtest::Script("Good morning."));
    const std::string plain = ksvtest::Script("Good morning.");
    const std::vector<uint8_t> no_words = ksvtest::Encode(ksvtest::Script("... !"));
    std::vector<uint8_t> damaged = good;
    damaged.back() ^= 0x20;
    const int16_t audio[4] = {0, 1, 2, 3};
    int32_t detail = 0;

    // Each call runs as the array is built, in order, so the rows are also a sequence of states:
    // refusals on an idle instance, a begin, audio blocks, finish, late audio, final, then audio
    // again; 0 is never issued as a handle.
    struct Row { const char* name; int32_t rc; int32_t expected; } rows[] = {
        {"create without handle", KsvCreateInstance(nullptr, nullptr, nullptr), KSV_E_ARGUMENT},
        {"destroy without handle", KsvDestroyInstance(nullptr), KSV_E_ARGUMENT},
        {"append before begin", KsvInputAppend(h, audio, sizeof audio), KSV_E_STATE},
        {"finish before begin", KsvInputFinish(h, 0), KSV_E_STATE},
        {"final before begin", KsvFinalProcess(h, 0), KSV_E_STATE},
        {"null name", KsvSetParam(h, nullptr, "x", 1), KSV_E_ARGUMENT},
        {"null value", KsvSetParam(h, "category", nullptr, 0), KSV_E_ARGUMENT},
        {"null text", KsvInputBegin(h, nullptr, 10, nullptr, nullptr), KSV_E_ARGUMENT},
        {"negative text length", KsvInputBegin(h, good.data(), -1, nullptr, nullptr), KSV_E_ARGUMENT},
        {"plain text", KsvInputBegin(h, plain.data(), static_cast<int32_t>(plain.size()), nullptr, nullptr), KSV_E_TEXT_ENCODING},
        {"damaged text", Begin(h, damaged), KSV_E_TEXT_ENCODING},
        {"text cut short", KsvInputBegin(h, good.data(), static_cast<int32_t>(good.size()) - 1, nullptr, nullptr), KSV_E_TEXT_ENCODING},
        {"text without words", Begin(h, no_words), KSV_E_TEXT_EMPTY},
        {"check null file", KsvCheckRec(h, nullptr, 10, &detail, 0), KSV_E_ARGUMENT},
        {"check negative size", KsvCheckRec(h, audio, -2, &detail, 0), KSV_E_ARGUMENT},
        {"stale handle: param", SetParam(stale, "category", "read_chapter"), KSV_E_HANDLE},
        {"stale handle: begin", Begin(stale, good), KSV_E_HANDLE},
        {"stale handle: append", KsvInputAppend(stale, audio, sizeof audio), KSV_E_HANDLE},
        {"stale handle: finish", KsvInputFinish(stale, 0), KSV_E_HANDLE},
        {"stale handle: final", KsvFinalProcess(stale, 0), KSV_E_HANDLE},
        {"stale handle: check", KsvCheckRec(stale, audio, sizeof audio, &detail, 0), KSV_E_HANDLE},
        {"zero handle: append", KsvInputAppend(0, audio, sizeof audio), KSV_E_HANDLE},
        {"begin after refusals", Begin(h, good), 0},
        {"null audio", KsvInputAppend(h, nullptr, 4), KSV_E_ARGUMENT},
        {"negative audio size", KsvInputAppend(h, audio, -1), KSV_E_ARGUMENT},
        {"empty block", KsvInputAppend(h, nullptr, 0), 0},
        {"odd block", KsvInputAppend(h, audio, 3), 0},
        {"finish", KsvInputFinish(h, 0), 0},
        {"late audio is ignored", KsvInputAppend(h, audio, sizeof audio), 0},
        {"final", KsvFinalProcess(h, 0), 0},
        {"append after final", KsvInputAppend(h, audio, sizeof audio), KSV_E_STATE},
    };
    for (const Row& row : rows) EXPECT_EQ(row.rc, row.expected) << row.name;

    KsvHandle destroyed = h;
    // Cleared so TearDown does not destroy it a second time; the second destroy fails and leaves
    // its variable unchanged.
    handle_ = 0;
    ASSERT_EQ(KsvDestroyInstance(&destroyed), 0);
    KsvHandle again = h;
    EXPECT_EQ(KsvDestroyInstance(&again), KSV_E_HANDLE);
    EXPECT_EQ(again, h);
}

struct CallbackLog {
    KsvHandle expected = 0;
    std::vector<std::pair<int32_t, intptr_t>> notices;
    bool handle_matched = true;
    int32_t reentered = 0;
};

// On PROCESSED it calls KsvFinalProcess on the same instance from inside the callback, which must
// come back as KSV_E_REENTERED instead of deadlocking on the lock held around the notice.
int32_t LogNotice(KsvHandle instance, int32_t type, intptr_t value, int32_t, void* user) {
    auto* log = static_cast<CallbackLog*>(user);
    log->handle_matched = log->handle_matched && instance == log->expected;
    log->notices.emplace_back(type, value);
    if (type == KSV_NOTICE_STATE && value == KSV_STATE_PROCESSED) log->reentered = KsvFinalProcess(instance, 0);
    return 0;
}

TEST_F(EngineApi, NoticesCarryTheUserDataAndTheCallbackCannotCallBackIn) {
    const KsvHandle h = Instance();
    CallbackLog log;
    log.expected = h;
    ASSERT_EQ(Begin(h, ksvtest::Encode(ksvtest::Script("one two three")), LogNotice, &log), 0);
    // One second at 16 kHz; the byte size below is two per sample.
    std::vector<int16_t> noise = ksvtest::QuietNoise(16000);
    ASSERT_EQ(KsvInputAppend(h, noise.data(), static_cast<int32_t>(noise.size() * 2)), 0);
    ASSERT_EQ(KsvInputFinish(h, 0), 0);
    EXPECT_EQ(log.reentered, KSV_E_REENTERED);
    // The outer call succeeds, so the refused inner call left the reading intact.
    ASSERT_EQ(KsvFinalProcess(h, 0), 0);
    EXPECT_TRUE(log.handle_matched);
    ASSERT_EQ(log.notices.size(), 2u);  // no words in one second of room noise
    EXPECT_EQ(log.notices[0], std::make_pair(int32_t{KSV_NOTICE_STATE}, intptr_t{KSV_STATE_PROCESSED}));
    EXPECT_EQ(log.notices[1], std::make_pair(int32_t{KSV_NOTICE_STATE}, intptr_t{KSV_STATE_FINAL}));
}

}  // namespace
