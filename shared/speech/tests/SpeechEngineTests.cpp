/*
 * Tests TRofSpeech, the engine that wraps a speech control, on the window, loop, folder and log of
 * SpeechFixture. The checks cover where its virtual operations sit in the table, what its
 * constructor registers and applies, and how it maps the control's position, energy, status and
 * parameter answers. They also cover how Stop, PlayFile, RecordFile and PlayRange behave on good
 * and bad wave files. Tests that call TFakeSondel2::Register before building the engine get the
 * fake control and steer it through TFakeSondel2::last. The other tests use the registered control
 * with wave files written into the fixture's folder, and they read results back from the control,
 * Status and LinesWith.
 */
#include "shared/speech/tests/SpeechTestSupport.h"
#include "shared/speech/uSpeechCorv.h"

#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace std::chrono_literals;
using namespace talvic::testing;
using speechtest::SpeechFixture;
using speechtest::TFakeSondel2;

namespace {

// Position of a virtual operation in the table (Itanium: a pointer to a virtual member
// holds 1 + its byte offset).
template <class F>
size_t SlotOf(F member) {
    // Under the Itanium ABI a pointer to member function is two words: a function word and a
    // this-adjustment. This check refuses any other layout before memcpy reads the first word.
    static_assert(sizeof(F) == 2 * sizeof(void*));
    uintptr_t raw;
    // Only the function word is copied. For a virtual it holds 1 plus the byte offset into the
    // table, so on a 64-bit build slot 3 gives 25, and (25 - 1) / 8 = 3.
    std::memcpy(&raw, &member, sizeof raw);
    return (raw - 1) / sizeof(void*);
}

}  // namespace

TEST(SpeechBase, OperationsKeepTheirPlacesInTheTable) {
    // The 24 operations must sit in slots 0 to 23 in this order. Reordering them, or declaring any
    // virtual ahead of them (a destructor included), shifts an index and fails the check.
    const size_t slots[] = {
        SlotOf(&TSpeechBase::GetStatus),        SlotOf(&TSpeechBase::getCurPlayPos),
        SlotOf(&TSpeechBase::DoEndPlay),        SlotOf(&TSpeechBase::SetVisible),
        SlotOf(&TSpeechBase::Reserved4),        SlotOf(&TSpeechBase::getEnergy),
        SlotOf(&TSpeechBase::SetAudioFormat),   SlotOf(&TSpeechBase::GetRecordVolume),
        SlotOf(&TSpeechBase::SetRecordVolume),  SlotOf(&TSpeechBase::Create),
        SlotOf(&TSpeechBase::PlayFile),         SlotOf(&TSpeechBase::RecordFile),
        SlotOf(&TSpeechBase::Stop),             SlotOf(&TSpeechBase::PausePlay),
        SlotOf(&TSpeechBase::ResumePlay),       SlotOf(&TSpeechBase::SetBounds),
        SlotOf(&TSpeechBase::SelectMicrophone), SlotOf(&TSpeechBase::SetAutoStop),
        SlotOf(&TSpeechBase::ChanegWavToMp3),   SlotOf(&TSpeechBase::RunTextCommand),
        SlotOf(&TSpeechBase::GetAudioLength),   SlotOf(&TSpeechBase::PlayRange),
        SlotOf(&TSpeechBase::SetParam),         SlotOf(&TSpeechBase::GetParam),
    };
    // The failure message counts operations from 1, while slots count from 0.
    for (size_t i = 0; i < std::size(slots); ++i) EXPECT_EQ(slots[i], i) << "operation " << i + 1;
}

class SpeechEngine : public SpeechFixture {};

TEST_F(SpeechEngine, FirstStartRegistersTheControlFromTheBinFolder) {
    // Clearing the registrations first means the control can exist afterwards only if the
    // constructor registers it itself.
    ForgetControlRegistrations();
    TRofSpeech engine(&window);
    EXPECT_NE(engine.Control, nullptr);
    EXPECT_TRUE(IsControlRegistered(kSondel2ClassName));
    // A fresh engine applies 16000 Hz, 16-bit samples, the window as parent and a width of 50, and
    // it ends with status 0 and no logged exception.
    EXPECT_EQ(engine.Control->RecSamplesPerSec(), 16000);
    EXPECT_EQ(engine.Control->SampleWidth(), 16);
    EXPECT_EQ(engine.Control->Parent(), &window);
    EXPECT_EQ(engine.Control->Width(), 50);
    EXPECT_EQ(engine.GetStatus(), 0);
    EXPECT_TRUE(LinesWith("Speech Unknown Exception").empty());
}

TEST_F(SpeechEngine, PositionRoundsHalvesToEvenAndEnergyRoundsUpWithoutNegatives) {
    // Registering the fake before construction makes the engine create it, and TFakeSondel2::last
    // then hands the test that instance.
    TFakeSondel2::Register();
    TRofSpeech engine(&window);
    ASSERT_NE(TFakeSondel2::last, nullptr);
    struct {
        float position;
        int64_t expected;
    } positions[] = {{2.5f, 2}, {3.5f, 4}, {2.49f, 2}, {2.51f, 3}, {0.0f, 0}};
    for (auto& row : positions) {
        TFakeSondel2::last->position = row.position;
        EXPECT_EQ(engine.getCurPlayPos(), row.expected) << row.position;
    }
    struct {
        float energy;
        int32_t expected;
    } energies[] = {{-3.2f, 0}, {12.1f, 13}, {12.0f, 12}, {-0.5f, 0}, {0.01f, 1}};
    for (auto& row : energies) {
        TFakeSondel2::last->energy = row.energy;
        EXPECT_EQ(engine.getEnergy(), row.expected) << row.energy;
    }
    struct {
        int32_t control, engine;
    } statuses[] = {{kSondelRecording, 2}, {kSondelPlaying, 1}, {kSondelPaused, 3}, {kSondelIdle, 0}, {7, 0}};
    for (auto& row : statuses) {
        TFakeSondel2::last->status = row.control;
        EXPECT_EQ(engine.GetStatus(), row.engine) << row.control;
    }
}

TEST_F(SpeechEngine, AFailureDuringCreationIsLoggedAndTheEngineKeepsWhatItHas) {
    TFakeSondel2::Register();
    // The fake fails when creation sets the bit rate. The flag is static, so it is reset right
    // after the constructor and affects no later engine.
    TFakeSondel2::refuseBitRate = true;
    TRofSpeech engine(&window);
    TFakeSondel2::refuseBitRate = false;
    ASSERT_NE(engine.Control, nullptr);
    EXPECT_EQ(engine.AudioFormat, 1);          // applied before the failure
    EXPECT_EQ(engine.Control->Parent(), nullptr);  // never reached
    // Exactly one log line is written, naming TRofSpeech.Create and the fake's message, and the
    // engine still answers status 0.
    EXPECT_EQ(LinesWith("Speech Unknown Exception"),
              std::vector<std::string>{"Speech Unknown Exception: TRofSpeech.Create, ERROR[fake]"});
    EXPECT_EQ(engine.GetStatus(), 0);
}

TEST_F(SpeechEngine, GetParamTakesAtMostTwentyBytesTrimmed) {
    TFakeSondel2::Register();
    TRofSpeech engine(&window);
    struct {
        const char* answer;
        const char* value;
    } rows[] = {{"  abc\t", "abc"}, {"0123456789abcdefghijKLMN", "0123456789abcdefghij"}, {"", ""}};
    for (auto& row : rows) {
        TFakeSondel2::last->answer = row.answer;
        std::string value = "old";
        // The return value is the same in every row, whatever the length of the answer.
        EXPECT_EQ(engine.GetParam("Name", value), 7);
        EXPECT_EQ(value, row.value);
    }
}

TEST_F(SpeechEngine, AudioFormatIsAppliedOnlyWhenItChanges) {
    TRofSpeech engine(&window);
    engine.SetAudioFormat(2);
    // Format 2 switches the control to 8000 Hz and 8-bit samples.
    EXPECT_EQ(engine.Control->RecSamplesPerSec(), 8000);
    EXPECT_EQ(engine.Control->SampleWidth(), 8);
    // Format 5 is stored in AudioFormat but leaves the control's rate at 8000 Hz. Going back to 1
    // restores 16000 Hz and 16 bits.
    engine.SetAudioFormat(5);
    EXPECT_EQ(engine.AudioFormat, 5);
    EXPECT_EQ(engine.Control->RecSamplesPerSec(), 8000);
    engine.SetAudioFormat(1);
    EXPECT_EQ(engine.Control->RecSamplesPerSec(), 16000);
    EXPECT_EQ(engine.Control->SampleWidth(), 16);
}

TEST_F(SpeechEngine, StopDuringPlaybackReturnsFalseAndPlaybackGoesOn) {
    SetSpeed("4");
    std::string wav = folder + "/tone.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(2.7, 440)));
    TRofSpeech engine(&window);
    ASSERT_TRUE(engine.PlayFile(wav));
    // PlayLength holds whole seconds, so the 2.7-second tone gives 2.
    EXPECT_EQ(engine.PlayLength, 2);
    // Stop does not end a playback: it returns false, the status stays playing, and the log shows
    // only steps 1 and 4 of Stop.
    EXPECT_FALSE(engine.Stop());
    EXPECT_EQ(engine.GetStatus(), 1);
    EXPECT_EQ(LinesWith("【FLOWSTOP】TRofSpeech.Stop"),
              (std::vector<std::string>{"【FLOWSTOP】TRofSpeech.Stop 1", "【FLOWSTOP】TRofSpeech.Stop 4"}));
    // The end of playback comes as an event on the window's loop.
    EXPECT_TRUE(loop.RunUntil([&] { return engine.Status->GetValue() == 0; }, 3s));
    EXPECT_EQ(engine.GetStatus(), 0);
}

TEST_F(SpeechEngine, StopSavesTheRecordingOverAnOlderFile) {
    std::string mic = folder + "/mic.wav", target = folder + "/take.wav";
    auto samples = SpeechLikeNoise(1.0);
    ASSERT_TRUE(WriteWave(mic, samples));
    SetMicrophone(mic);
    // The target already holds text, so a saved file that begins with the microphone's samples
    // shows the recording replaced it.
    std::ofstream(target) << "older take";
    TRofSpeech engine(&window);
    ASSERT_TRUE(engine.RecordFile(target, 1));
    EXPECT_EQ(engine.GetStatus(), 2);
    // The short wait lets the recording take samples before Stop.
    std::this_thread::sleep_for(150ms);
    // Stopping a recording returns true, resets Status at once and logs four Stop steps, where
    // stopping playback logged two.
    EXPECT_TRUE(engine.Stop());
    EXPECT_EQ(engine.Status->GetValue(), 0);
    auto saved = ReadSamples(target);
    // The saved take may be longer than the microphone file, but it must start with all of its
    // samples.
    ASSERT_GE(saved.size(), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), saved.begin()));
    EXPECT_EQ(LinesWith("【FLOWSTOP】TRofSpeech.Stop").size(), 4u);
    EXPECT_FALSE(engine.Stop());  // nothing runs any more
}

TEST_F(SpeechEngine, OnlyOneOfTwoOverlappingStopsSavesTheRecording) {
    std::string target = folder + "/take.wav";
    TRofSpeech engine(&window);
    // Five rounds raise the chance that the two Stop calls really overlap.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(engine.RecordFile(target, 1));
        std::this_thread::sleep_for(10ms);
        bool first = false, second = false;
        std::thread other([&] { second = engine.Stop(); });
        first = engine.Stop();
        other.join();
        // Exactly one of the two calls returns true, and the take is written in each round.
        EXPECT_NE(first, second) << round;
        EXPECT_TRUE(std::filesystem::exists(target));
    }
}

TEST_F(SpeechEngine, PlayRangeRefusesRangesOutsideTheFile) {
    std::string wav = folder + "/tone.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(3.2, 440)));
    TRofSpeech engine(&window);
    struct {
        int32_t start, end;
        bool played;
    } rows[] = {{3, 5, false}, {2, 2, false}, {2, 1, false}, {1, 3, true}};
    for (auto& row : rows) {
        EXPECT_EQ(engine.PlayRange(wav, row.start, row.end), row.played) << row.start << ".." << row.end;
        if (row.played) {
            EXPECT_EQ(engine.PlayLength, row.end - row.start);
        }
    }
    // Refused ranges log no exception, and GetAudioLength reports the 3.2-second tone as 3.
    EXPECT_TRUE(LinesWith("Exception").empty());
    EXPECT_EQ(engine.GetAudioLength(wav), 3);
}

TEST_F(SpeechEngine, BadFilesGiveFailureValuesAndTheirLogLines) {
    std::string text = folder + "/notes.wav";
    std::ofstream(text) << "not a sound";
    TRofSpeech engine(&window);
    EXPECT_FALSE(engine.PlayFile(folder + "/missing.wav"));
    EXPECT_FALSE(engine.PlayFile(text));
    EXPECT_FALSE(engine.ChanegWavToMp3(text, folder + "/x.mp3"));
    EXPECT_EQ(engine.GetAudioLength(text), 0);
    EXPECT_FALSE(engine.PlayRange(text, 0, 2));  // its length reads as 0, logged by GetAudioLength
    auto lines = LinesWith("Exception");
    // Five lines are expected: two from PlayFile, one from ChanegWavToMp3 and two identical ones
    // from GetAudioLength, the second of them triggered by PlayRange.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], lines[3]);
    // rfind at position 0 works as a prefix test, and the missing file gives the cannot-open
    // message.
    EXPECT_EQ(lines[0].rfind("Speech Unknown Exception: TRofSpeech.PlayFile, ERROR[cannot open sound file", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Speech Unknown Exception: TRofSpeech.PlayFile, ERROR[", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Speech Unknown Exception: TRofSpeech.ChanegWavToMp3, ERROR[", 0), 0u);
    EXPECT_EQ(lines[3].rfind("TRofSpeech.GetAudioLength Exception: MyAudioEditor Create, ERROR[", 0), 0u);
    // None of these failures moves Status off 0.
    EXPECT_EQ(engine.Status->GetValue(), 0);
}

TEST_F(SpeechEngine, WithoutItsControlEveryOperationGivesItsFailureValue) {
    TRofSpeech engine(&window);
    // Dropping the control makes every operation below take its no-control path.
    engine.Control.reset();
    // Getters give -1 for status and position and 0 for energy and volume. Setters change nothing,
    // so Visible stays false and AudioFormat stays 1.
    EXPECT_EQ(engine.GetStatus(), -1);
    EXPECT_EQ(engine.getCurPlayPos(), -1);
    EXPECT_EQ(engine.getEnergy(), 0);
    EXPECT_EQ(engine.GetRecordVolume(), 0);
    engine.SetVisible(true);
    EXPECT_FALSE(engine.Visible);
    engine.SetAudioFormat(2);
    EXPECT_EQ(engine.AudioFormat, 1);
    engine.SetRecordVolume(3);
    engine.SetBounds(1, 2, 3, 4);
    engine.SetAutoStop(true);
    engine.SelectMicrophone();
    EXPECT_FALSE(engine.PlayFile(folder + "/x.wav"));
    EXPECT_FALSE(engine.RecordFile(folder + "/x.wav", 1));
    // A failed RecordFile leaves Status at 0.
    EXPECT_EQ(engine.Status->GetValue(), 0);
    EXPECT_FALSE(engine.Stop());
    EXPECT_FALSE(engine.PausePlay());
    EXPECT_FALSE(engine.ResumePlay());
    EXPECT_FALSE(engine.ChanegWavToMp3("a", "b"));
    EXPECT_FALSE(engine.RunTextCommand("version", "", ""));
    EXPECT_EQ(engine.SetParam("a", "b"), -1);
    std::string value = "kept";
    // GetParam returns -1 and leaves its out value as it was.
    EXPECT_EQ(engine.GetParam("a", value), -1);
    EXPECT_EQ(value, "kept");
}

TEST_F(SpeechEngine, ParametersReachTheControl) {
    TRofSpeech engine(&window);
    // TempPath is accepted with 0 and Device reads back a value, while Speed "quick" is refused
    // with -1.
    EXPECT_EQ(engine.SetParam("TempPath", folder), 0);
    std::string value;
    EXPECT_EQ(engine.GetParam("Device", value), 0);
    EXPECT_EQ(value, "virtual");
    EXPECT_EQ(engine.SetParam("Speed", "quick"), -1);
    // Known text commands return true and unknown ones false, and the record volume reads back
    // what was set.
    EXPECT_TRUE(engine.RunTextCommand("version", "", ""));
    EXPECT_FALSE(engine.RunTextCommand("explode", "", ""));
    engine.SetRecordVolume(42);
    EXPECT_EQ(engine.GetRecordVolume(), 42);
}
