/*
 * Tests TSpeechMgr, which queues play, record, record-and-check and convert commands for workers
 * that drive its TRofSpeech engine and report through events. The SpeechManager fixture builds and
 * initialises a manager on the fixture's window and binds each reporting event to its own methods.
 * Those methods collect reports into a TReport under its mutex and flag any worker event that
 * arrives on the loop thread. Record data, by contrast, is expected on the loop thread. Tests
 * start commands, run the loop until IsIdle, then check the reports, saved files and flow log
 * lines. The last tests destroy the manager mid-command, swap handlers while they are being
 * called, and unload a library whose handlers were bound.
 */
#include "shared/speech/tests/SpeechTestSupport.h"
#include "shared/speech/uSpeechCorv.h"
#include "shared/speech/uSpeechMgr.h"

#include "platform/audiodevice/testing/TestWaves.h"
#include "shared/testing/LibraryTesting.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using namespace talvic::testing;
using speechtest::SpeechFixture;

namespace {

// What the manager reported, and on which threads.
struct TReport {
    // lock guards the fields that worker events write. data, dataOffUi and blocks are written by
    // RecordData, which runs on the loop thread.
    std::mutex lock;
    std::vector<int32_t> energies, positions, times;
    std::vector<std::string> ends;
    std::vector<std::string> recordEnds;
    std::string checkedFile;
    // -1 marks values that no check has reported yet.
    int32_t checkedResult = -1, checkedDetail = -1;
    bool checked = false;
    bool workerEventOnUi = false;
    std::vector<uint8_t> data;
    bool dataOffUi = false;
    std::atomic<int> blocks{0};
};

class SpeechManager : public SpeechFixture {
protected:
    void SetUp() override {
        // The base runs first because it supplies the window, loop and folder the manager is built
        // on.
        SpeechFixture::SetUp();
        mgr = std::make_unique<TSpeechMgr>();
        mgr->Init(&window);
        // Binding happens after Init and is repeated whenever a test builds a new manager.
        Attach();
    }
    // The device settings of the control that exists already.
    void Speed(const char* speed) { ASSERT_EQ(mgr->SetParam("Speed", speed), 0); }
    void Microphone(const std::string& wav) { ASSERT_EQ(mgr->SetParam("VirtualMic", wav), 0); }
    void Attach() {
        mgr->OnEnergy.Set<&SpeechManager::Energy>(this);
        mgr->OnPlayPosition.Set<&SpeechManager::PlayPosition>(this);
        mgr->OnRecordTime.Set<&SpeechManager::RecordTime>(this);
        mgr->OnPlayEnd.Set<&SpeechManager::PlayEnd>(this);
        mgr->OnRecordEnd.Set<&SpeechManager::RecordEnd>(this);
        mgr->OnRecordChecked.Set<&SpeechManager::RecordChecked>(this);
        mgr->OnRecordData.Set<&SpeechManager::RecordData>(this);
    }
    void OnWorker() {
        // Every event except record data is expected on a worker, so this flag records any that
        // arrived on the loop thread.
        if (loop.InLoopThread()) report.workerEventOnUi = true;
    }
    void Energy(int32_t level) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.energies.push_back(level);
    }
    void PlayPosition(int32_t position) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.positions.push_back(position);
    }
    void RecordTime(int32_t seconds) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.times.push_back(seconds);
    }
    void PlayEnd(const std::string& file) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.ends.push_back(file);
    }
    void RecordEnd(const std::string& file) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.recordEnds.push_back(file);
    }
    void RecordChecked(const std::string& file, int32_t result, int32_t detail) {
        OnWorker();
        std::lock_guard l(report.lock);
        report.checkedFile = file;
        report.checkedResult = result;
        report.checkedDetail = detail;
        report.checked = true;
    }
    void RecordData(TAudioBlock* block) {
        // Record data must instead arrive on the loop thread.
        if (!loop.InLoopThread()) report.dataOffUi = true;
        report.data.insert(report.data.end(), block->Data, block->Data + block->Size);
        ++report.blocks;
        FreeAudioBlock(block);  // the receiver owns the block
    }
    void TearDown() override {
        // The manager is destroyed first so its workers end while the base's window and loop still
        // exist.
        mgr.reset();
        SpeechFixture::TearDown();
    }
    // Runs the loop until the manager's latest command has finished.
    bool WaitIdle(std::chrono::milliseconds timeout = 5s) {
        // RunUntil runs the loop while it waits, so events posted to the loop are delivered during
        // the wait.
        return loop.RunUntil([&] { return mgr->IsIdle(); }, timeout);
    }

    std::unique_ptr<TSpeechMgr> mgr;
    TReport report;
};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
TEST(SpeechMgrLayout, OwnFieldsFollowTheInheritedOnesInOrder) {
    const size_t offsets[] = {
        offsetof(TSpeechMgr, Engine),        offsetof(TSpeechMgr, OnRecordChecked), offsetof(TSpeechMgr, OnEnergy),
        offsetof(TSpeechMgr, OnPlayEnd),     offsetof(TSpeechMgr, OnRecordEnd),     offsetof(TSpeechMgr, OnRecordTime),
        offsetof(TSpeechMgr, OnPlayPosition), offsetof(TSpeechMgr, OnConverted),    offsetof(TSpeechMgr, OnRecordData),
        offsetof(TSpeechMgr, OnCheckRecord), offsetof(TSpeechMgr, CurPlaySoundLen), offsetof(TSpeechMgr, Owner),
    };
    EXPECT_GT(offsets[0], offsetof(TSpeechMgr, LastWorker));
    for (size_t i = 1; i < std::size(offsets); ++i) EXPECT_GT(offsets[i], offsets[i - 1]) << "field " << i + 1;
    EXPECT_EQ(sizeof(TAudioBlock::Size), 4u);
}
#pragma GCC diagnostic pop

TEST_F(SpeechManager, PlaysAFileOfTwoPointSevenSecondsWithinItsPasses) {
    Speed("2");
    std::string wav = folder + "/prompt.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(2.7, 440)));
    int32_t length = -1;
    ASSERT_TRUE(mgr->PlayFile(wav, length));
    // The length is given in whole seconds, 2 for the 2.7-second tone, and the watch gets one pass
    // more: CurPlaySoundLen is 2 + 1 = 3.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(mgr->CurPlaySoundLen, 3);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitIdle());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // never more than its three passes
    // The watch sets CurPlaySoundLen back to 0 once it is done.
    EXPECT_EQ(mgr->CurPlaySoundLen, 0);
    std::lock_guard l(report.lock);
    EXPECT_EQ(report.ends, std::vector<std::string>{wav});
    ASSERT_GE(report.positions.size(), 1u);  // one per pass, at most the three passes
    EXPECT_LE(report.positions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(report.positions.begin(), report.positions.end()));
    // Each pass reports ten energies for every position.
    EXPECT_EQ(report.energies.size(), report.positions.size() * 10);
    EXPECT_EQ(*std::max_element(report.energies.begin(), report.energies.end()), 71);  // the tone, rounded up
    EXPECT_FALSE(report.workerEventOnUi);
    auto flow = LinesWith("【FLOWPAUSE】");
    ASSERT_GE(flow.size(), 4u);
    // The flow log opens with step 1 and the pass count, and it ends with steps 3 and 4.
    EXPECT_EQ(flow.front(), "【FLOWPAUSE】TSpeechMgr.DoOnPlay 1 CurPlaySoundLen[3]");
    EXPECT_EQ(flow[flow.size() - 2], "【FLOWPAUSE】TSpeechMgr.DoOnPlay 3");
    EXPECT_EQ(flow.back(), "【FLOWPAUSE】TSpeechMgr.DoOnPlay 4");
}

TEST_F(SpeechManager, APlayCommandWithNothingLeftToWatchEndsAtOnce) {
    // With no passes left to watch, the play command reports its end at once and sends no
    // position.
    mgr->CurPlaySoundLen = 0;
    mgr->AddCmd({kSpeechCmdPlay, std::string("x.wav"), 0});
    ASSERT_TRUE(WaitIdle(1s));
    EXPECT_EQ(report.ends, std::vector<std::string>{"x.wav"});
    EXPECT_TRUE(report.positions.empty());
    auto xxx = LinesWith("DoOnPlay xxx");
    ASSERT_EQ(xxx.size(), 1u);
    // One summary line is logged when the watch ends, and here every value in it is zero.
    EXPECT_EQ(xxx[0], "【FLOWPAUSE】TSpeechMgr.DoOnPlay xxx SpeechStatus[0],CurPlaySoundLen[0],CurPlayPos[0],sec[0.00]");
}

TEST_F(SpeechManager, APlaybackThatNeverEndsIsWatchedOnlyForItsSecondsPlusOne) {
    speechtest::TFakeSondel2::Register();
    // A new manager is built after Register so that its engine creates the fake control.
    mgr = std::make_unique<TSpeechMgr>();
    mgr->Init(&window);
    Attach();
    speechtest::TFakeSondel2::last->status = kSondelPlaying;  // the control never reports the end
    // The watch runs two passes against a control that stays playing, so there are two positions,
    // then the end event and summary line anyway, and CurPlaySoundLen goes back to 0.
    mgr->CurPlaySoundLen = 2;
    mgr->AddCmd({kSpeechCmdPlay, std::string("stuck.wav"), 1});
    ASSERT_TRUE(WaitIdle());
    std::lock_guard l(report.lock);
    EXPECT_EQ(report.positions.size(), 2u);
    EXPECT_EQ(report.ends, std::vector<std::string>{"stuck.wav"});
    EXPECT_EQ(LinesWith("DoOnPlay xxx").size(), 1u);
    EXPECT_EQ(mgr->CurPlaySoundLen, 0);
}

TEST_F(SpeechManager, PlayingAMissingFileQueuesNothing) {
    int32_t length = 9;
    EXPECT_FALSE(mgr->PlayFile(folder + "/none.wav", length));
    // A missing file sets length to 0, starts no worker, logs the file name and sends no end
    // event.
    EXPECT_EQ(length, 0);
    EXPECT_EQ(mgr->LastWorker, nullptr);
    EXPECT_EQ(LinesWith("TSpeechMgr.PlayFile File No Exists"),
              std::vector<std::string>{"TSpeechMgr.PlayFile File No Exists FileName[" + folder + "/none.wav]"});
    EXPECT_TRUE(report.ends.empty());
}

TEST_F(SpeechManager, StopDuringPlaybackLeavesThePlayCommandRunning) {
    Speed("2");
    std::string wav = folder + "/prompt.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(2.0, 440)));
    int32_t length;
    ASSERT_TRUE(mgr->PlayFile(wav, length));
    // Stop returns false during playback and the engine keeps playing. The play command still ends
    // with one end event, and the log shows Stop steps 1 and 2.
    EXPECT_FALSE(mgr->Stop());
    EXPECT_EQ(mgr->Engine->GetStatus(), 1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(report.ends.size(), 1u);
    EXPECT_EQ(LinesWith("TSpeechMgr.Stop"),
              (std::vector<std::string>{"【FLOWSTOP】TSpeechMgr.Stop 1", "【FLOWSTOP】TSpeechMgr.Stop 2"}));
}

TEST_F(SpeechManager, RecordingASpokenFileHandsItsSamplesOverInBlocks) {
    std::string mic = folder + "/spoken.wav", take = folder + "/SP.wav";
    WriteSpeech(mic, "Good morning, how are you today");
    auto spoken = ReadSamples(mic);
    ASSERT_FALSE(spoken.empty());
    Microphone(mic);
    // 600 seconds lies far beyond the test, so only Stop ends this recording.
    ASSERT_TRUE(mgr->RecordFile(take, 600));
    // Let the microphone file pass (about 2 s of speech at twenty times the pace), then stop.
    loop.RunFor(400ms);
    EXPECT_TRUE(mgr->Stop());
    ASSERT_TRUE(WaitIdle());
    // ProcessPending delivers record data still queued on the loop.
    loop.ProcessPending();
    EXPECT_FALSE(report.dataOffUi);
    EXPECT_GT(report.blocks, 5);
    auto saved = ReadSamples(take);
    ASSERT_GE(saved.size(), spoken.size());
    // The bytes handed over equal the saved samples at two bytes each. They begin with the
    // microphone's samples and match the saved file byte for byte.
    ASSERT_EQ(report.data.size(), saved.size() * 2);
    EXPECT_EQ(std::memcmp(report.data.data(), spoken.data(), spoken.size() * 2), 0);
    EXPECT_EQ(std::memcmp(report.data.data(), saved.data(), report.data.size()), 0);
    std::lock_guard l(report.lock);
    EXPECT_EQ(report.recordEnds, std::vector<std::string>{take});
    ASSERT_FALSE(report.energies.empty());
    // The last energy reported is 0, and the record steps 1 to 4 are logged once each.
    EXPECT_EQ(report.energies.back(), 0);
    EXPECT_FALSE(report.workerEventOnUi);
    auto flow = LinesWith("【FLOWSTOP】TSpeechMgr.DoOnRecord");
    EXPECT_EQ(flow, (std::vector<std::string>{"【FLOWSTOP】TSpeechMgr.DoOnRecord 1", "【FLOWSTOP】TSpeechMgr.DoOnRecord 2",
                                              "【FLOWSTOP】TSpeechMgr.DoOnRecord 3", "【FLOWSTOP】TSpeechMgr.DoOnRecord 4"}));
}

// A reading stopped and the next one started in one task of the user-interface thread, while
// notices of the first are still queued: each recording's receiver gets exactly its own bytes.
TEST_F(SpeechManager, StopAndANewRecordingInOneTaskKeepEachRecordingsBuffers) {
    std::string mic = folder + "/mic.wav", first = folder + "/first.wav", second = folder + "/second.wav";
    ASSERT_TRUE(WriteWave(mic, SpeechLikeNoise(4.0)));
    Microphone(mic);
    ASSERT_TRUE(mgr->RecordFile(first, 600));
    loop.RunFor(100ms);
    // Sleeping on the loop thread keeps the loop from delivering, so notices of the first
    // recording pile up.
    std::this_thread::sleep_for(300ms);  // the loop is busy elsewhere; notices pile up
    ASSERT_TRUE(mgr->Stop());
    std::vector<uint8_t> firstData;
    // The first recording's bytes are taken out before the second starts. If any of them arrived
    // only after this point, one of the two comparisons below would fail.
    std::swap(firstData, report.data);
    ASSERT_TRUE(mgr->RecordFile(second, 600));
    loop.RunFor(300ms);
    ASSERT_TRUE(mgr->Stop());
    ASSERT_TRUE(WaitIdle());
    loop.ProcessPending();
    auto Bytes = [](const std::vector<int16_t>& samples) {
        auto* raw = reinterpret_cast<const uint8_t*>(samples.data());
        return std::vector<uint8_t>(raw, raw + samples.size() * 2);
    };
    auto firstSaved = Bytes(ReadSamples(first)), secondSaved = Bytes(ReadSamples(second));
    // More than 16000 bytes ensures the first take is not trivially short.
    ASSERT_GT(firstSaved.size(), 16000u);
    EXPECT_TRUE(firstData == firstSaved) << firstData.size() << " bytes for " << firstSaved.size();
    EXPECT_TRUE(report.data == secondSaved) << report.data.size() << " bytes for " << secondSaved.size();
    EXPECT_TRUE(LinesWith("Exception").empty());
}

TEST_F(SpeechManager, ARecordCommandEndsAfterItsSecondsAndSavesTheTake) {
    std::string take = folder + "/take.wav";
    // A one-second record command ends by itself with a single time report of 1, its end event and
    // a saved file.
    ASSERT_TRUE(mgr->RecordFile(take, 1));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(std::filesystem::exists(take));
    std::lock_guard l(report.lock);
    EXPECT_EQ(report.times, std::vector<int32_t>{1});
    EXPECT_EQ(report.recordEnds, std::vector<std::string>{take});
}

TEST_F(SpeechManager, RecordAndCheckStopsByItselfAfterTrailingSilenceAndIsJudged) {
    std::string mic = folder + "/mic.wav", take = folder + "/check.wav";
    // The microphone file holds 0.3 s of silence, 1.5 s of noise, then 20 s of silence.
    ASSERT_TRUE(WriteWave(mic, Join({Silence(0.3), SpeechLikeNoise(1.5), Silence(20)})));
    Microphone(mic);
    std::string judged;
    auto judge = [&](const std::string& file, int32_t& detail) {
        judged = file;
        detail = 55;
        return 0;
    };
    // The judge receives the take's file name, and its result 0 and detail 55 reach
    // OnRecordChecked.
    ASSERT_TRUE(mgr->RecordAndCheck(take, 10, TCheckRecordMethod::OfCallable(judge)));
    ASSERT_TRUE(WaitIdle(8s));
    EXPECT_EQ(judged, take);
    std::lock_guard l(report.lock);
    EXPECT_TRUE(report.checked);
    EXPECT_EQ(report.checkedResult, 0);
    EXPECT_EQ(report.checkedDetail, 55);
    EXPECT_LT(report.times.size(), 3u);  // the control ended it long before the ten passes
    double seconds = 0;
    ReadSamples(take, nullptr, &seconds);
    // The take keeps about 2.5 s of the trailing silence: 0.3 + 1.5 + 2.5 = 4.3 s, within 0.2.
    EXPECT_NEAR(seconds, 0.3 + 1.5 + 2.5, 0.2);
    EXPECT_FALSE(report.workerEventOnUi);
}

// The learner waits for the judgement: a recording stopped in the middle of a pass is judged
// after the watch's next sleep, not at the end of the pass.
TEST_F(SpeechManager, RecordAndCheckStoppedWithinAPassIsJudgedAfterTheNextSleep) {
    std::string mic = folder + "/mic.wav", take = folder + "/check.wav";
    ASSERT_TRUE(WriteWave(mic, SpeechLikeNoise(12)));
    Microphone(mic);
    int energies = 0;
    auto energy = [&](int32_t) {
        if (++energies == 1) mgr->Stop();  // on the worker, right after its first sleep
    };
    // This replaces the fixture's energy handler for this test, and it is cleared again after the
    // wait.
    mgr->OnEnergy.Set(TEnergyEvent::TMethod::OfCallable(energy));
    auto judge = [](const std::string&, int32_t&) { return 0; };
    ASSERT_TRUE(mgr->RecordAndCheck(take, 10, TCheckRecordMethod::OfCallable(judge)));
    ASSERT_TRUE(WaitIdle(8s));
    mgr->OnEnergy.Clear();
    std::lock_guard l(report.lock);
    EXPECT_TRUE(report.checked);
    EXPECT_EQ(report.checkedResult, 0);
    EXPECT_EQ(energies, 1);  // no further sleep of the pass
    // No time was reported, so the pass never completed before the judgement.
    EXPECT_TRUE(report.times.empty());
    EXPECT_TRUE(std::filesystem::exists(take));
}

TEST_F(SpeechManager, RecordAndCheckOfNoSecondsIsJudgedAtOnceAndWithoutJudgeGivesOne) {
    std::string take = folder + "/check.wav";
    // With zero seconds and an empty judge, the check is reported at once with result 1 and detail
    // 0, and the file is still written.
    ASSERT_TRUE(mgr->RecordAndCheck(take, 0, {}));
    ASSERT_TRUE(WaitIdle(1s));
    EXPECT_TRUE(report.checked);
    EXPECT_EQ(report.checkedFile, take);
    EXPECT_EQ(report.checkedResult, 1);
    EXPECT_EQ(report.checkedDetail, 0);
    EXPECT_TRUE(report.times.empty());
    EXPECT_TRUE(std::filesystem::exists(take));
}

TEST_F(SpeechManager, AJudgeThatThrowsCountsAsResultOne) {
    // The detail set before the throw is kept, and the throw turns into result 1.
    auto judge = [](const std::string&, int32_t& detail) -> int32_t {
        detail = 3;
        throw std::runtime_error("judge failed");
    };
    ASSERT_TRUE(mgr->RecordAndCheck(folder + "/c.wav", 0, TCheckRecordMethod::OfCallable(judge)));
    ASSERT_TRUE(WaitIdle(1s));
    EXPECT_EQ(report.checkedResult, 1);
    EXPECT_EQ(report.checkedDetail, 3);
}

TEST_F(SpeechManager, ConvertCommandExportsMp3OfTheSameLength) {
    std::string wav = folder + "/take.wav", mp3 = folder + "/take.mp3";
    ASSERT_TRUE(WriteWave(wav, SpeechLikeNoise(2.3)));
    std::atomic<bool> converted{false}, ok{false};
    auto done = [&](const std::string&, const std::string& target, bool result) {
        ok = result && target == mp3;
        converted = true;
    };
    mgr->OnConverted.Set(TConvertedEvent::TMethod::OfCallable(done));
    // The convert command carries the source and target names. OnConverted gets the target and a
    // success flag, and the mp3 must last 2.3 s within 0.1.
    mgr->AddCmd({kSpeechCmdConvert, wav, mp3});
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(converted);
    EXPECT_TRUE(ok);
    double seconds = 0;
    EXPECT_FALSE(ReadSamples(mp3, nullptr, &seconds).empty());
    EXPECT_NEAR(seconds, 2.3, 0.1);
}

TEST_F(SpeechManager, UnknownCommandsAndShortCommandsDoNothing) {
    // Command 9 is unknown, and a play command without a file and length is ignored. Neither
    // reports anything or logs an exception.
    mgr->AddCmd({9, std::string("a"), 1});
    ASSERT_TRUE(WaitIdle(1s));
    mgr->AddCmd({kSpeechCmdPlay});
    ASSERT_TRUE(WaitIdle(1s));
    EXPECT_TRUE(report.ends.empty());
    EXPECT_TRUE(report.energies.empty());
    EXPECT_TRUE(LinesWith("Exception").empty());
}

TEST_F(SpeechManager, RecordedDataWithoutAReceiverMakesNoBlock) {
    mgr->OnRecordData.Clear();
    // The buffer has 11 bytes but only 10 are passed, so a block must have Size 10.
    std::vector<uint8_t> buffer(11, 1);
    mgr->DoNewData(mgr->Engine, buffer, 10);  // nothing to hand over, nothing leaks
    report.blocks = 0;
    auto receive = [&](TAudioBlock* block) {
        EXPECT_EQ(block->Size, 10);
        EXPECT_EQ(block->Data[9], 1);
        ++report.blocks;
        FreeAudioBlock(block);
    };
    mgr->OnRecordData.Set(TRecordDataEvent::TMethod::OfCallable(receive));
    mgr->DoNewData(mgr->Engine, buffer, 10);
    EXPECT_EQ(report.blocks, 1);
}

TEST_F(SpeechManager, ADeviceThatDisappearsEndsTheRecordingAndTheEndEventsFollow) {
    Speed("1");
    std::string take = folder + "/take.wav";
    ASSERT_TRUE(mgr->RecordFile(take, 600));
    loop.RunFor(200ms);
    // The control's text command removes its device in the middle of the recording. The recording
    // still ends within 3 seconds with its end event and a saved file.
    EXPECT_TRUE(mgr->Engine->RunTextCommand("device", "unplug", ""));
    ASSERT_TRUE(WaitIdle(3s));
    EXPECT_EQ(report.recordEnds, std::vector<std::string>{take});
    EXPECT_TRUE(std::filesystem::exists(take));
}

TEST_F(SpeechManager, WithoutItsControlCommandsStillEndWithTheirEvents) {
    // Dropping the engine's control makes both commands below run without it.
    static_cast<TRofSpeech*>(mgr->Engine)->Control.reset();
    mgr->CurPlaySoundLen = 3;
    mgr->AddCmd({kSpeechCmdPlay, std::string("p.wav"), 2});
    ASSERT_TRUE(WaitIdle(1s));
    EXPECT_EQ(report.ends, std::vector<std::string>{"p.wav"});
    // RecordFile reports failure, yet the record end event still arrives, with no time reports.
    EXPECT_FALSE(mgr->RecordFile("r.wav", 5));
    ASSERT_TRUE(WaitIdle(3s));
    EXPECT_EQ(report.recordEnds, std::vector<std::string>{"r.wav"});
    EXPECT_TRUE(report.times.empty());
}

TEST_F(SpeechManager, PlayMiniFilePlaysToTheEndOrRefusesAMissingFile) {
    std::string ding = folder + "/ding.wav";
    ASSERT_TRUE(WriteWave(ding, Tone(0.3, 880)));
    EXPECT_TRUE(mgr->PlayMiniFile(ding));
    EXPECT_FALSE(mgr->PlayMiniFile(folder + "/none.wav"));
    // Three log lines name PlayMiniFile, and one line reports the missing file.
    EXPECT_EQ(LinesWith("TSpeechMgr.PlayMiniFile").size(), 3u);
    EXPECT_EQ(LinesWith("File No Exists").size(), 1u);
}

// Destroying the manager while a command still watches must wait for it and never touch a
// freed engine.
TEST_F(SpeechManager, DestroyingTheManagerDuringAPlayOrARecordIsSafe) {
    Speed("1");
    std::string wav = folder + "/long.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(5.0, 300)));
    for (int kind = 0; kind < 2; ++kind) {
        int32_t length;
        if (kind == 0) {
            ASSERT_TRUE(mgr->PlayFile(wav, length));
        } else {
            ASSERT_TRUE(mgr->RecordFile(folder + "/take.wav", 600));
        }
        loop.RunFor(150ms);
        auto start = std::chrono::steady_clock::now();
        // Destruction must return in under a second even though the play or recording is far from
        // over.
        mgr.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << kind;
        loop.ProcessPending();  // events still queued for the freed control are dropped
        mgr = std::make_unique<TSpeechMgr>();
        mgr->Init(&window);
        Attach();
        Speed("1");
    }
    // Each destroyed command reported its end exactly once, and the new managers received no
    // commands.
    EXPECT_EQ(report.ends.size(), 1u);
    EXPECT_EQ(report.recordEnds.size(), 1u);
}

// The main window sets its energy handler whenever it shows a module, also while a command
// reports through it.
TEST_F(SpeechManager, HandlersMaySwitchWhileAWorkerCallsThem) {
    Speed("4");
    std::string wav = folder + "/prompt.wav";
    ASSERT_TRUE(WriteWave(wav, Tone(4.0, 440)));
    int32_t length;
    ASSERT_TRUE(mgr->PlayFile(wav, length));
    std::atomic<int> first{0}, second{0};
    auto countFirst = [&](int32_t) { ++first; };
    auto countSecond = [&](int32_t) { ++second; };
    // Switch for as long as the playback reports, however slowly the worker gets going.
    auto end = std::chrono::steady_clock::now() + 10s;
    // Handlers are swapped every millisecond and cleared every seventh round, until the play goes
    // idle or 10 s pass.
    for (int i = 0; !mgr->IsIdle() && std::chrono::steady_clock::now() < end; ++i) {
        if (i % 2) {
            mgr->OnEnergy.Set(TEnergyEvent::TMethod::OfCallable(countFirst));
        } else {
            mgr->OnEnergy.Set(TEnergyEvent::TMethod::OfCallable(countSecond));
        }
        if (i % 7 == 0) mgr->OnEnergy.Clear();
        std::this_thread::sleep_for(1ms);
    }
    mgr->OnEnergy.Clear();
    ASSERT_TRUE(WaitIdle());
    // Some energy reached one of the two counters.
    EXPECT_GT(first + second, 0);
}

// A plug-in binds events, clears them (all but the judge) while a worker is inside one of its
// handlers, and is unmapped. Nothing of it may run afterwards: not the handler's return, not
// the replacement of the judge it left behind, not the manager's destruction.
TEST_F(SpeechManager, HandlersOfAnUnloadedLibraryLeaveTheManagerWorking) {
    // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the library's symbols out of
    // the global scope.
    const std::string path = std::string(TALVIC_BINARY_DIR) + "/bin/speech_event_fixture.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto attach = reinterpret_cast<void* (*)(TSpeechMgr*)>(dlsym(library, "FixtureAttach"));
    auto energies = reinterpret_cast<int (*)(void*)>(dlsym(library, "FixtureEnergies"));
    auto blocks = reinterpret_cast<int (*)(void*)>(dlsym(library, "FixtureBlocks"));
    auto slow = reinterpret_cast<void (*)(void*, int)>(dlsym(library, "FixtureSlowEnergy"));
    auto inside = reinterpret_cast<bool (*)(void*)>(dlsym(library, "FixtureInsideEnergy"));
    auto detach = reinterpret_cast<bool (*)(TSpeechMgr*, void*)>(dlsym(library, "FixtureDetach"));
    // Every exported function must be found before anything is bound.
    ASSERT_TRUE(attach && energies && blocks && slow && inside && detach);

    void* listener = attach(mgr.get());
    ASSERT_TRUE(mgr->RecordFile(folder + "/first.wav", 600));
    // Waiting until the library's handlers have seen both energy and data shows that they are
    // bound and being called.
    ASSERT_TRUE(loop.RunUntil([&] { return energies(listener) > 0 && blocks(listener) > 0; }, 5s));
    // The library's energy handler is made to linger, so a worker can be caught inside it.
    slow(listener, 300);
    ASSERT_TRUE(loop.RunUntil([&] { return inside(listener); }, 5s));
    // The library's detach clears its events except the judge.
    EXPECT_FALSE(detach(mgr.get(), listener));  // returned only once the worker had left
    // These checks around dlclose make sure the library really is unmapped before the manager goes
    // on.
    ASSERT_TRUE(talvic::testing::IsMapped(path));
    ASSERT_EQ(dlclose(library), 0);
    ASSERT_FALSE(talvic::testing::IsMapped(path)) << "the library stays mapped; nothing here tests its absence";

    // The recording goes on and ends without the library's handlers.
    EXPECT_TRUE(mgr->Stop());
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(mgr->OnEnergy);
    EXPECT_FALSE(mgr->OnRecordData);
    EXPECT_TRUE(mgr->OnCheckRecord);  // left bound into the unmapped library

    // Binding the fixture's handlers again and passing a new judge replaces the old binding. That
    // judge runs once, and the check, data and result all arrive.
    Attach();
    int judged = 0;
    auto judge = [&](const std::string&, int32_t&) { return ++judged, 0; };
    ASSERT_TRUE(mgr->RecordAndCheck(folder + "/second.wav", 1, TCheckRecordMethod::OfCallable(judge)));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(judged, 1);
    EXPECT_TRUE(report.checked);
    EXPECT_EQ(report.checkedResult, 0);
    EXPECT_GT(report.blocks, 0);
    // Destroying the manager must not call into the unmapped library.
    mgr.reset();
}
