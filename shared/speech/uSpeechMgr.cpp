/*
 * Runs the speech engine for the host. PlayFile and RecordFile wait until the manager is idle,
 * start the engine and hand AddCmd three values, the form DoCmd dispatches to a watcher. The
 * watchers poll the engine in 100-ms naps, report energy, position or recording time through the
 * TSpeechEvent members, and finish with an end event. The destructor sets closing_, so Nap returns
 * false and the watchers leave early; it then waits for the workers before deleting the engine.
 * Recorded buffers come in through DoNewData and are handed on as TAudioBlock copies.
 */
#include "shared/speech/uSpeechMgr.h"

#include "platform/soundplayer/SoundPlayer.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uSpeechCorv.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

uint32_t TickCount() {
    using namespace std::chrono;
    // Milliseconds cut to 32 bits; the counter wraps about every 49.7 days.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The unsigned subtraction wraps, so a start taken before the counter wrapped still gives the
// right difference.
double SecondsSince(uint32_t start) { return double(uint32_t(TickCount() - start)) / 1000.0; }

bool SoundFileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

}  // namespace

TSpeechMgr::TSpeechMgr() = default;

TSpeechMgr::~TSpeechMgr() {
    {
        std::lock_guard lock(closingLock_);
        closing_ = true;
    }
    closingWake_.notify_all();
    // The bodies use the engine: it goes only after every worker has ended.
    FreeWorkers();
    delete Engine;
    Engine = nullptr;
}

bool TSpeechMgr::Nap() {
    std::unique_lock lock(closingLock_);
    // True after a full 100 ms; false at once when closing_ is or becomes set, which ends every
    // watcher loop.
    return !closingWake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return closing_; });
}

void TSpeechMgr::Init(TUiWindow* Owner) {
    this->Owner = Owner;
    auto* engine = new TRofSpeech(Owner);
    Engine = engine;
    Engine->SetVisible(false);
    // The engine calls this on the owner's thread for each recorded buffer.
    engine->OnNewData = [this](TSpeechBase* Sender, std::vector<uint8_t>& Buffer, int32_t Size) {
        DoNewData(Sender, Buffer, Size);
    };
    Engine->SelectMicrophone();
}

int32_t TSpeechMgr::SetParam(const std::string& Name, const std::string& Value) {
    return Engine->SetParam(Name, Value);
}

void TSpeechMgr::SetRecordVolume(int32_t Volume) { Engine->SetRecordVolume(Volume); }

int32_t TSpeechMgr::GetRecordVolume() { return Engine->GetRecordVolume(); }

bool TSpeechMgr::Stop() {
    LogInfo("【FLOWSTOP】TSpeechMgr.Stop 1");
    bool result = Engine->Stop();
    LogInfo("【FLOWSTOP】TSpeechMgr.Stop 2");
    return result;
}

bool TSpeechMgr::PlayFile(const std::string& FileName, int32_t& Length) {
    while (!IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LogInfo("TSpeechMgr.PlayFile Waiting Thread SusPend True And Start Play FileName[%s]", {FileName});
    if (!SoundFileExists(FileName)) {
        LogError("TSpeechMgr.PlayFile File No Exists FileName[%s]", {FileName});
        Length = 0;
        return false;
    }
    bool result = Engine->PlayFile(FileName);
    Length = int32_t(Engine->PlayLength);
    // One second is added to the truncated length. For example, a 4.9 s file gives Length 4, and
    // the watcher allows up to 5 s.
    CurPlaySoundLen = Length + 1;
    // The command is queued even when the engine refused; its watcher then sees a status other
    // than 1 at its first check and reports the end.
    AddCmd({kSpeechCmdPlay, FileName, Length});
    return result;
}

bool TSpeechMgr::PlayMiniFile(const std::string& FileName) {
    LogInfo("TSpeechMgr.PlayMiniFile");
    if (!SoundFileExists(FileName)) {
        LogError("TSpeechMgr.PlayMiniFile File No Exists FileName[%s]", {FileName});
        return false;
    }
    // Played through the platform sound player, apart from the engine; there is no idle wait and
    // no watcher.
    return PlaySoundSync(FileName);
}

bool TSpeechMgr::RecordFile(const std::string& FileName, int32_t Seconds) {
    while (!IsIdle()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LogInfo("TSpeechMgr.RecordFile Waiting Thread SusPend True And Start Record");
    // Format 1: 16000 samples per second, 16 bits.
    bool result = Engine->RecordFile(FileName, 1);
    AddCmd({kSpeechCmdRecord, FileName, Seconds});
    return result;
}

bool TSpeechMgr::RecordAndCheck(const std::string& FileName, int32_t Seconds, TCheckRecordMethod Check) {
    // Set returns only once other threads' calls of the previous checker have returned. Unlike
    // RecordFile, there is no idle wait here; auto stop is switched off again by DoOnRecordCheck.
    OnCheckRecord.Set(Check);
    Engine->SelectMicrophone();
    Engine->SetAutoStop(true);
    bool result = Engine->RecordFile(FileName, 1);
    AddCmd({kSpeechCmdRecordCheck, FileName, Seconds});
    return result;
}

void TSpeechMgr::DoCmd(const TVariantArray& Args) {
    // Fewer than three values, or an unknown command, does nothing.
    if (Args.size() < 3) return;
    switch (Args[0].AsInteger()) {
        case kSpeechCmdPlay: return DoOnPlay(Args[1].AsString());
        case kSpeechCmdRecord: return DoOnRecord(Args[1].AsString(), Args[2].AsInteger());
        case kSpeechCmdRecordCheck: return DoOnRecordCheck(Args[1].AsString(), Args[2].AsInteger());
        case kSpeechCmdConvert: return DoOnConvert(Args[1].AsString(), Args[2].AsString());
        default: return;
    }
}

void TSpeechMgr::DoOnPlay(const std::string& FileName) {
    LogInfo("【FLOWPAUSE】TSpeechMgr.DoOnPlay 1 CurPlaySoundLen[%d]", {int32_t(CurPlaySoundLen)});
    uint32_t start = TickCount();
    double elapsed = 0.0;
    bool watching = true;
    while (watching) {
        // Logs only when the allowed length has run out.
        if (!(CurPlaySoundLen > elapsed)) {
            LogInfo("【FLOWPAUSE】TSpeechMgr.DoOnPlay xxx SpeechStatus[%d],CurPlaySoundLen[%d],CurPlayPos[%d],sec[%f]",
                    {Engine->GetStatus(), int32_t(CurPlaySoundLen), (long long)Engine->getCurPlayPos(), elapsed});
        }
        // The watch ends when playback is no longer reported (ended, paused or stopped) or the
        // length plus one second has passed.
        if (Engine->GetStatus() != 1 || !(CurPlaySoundLen > elapsed)) break;
        if (OnPlayPosition) OnPlayPosition.Call(int32_t(Engine->getCurPlayPos()));
        // Ten naps give about one second between position reports and an energy report every 100
        // ms.
        for (int i = 0; i < 10 && watching; ++i) {
            watching = Nap();
            if (watching && OnEnergy) OnEnergy.Call(Engine->getEnergy());
        }
        elapsed = SecondsSince(start);
    }
    LogInfo("【FLOWPAUSE】TSpeechMgr.DoOnPlay 2 SpeechStatus[%d]", {Engine->GetStatus()});
    // The length is cleared before OnPlayEnd, so the handler sees no playback running.
    CurPlaySoundLen = 0;
    if (OnPlayEnd.Call(FileName)) LogInfo("【FLOWPAUSE】TSpeechMgr.DoOnPlay 3");
    LogInfo("【FLOWPAUSE】TSpeechMgr.DoOnPlay 4");
}

void TSpeechMgr::DoOnRecord(const std::string& FileName, int32_t Seconds) {
    LogInfo("【FLOWSTOP】TSpeechMgr.DoOnRecord 1");
    double elapsed = 0.0;
    uint32_t start = TickCount();
    bool watching = true;
    // The watch ends at Seconds, on closing, or once the engine no longer records, for example
    // after auto stop or a Stop from elsewhere.
    while (watching && Seconds > elapsed) {
        try {
            for (int i = 0; i < 10 && watching; ++i) {
                watching = Nap();
                if (watching && OnEnergy) OnEnergy.Call(Engine->getEnergy());
            }
            elapsed = SecondsSince(start);
            if (!watching || Engine->GetStatus() != 2) break;
            // Whole seconds, rounded down: 3.04 s reports 3.
            OnRecordTime.Call(int32_t(std::floor(elapsed)));
        } catch (...) {
            // A failed pass still counts its time, so the watch ends when it should.
            elapsed = SecondsSince(start);
        }
    }
    LogInfo("【FLOWSTOP】TSpeechMgr.DoOnRecord 2");
    try {
        // Stop saves only if the recording is still running. OnEnergy 0 resets the energy display.
        Engine->Stop();
        LogInfo("【FLOWSTOP】TSpeechMgr.DoOnRecord 3");
        OnRecordEnd.Call(FileName);
        OnEnergy.Call(0);
    } catch (...) {
    }
    LogInfo("【FLOWSTOP】TSpeechMgr.DoOnRecord 4");
}

void TSpeechMgr::DoOnRecordCheck(const std::string& FileName, int32_t Seconds) {
    bool watching = true;
    // Each pass is about one second. Seconds 0 runs no pass and goes straight to the judgement.
    for (int32_t pass = 1; watching && pass <= Seconds; ++pass) {
        try {
            // The learner waits for the judgement: the status is looked at after every sleep,
            // so a recording that stopped is judged within 100 ms, not at the end of the pass.
            bool recording = true;
            for (int i = 0; i < 10 && watching && recording; ++i) {
                watching = Nap();
                if (watching && OnEnergy) OnEnergy.Call(Engine->getEnergy());
                recording = Engine->GetStatus() == 2;
            }
            if (!watching || !recording) break;
            OnRecordTime.Call(pass);
        } catch (...) {
        }
    }
    // The result stays 1 when no checker is set or it throws; detail stays 0 unless the checker
    // changes it.
    int32_t result = 1;
    int32_t detail = 0;
    try {
        Engine->Stop();
        OnCheckRecord.CallInto(result, FileName, detail);
    } catch (...) {
        result = 1;
    }
    // Auto stop is switched off before reporting, whatever the judgement was.
    Engine->SetAutoStop(false);
    OnRecordChecked.Call(FileName, result, detail);
}

void TSpeechMgr::DoOnConvert(const std::string& Source, const std::string& Target) {
    bool ok = Engine->ChanegWavToMp3(Source, Target);
    OnConverted.Call(Source, Target, ok);
}

void TSpeechMgr::DoNewData(TSpeechBase*, std::vector<uint8_t>& Buffer, int32_t Size) {
    if (!OnRecordData) return;
    // A negative Size becomes 0. The copy never reads past Buffer, and the zero-initialised
    // remainder fills any gap.
    size_t size = size_t(std::max(0, Size));
    auto* block = new TAudioBlock;
    block->Size = int32_t(size);
    block->Data = new uint8_t[size]();
    std::memcpy(block->Data, Buffer.data(), std::min(size, Buffer.size()));
    // Cleared meanwhile on another thread: the block has no receiver.
    if (!OnRecordData.Call(block)) FreeAudioBlock(block);
}
