/*
 * Wraps the registered audio control behind TSondel2. Any negative return code from an interface
 * call becomes an EOleError carrying the control's last error text, and out values are passed back
 * through Get. When an owner window is given, a shared TEventBridge receives the control's events
 * and posts them to that window's loop. There they reach the wrapper's OnEndPlay and
 * OnNewDataComing handlers only while the wrapper lives. The destructor marks the bridge dead
 * before releasing the control.
 */
#include "shared/speech/uSondel2.h"

#include "platform/controlhost/ControlRegistry.h"

#include <atomic>

// Takes the control's events on its threads and posts them to the owner's loop; a posted
// event finds out there whether the wrapper still exists.
struct TSondel2::TEventBridge : ISondel2Events, std::enable_shared_from_this<TSondel2::TEventBridge> {
    TEventBridge(TSondel2* wrapper, TUiLoop& loop) : wrapper(wrapper), loop(loop) {}
    void OnEndPlay() override {
        Post([](TSondel2& w) {
            if (w.OnEndPlay) w.OnEndPlay();
        });
    }
    void OnNewDataComing(int32_t bufNum) override {
        Post([bufNum](TSondel2& w) {
            if (w.OnNewDataComing) w.OnNewDataComing(bufNum);
        });
    }
    template <class F>
    void Post(F event) {
        // The posted lambda holds only a weak pointer, so a queued event does not keep the bridge
        // alive. If the bridge is gone when the event runs, lock fails and nothing happens.
        std::weak_ptr<TEventBridge> self = weak_from_this();
        loop.Post([self, event] {
            auto bridge = self.lock();
            // Both tests are needed. lock fails once the bridge is freed, and alive is false from
            // the start of the wrapper's destructor.
            if (bridge && bridge->alive) event(*bridge->wrapper);
        });
    }

    TSondel2* wrapper;
    TUiLoop& loop;
    // Atomic because the destructor writes it while posted events read it, and the two may run on
    // different threads.
    std::atomic<bool> alive{true};
};

TSondel2::TSondel2(TUiWindow* owner)
    : control_(static_cast<ISondel2*>(CreateRegisteredControl(kSondel2ClassName))) {
    // Without an owner, no bridge is made and Advise is never called, so the control's events
    // reach no handler.
    if (owner) {
        bridge_ = std::make_shared<TEventBridge>(this, owner->Loop());
        control_->Advise(bridge_.get());
    }
}

TSondel2::~TSondel2() {
    // Cleared before Release, so events still queued on the loop find the wrapper gone and are
    // dropped.
    if (bridge_) bridge_->alive = false;
    control_->Release();
}

void TSondel2::Check(int32_t rc) {
    // Only negative codes count as failures. Zero and positive results pass, and calls with an out
    // value still return that value.
    if (rc < 0) throw EOleError(control_->LastError());
}

namespace {
template <class T, class F>
T Get(F call) {
    // The value starts zero-initialized, so a control that leaves the out value untouched yields
    // 0.
    T value{};
    call(&value);
    return value;
}
}  // namespace

int32_t TSondel2::RecVolume() { return Get<int32_t>([&](int32_t* v) { Check(control_->GetRecVolume(v)); }); }
void TSondel2::SetRecVolume(int32_t value) { Check(control_->SetRecVolume(value)); }
int32_t TSondel2::nSamplesPerSec() { return Get<int32_t>([&](int32_t* v) { Check(control_->GetSamplesPerSec(v)); }); }
int32_t TSondel2::RecSamplesPerSec() {
    return Get<int32_t>([&](int32_t* v) { Check(control_->GetRecSamplesPerSec(v)); });
}
void TSondel2::SetRecSamplesPerSec(int32_t value) { Check(control_->SetRecSamplesPerSec(value)); }
float TSondel2::AudioLength() { return Get<float>([&](float* v) { Check(control_->GetAudioLength(v)); }); }
int32_t TSondel2::SampleWidth() { return Get<int32_t>([&](int32_t* v) { Check(control_->GetSampleWidth(v)); }); }
void TSondel2::SetSampleWidth(int32_t value) { Check(control_->SetSampleWidth(value)); }
float TSondel2::CurrentPosition() { return Get<float>([&](float* v) { Check(control_->GetCurrentPosition(v)); }); }
float TSondel2::CurAudioEnergy() { return Get<float>([&](float* v) { Check(control_->GetCurAudioEnergy(v)); }); }
int32_t TSondel2::CurrentStatus() { return Get<int32_t>([&](int32_t* v) { Check(control_->GetCurrentStatus(v)); }); }
void TSondel2::SetIsDrawWav(int32_t value) { Check(control_->SetIsDrawWav(value)); }
void TSondel2::SetBitRate(int32_t value) { Check(control_->SetBitRate(value)); }

int32_t TSondel2::Open(const std::u16string& fileName) {
    Check(control_->OpenFile(fileName.c_str()));
    // Open and Save get no out value from the control, so they return 0 whenever Check does not
    // throw.
    return 0;
}
int32_t TSondel2::Save(const std::u16string& fileName) {
    Check(control_->SaveRecord(fileName.c_str()));
    return 0;
}
int32_t TSondel2::Play() { return Get<int32_t>([&](int32_t* r) { Check(control_->Play(r)); }); }
int32_t TSondel2::StopPlay() { return Get<int32_t>([&](int32_t* r) { Check(control_->StopPlay(r)); }); }
int32_t TSondel2::Close() { return Get<int32_t>([&](int32_t* r) { Check(control_->CloseFile(r)); }); }
int32_t TSondel2::SelectRange(int32_t startSample, int32_t endSample) {
    return Get<int32_t>([&](int32_t* r) { Check(control_->SelectRange(startSample, endSample, r)); });
}
int32_t TSondel2::Pause() { return Get<int32_t>([&](int32_t* r) { Check(control_->PausePlay(r)); }); }
int32_t TSondel2::Resume() { return Get<int32_t>([&](int32_t* r) { Check(control_->ResumePlay(r)); }); }
int32_t TSondel2::StartRecord() { return Get<int32_t>([&](int32_t* r) { Check(control_->StartRecord(r)); }); }
int32_t TSondel2::StopRecord() { return Get<int32_t>([&](int32_t* r) { Check(control_->StopRecord(r)); }); }
int32_t TSondel2::ExportMp3(const std::u16string& fileName) {
    return Get<int32_t>([&](int32_t* r) { Check(control_->ExportMp3(fileName.c_str(), r)); });
}

// The int and float overloads accept disjoint ids. An id outside the chosen overload's list throws
// EOleError, so passing 75 as an int also throws.
void TSondel2::AutoStopSetting(int id, int32_t value) {
    switch (id) {
        case 72: return Check(control_->SetAutoStopOn(value));
        case 73: return Check(control_->SetSpeechOnsetMs(value));
        case 77: return Check(control_->SetNoSpeechStopOn(value));
        case 80: return Check(control_->SetTrailingSilence(value));
        default: throw EOleError("Unknown name: " + std::to_string(id));
    }
}

void TSondel2::AutoStopSetting(int id, float value) {
    switch (id) {
        case 75: return Check(control_->SetSilenceLevel(value));
        case 78: return Check(control_->SetSpeechLevel(value));
        case 79: return Check(control_->SetNoSpeechTimeout(value));
        default: throw EOleError("Unknown name: " + std::to_string(id));
    }
}

int32_t TSondel2::SelectMicrophone() { return Get<int32_t>([&](int32_t* r) { Check(control_->SelectMicrophone(r)); }); }

// Returns the byte count the control reports through copied.
int32_t TSondel2::FetchBuffer(int32_t index, uint8_t* bytes, int32_t capacity) {
    return Get<int32_t>([&](int32_t* copied) { Check(control_->GetBuffer(index, bytes, capacity, copied)); });
}

int32_t TSondel2::ReadyBufferSize() { return Get<int32_t>([&](int32_t* v) { Check(control_->GetBufferSize(v)); }); }

int32_t TSondel2::TextCommand(std::u16string& a, std::u16string& b, std::u16string& c) {
    return Get<int32_t>([&](int32_t* r) { Check(control_->TextCommand(a, b, c, r)); });
}

int32_t TSondel2::SetNamedParam(const uint8_t* name, int32_t nameLength, const uint8_t* value, int32_t valueLength) {
    return Get<int32_t>(
        [&](int32_t* r) { Check(control_->SetNamedParam(name, nameLength, value, valueLength, r)); });
}

// answerLength goes in as the capacity of answer and comes back as the control's reported length.
// With TFakeSondel2 that is the full answer size, which can exceed what was copied.
int32_t TSondel2::GetNamedParam(const uint8_t* name, int32_t nameLength, uint8_t* answer, int32_t& answerLength) {
    return Get<int32_t>(
        [&](int32_t* r) { Check(control_->GetNamedParam(name, nameLength, answer, &answerLength, r)); });
}
