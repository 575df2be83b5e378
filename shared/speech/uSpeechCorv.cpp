/*
 * Implements the speech engine over a TSondel2 control. Create builds the control, registering its
 * library once when creation fails, then applies the default format and routes the control's
 * end-of-play and data events to DoEndPlay and DoNewData. Most operations go through Guarded, so a
 * missing or refusing control gives a logged failure value instead of an exception. Status is
 * shared with the manager's watcher threads: playback and recording set it, while DoEndPlay and
 * Stop clear it under its lock. Recorded buffers reach OnNewData in order, one per data event or
 * all at once through DeliverRecorded on the owner's thread.
 */
#include "shared/speech/uSpeechCorv.h"

#include "platform/controlhost/ControlRegistry.h"
#include "platform/process/Process.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/zuntLogger.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>

namespace {

void LogFailure(const char* operation, const char* message) {
    LogError("Speech Unknown Exception: %s, ERROR[%s]", {operation, message});
}

// Runs an operation that talks to the control; a failure is logged with the operation's name
// and gives the failure value.
template <class T, class F>
T Guarded(const char* operation, T failure, F body) {
    // T is given explicitly where the failure value's own type differs from the body's result, as
    // with -1 for int64_t, so both return paths agree.
    try {
        return body();
    } catch (const std::exception& e) {
        LogFailure(operation, e.what());
    } catch (...) {
        LogFailure(operation, "unknown error");
    }
    return failure;
}

std::u16string Wide(const std::string& text) {
    // Invalid UTF-8 becomes an EOleError, so a Guarded caller logs it and returns its failure
    // value without touching the control.
    auto wide = talvic::text::Utf8ToUtf16(text);
    if (!wide) throw EOleError("text is not valid UTF-8");
    return *wide;
}

// A text as the control takes it: its bytes and a closing 0.
std::vector<uint8_t> ZeroClosed(const std::string& text) {
    // The size includes the closing 0, so "rate" gives 5 bytes.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

bool FileExists(const std::string& path) {
    // The error_code overloads do not throw; a path that cannot be checked, or is a directory,
    // counts as absent.
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

constexpr const char* kNoControl = "the audio control does not exist";

}  // namespace

TRofSpeech::TRofSpeech(TUiWindow* Owner) { Create(Owner); }

void TRofSpeech::Create(TUiWindow* Owner) {
    TSpeechBase::Create(Owner);
    try {
        // A retry follows only an EControlError; a second failure, or any later std::exception,
        // reaches the outer catch and is logged.
        try {
            Control = std::make_unique<TSondel2>(Owner);
        } catch (const EControlError&) {
            AutoInstall();
            Control = std::make_unique<TSondel2>(Owner);
        }
        // SetAudioFormat returns early when the format is unchanged, so AudioFormat is set to 2
        // first to force format 1 (16000/s, 16 bits) onto the control.
        AudioFormat = 2;
        SetAudioFormat(1);
        // The handlers capture this; the control delivers them on the owner's thread, and the
        // destructor frees the control before the engine goes.
        Control->OnEndPlay = [this] { DoEndPlay(); };
        Control->OnNewDataComing = [this](int32_t bufNum) { DoNewData(bufNum); };
        Control->SetBitRate(32);
        Control->SetVisible(true);
        Control->SetParent(Owner);
        Control->SendToBack();
        Control->SetWidth(50);
        Control->SetHeight(50);
        Control->SetTop(0);
        Control->SetLeft(0);
        Control->SetIsDrawWav(0);
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.Create", e.what());
    }
}

TRofSpeech::~TRofSpeech() {
    if (!Control) return;
    try {
        // Playing (1) and paused (3) both need StopPlay; recording (2) needs StopRecord.
        int32_t status = GetStatus();
        if (status == 1 || status == 3) Control->StopPlay();
        else if (status == 2) Control->StopRecord();
        Control->Close();
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.Destroy", e.what());
    }
    // Freeing has its own try, so the control is released even when stopping or closing threw.
    try {
        Control.reset();
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.Destroy", e.what());
    }
}

bool TRofSpeech::AutoInstall() {
    // The library is looked for under the folder two FolderOf steps above the program path; when
    // it is missing, false is returned and nothing is logged.
    std::string root = talvic::process::FolderOf(talvic::process::FolderOf(talvic::process::ProgramPath()));
    std::string path = root + "/bin/Sondel2.so";
    if (!FileExists(path)) return false;
    std::string error;
    if (RegisterControlLibrary(path, &error)) return true;
    LogFailure("TRofSpeech.AutoInstall", error.c_str());
    return false;
}

int32_t TRofSpeech::GetStatus() {
    if (!Control) return -1;
    try {
        // Maps the control's codes to the engine's: 0 gives 2 (recording), 1 gives 1 (playing), 2
        // gives 3 (paused), and any other gives 0 (idle). A failed read gives -1, as no control
        // does.
        switch (Control->CurrentStatus()) {
            case 0: return 2;
            case 1: return 1;
            case 2: return 3;
            default: return 0;
        }
    } catch (...) {
        return -1;
    }
}

int64_t TRofSpeech::getCurPlayPos() {
    // Gives -1 when there is no control or the read fails.
    return Guarded<int64_t>("TRofSpeech.getCurPlayPos", -1, [&] {
        if (!Control) throw EOleError(kNoControl);
        // Halves go to the even neighbour.
        return int64_t(std::nearbyint(double(Control->CurrentPosition())));
    });
}

void TRofSpeech::DoEndPlay() {
    if (!Control) return;
    // The event may come late, after a recording has started: it ends only playback.
    std::lock_guard<TThreadSafeFlag> lock(*Status);
    // The lock keeps Stop and RecordFile from changing Status between this read and this write.
    if (Status->GetValue() == 1) Status->SetValue(0);
}

void TRofSpeech::SetVisible(bool Value) {
    if (!Control) return;
    Visible = Value;
    Control->SetVisible(Value);
}

int32_t TRofSpeech::getEnergy() {
    return Guarded<int32_t>("TRofSpeech.getEnergy", 0, [&] {
        if (!Control) throw EOleError(kNoControl);
        // Rounds up and clamps at zero: 2.1 gives 3, and -3.2 gives 0.
        double energy = std::ceil(double(Control->CurAudioEnergy()));
        return energy < 0 ? 0 : int32_t(energy);
    });
}

void TRofSpeech::SetAudioFormat(uint8_t Format) {
    // Formats other than 1 and 2 are stored in AudioFormat but change nothing on the control.
    if (!Control || Format == AudioFormat) return;
    AudioFormat = Format;
    if (Format == 1) {
        Control->SetRecSamplesPerSec(16000);
        Control->SetSampleWidth(16);
    } else if (Format == 2) {
        Control->SetRecSamplesPerSec(8000);
        Control->SetSampleWidth(8);
    }
}

int32_t TRofSpeech::GetRecordVolume() {
    if (!Control) return 0;
    try {
        return Control->RecVolume();
    } catch (...) {
        return 0;
    }
}

void TRofSpeech::SetRecordVolume(int32_t Volume) {
    if (!Control) return;
    try {
        Control->SetRecVolume(Volume);
    } catch (...) {
        // The control keeps its volume.
    }
}

bool TRofSpeech::PlayFile(const std::string& FileName) {
    return Guarded("TRofSpeech.PlayFile", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        Control->Open(Wide(FileName));
        // The length is cut to whole seconds, so 4.9 s gives 4. Status becomes 1 before Play, and
        // DoEndPlay sets it back to 0 later.
        PlayLength = int64_t(std::trunc(double(Control->AudioLength())));
        Status->SetValue(1);
        Control->Play();
        return true;
    });
}

bool TRofSpeech::PlayRange(const std::string& FileName, int32_t StartSec, int32_t EndSec) {
    // GetAudioLength opens the file in a separate control, so this check leaves the main control's
    // file alone. A length of 0 (unreadable) rejects every range.
    if (!(StartSec < GetAudioLength(FileName) && StartSec < EndSec)) return false;
    // The difference is taken in 64 bits, so extreme seconds cannot overflow here.
    PlayLength = int64_t(EndSec) - StartSec;
    return Guarded("TRofSpeech.PlayRange", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        // The rate is that of the file to play, so it is read once the file is open.
        Control->Open(Wide(FileName));
        int64_t rate = Control->nSamplesPerSec();
        // Seconds become sample positions: at 16000/s, 2 to 5 s selects samples 32000 to 80000.
        Control->SelectRange(int32_t(StartSec * rate), int32_t(EndSec * rate));
        Status->SetValue(1);
        Control->Play();
        return true;
    });
}

bool TRofSpeech::RecordFile(const std::string& FileName, uint8_t Format) {
    try {
        // RecordTarget is where Stop later saves. Status is set before the control is checked, so
        // a failure resets it to 0 in the catch.
        RecordTarget = FileName;
        Status->SetValue(2);
        if (!Control) throw EOleError(kNoControl);
        // DeliverRecorded calls OnNewData, which must run on the owner's thread, so other threads
        // skip it.
        if (OnOwnerThread()) {
            // What an earlier recording left undelivered goes out before this one begins.
            if (Control->CurrentStatus() == kSondelRecording) Control->StopRecord();
            DeliverRecorded();
        }
        SetAudioFormat(Format);
        Control->StartRecord();
        return true;
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.RecordFile", e.what());
        Status->SetValue(0);
        return false;
    }
}

bool TRofSpeech::Stop() {
    LogInfo("【FLOWSTOP】TRofSpeech.Stop 1");
    bool result = false;
    {
        // Of two overlapping calls only one finds the recording running.
        std::lock_guard<TThreadSafeFlag> lock(*Status);
        // Only a running recording is stopped and saved; playback and idle leave the result false.
        if (Status->GetValue() == 2) {
            if (Control) Control->StopRecord();
            LogInfo("【FLOWSTOP】TRofSpeech.Stop 2");
            result = SaveFile(RecordTarget);
            LogInfo("【FLOWSTOP】TRofSpeech.Stop 3");
            Status->SetValue(0);
        }
    }
    // Also after a worker's Stop: the recording is complete for its receiver once Stop returns
    // on the owner's thread, however many of its notices are still queued.
    if (OnOwnerThread()) DeliverRecorded();
    LogInfo("【FLOWSTOP】TRofSpeech.Stop 4");
    return result;
}

bool TRofSpeech::SaveFile(const std::string& FileName) {
    return Guarded("TRofSpeech.SaveFile", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        std::error_code error;
        // The old file goes first so that the existence check below reflects this save. A failed
        // removal is ignored.
        if (FileExists(FileName)) std::filesystem::remove(FileName, error);
        Control->StopRecord();
        Control->Save(Wide(FileName));
        return FileExists(FileName);
    });
}

bool TRofSpeech::PausePlay() {
    return Guarded("TRofSpeech.PausePlay", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        Control->Pause();
        return true;
    });
}

bool TRofSpeech::ResumePlay() {
    return Guarded("TRofSpeech.ResumePlay", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        Control->Resume();
        return true;
    });
}

void TRofSpeech::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    if (!Control) return;
    Control->SetLeft(Left);
    Control->SetTop(Top);
    Control->SetHeight(Height);
    Control->SetWidth(Width);
    Control->Repaint();
}

void TRofSpeech::SelectMicrophone() {
    // The control's result is discarded; failures are only logged.
    Guarded("TRofSpeech.SelectMicrophone", 0, [&] {
        if (!Control) throw EOleError(kNoControl);
        return Control->SelectMicrophone();
    });
}

void TRofSpeech::SetAutoStop(bool On) {
    if (!Control) return;
    try {
        if (On) {
            Control->AutoStopSetting(72, int32_t(1));
            Control->AutoStopSetting(73, int32_t(100));
            Control->AutoStopSetting(75, -45.0f);
            Control->AutoStopSetting(77, int32_t(1));
            Control->AutoStopSetting(78, 64.0f);
            Control->AutoStopSetting(79, 68.0f);
            Control->AutoStopSetting(80, int32_t(250));
        } else {
            Control->AutoStopSetting(72, int32_t(0));
            Control->AutoStopSetting(77, int32_t(0));
        }
    } catch (...) {
        // The control keeps its settings.
    }
}

bool TRofSpeech::ChanegWavToMp3(const std::string& WavFile, const std::string& Mp3File) {
    return Guarded("TRofSpeech.ChanegWavToMp3", false, [&] {
        if (!Control) throw EOleError(kNoControl);
        // The conversion uses the main control, so whatever file it had open is replaced and then
        // closed.
        Control->Open(Wide(WavFile));
        Control->ExportMp3(Wide(Mp3File));
        Control->Close();
        return true;
    });
}

bool TRofSpeech::RunTextCommand(const std::string& A, const std::string& B, const std::string& C) {
    if (!Control) return false;
    try {
        // TextCommand takes non-const references, so local copies are passed. Success means a
        // result of 0 or more.
        std::u16string a = Wide(A), b = Wide(B), c = Wide(C);
        return Control->TextCommand(a, b, c) >= 0;
    } catch (...) {
        return false;
    }
}

int32_t TRofSpeech::GetAudioLength(const std::string& FileName) {
    int32_t length = 0;
    std::unique_ptr<TSondel2> editor;
    try {
        // A separate control without an owner, so its events are dropped and the main control's
        // file and state stay as they are.
        editor = std::make_unique<TSondel2>(nullptr);
        editor->Open(Wide(FileName));
        length = int32_t(std::trunc(double(editor->AudioLength())));
        editor->Close();
    } catch (const std::exception& e) {
        LogError("TRofSpeech.GetAudioLength Exception: %s, ERROR[%s]", {"MyAudioEditor Create", e.what()});
    }
    try {
        // Freed in its own try, so the length read is still returned when freeing throws.
        editor.reset();
    } catch (const std::exception& e) {
        LogError("TRofSpeech.GetAudioLength Exception: %s, ERROR[%s]", {"MyAudioEditor Free", e.what()});
    }
    return length;
}

int32_t TRofSpeech::SetParam(const std::string& Name, const std::string& Value) {
    return Guarded("TRofSpeech.SetParam", -1, [&] {
        if (!Control) throw EOleError(kNoControl);
        // Both lengths include the closing 0.
        auto name = ZeroClosed(Name), value = ZeroClosed(Value);
        return Control->SetNamedParam(name.data(), int32_t(name.size()), value.data(), int32_t(value.size()));
    });
}

int32_t TRofSpeech::GetParam(const std::string& Name, std::string& Value) {
    return Guarded("TRofSpeech.GetParam", -1, [&] {
        if (!Control) throw EOleError(kNoControl);
        auto name = ZeroClosed(Name);
        // The control gets room for 20 bytes; length goes in as the capacity and comes back as the
        // size it reports.
        uint8_t answer[20] = {};
        int32_t length = 20;
        int32_t result = Control->GetNamedParam(name.data(), int32_t(name.size()), answer, length);
        std::string text(20, ' ');
        // At most 20 bytes are copied, and the rest stay spaces. A negative length copies nothing,
        // so Value becomes empty.
        for (int32_t i = 0; i < std::min(length, 20); ++i) text[size_t(i)] = char(answer[i]);
        // Bytes up to the space, including 0 and control codes, are trimmed from both ends. For
        // example, "16000" followed by zero bytes gives "16000". The control's result is returned
        // however the text turned out.
        auto blank = [](char c) { return (unsigned char)c <= ' '; };
        size_t first = 0, last = text.size();
        while (first < last && blank(text[first])) ++first;
        while (last > first && blank(text[last - 1])) --last;
        Value = text.substr(first, last - first);
        return result;
    });
}

bool TRofSpeech::OnOwnerThread() {
    // False without a control or parent, or when the caller is not on the parent loop's thread.
    return Control && Control->Parent() && Control->Parent()->Loop().InLoopThread();
}

void TRofSpeech::DoNewData(int32_t bufNum) {
    try {
        // Numbers already handed over are skipped. For example, after DeliverRecorded handed 1 to
        // 3, a queued event for 3 does nothing.
        if (!Control || bufNum <= delivered_) return;
        Deliver(bufNum);
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.DoNewData", e.what());
    }
}

void TRofSpeech::Deliver(int32_t bufNum) {
    // The extra byte makes Buffer Size + 1 bytes long. Buffer numbers start at 1, and the
    // control's indexes at 0, hence bufNum - 1.
    int32_t size = Control->ReadyBufferSize();
    std::vector<uint8_t> buffer(size_t(size) + 1);
    int32_t copied = Control->FetchBuffer(bufNum - 1, buffer.data(), size + 1);
    // delivered_ is advanced before the handler runs, so a handler that triggers more deliveries
    // does not repeat this buffer.
    delivered_ = bufNum;
    if (OnNewData) OnNewData(this, buffer, std::min(size, copied));
}

void TRofSpeech::DeliverRecorded() {
    // Each pass hands over the buffer after the last one delivered, as long as the control reports
    // data ready.
    try {
        while (Control->ReadyBufferSize() > 0) Deliver(delivered_ + 1);
    } catch (const std::exception& e) {
        LogFailure("TRofSpeech.DoNewData", e.what());
    }
}
