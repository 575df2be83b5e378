#pragma once
// Host-side wrapper of the audio control: creates it through the control registry, places
// it on an owner window, turns failed calls into exceptions and delivers the control's
// events on the owner window's thread.
#include "outside/audiocontrol/Sondel2.h"
#include "platform/uiloop/UiLoop.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

// A call into the control that failed; the message is the control's reason.
class EOleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TSondel2 {
public:
    // Creates the control (EControlError when its class is not registered). With an owner,
    // events are posted to the owner's loop; without one they are dropped.
    explicit TSondel2(TUiWindow* owner);
    // Stops the control and frees it; events still queued for it are dropped.
    // Call it on the owner's thread.
    ~TSondel2();
    TSondel2(const TSondel2&) = delete;
    TSondel2& operator=(const TSondel2&) = delete;

    // Events, called on the owner's thread.
    std::function<void()> OnEndPlay;
    std::function<void(int32_t bufNum)> OnNewDataComing;

    // Placement on the owner window.
    void SetVisible(bool visible) { visible_ = visible; }
    bool Visible() const { return visible_; }
    void SetParent(TUiWindow* parent) { parent_ = parent; }
    TUiWindow* Parent() const { return parent_; }
    void SendToBack() {}
    void SetLeft(int value) { left_ = value; }
    void SetTop(int value) { top_ = value; }
    void SetWidth(int value) { width_ = value; }
    void SetHeight(int value) { height_ = value; }
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void Repaint() {}

    // Properties and methods of the control; EOleError when the control refuses.
    int32_t RecVolume();
    void SetRecVolume(int32_t value);
    int32_t nSamplesPerSec();
    int32_t RecSamplesPerSec();
    void SetRecSamplesPerSec(int32_t value);
    float AudioLength();
    int32_t SampleWidth();
    void SetSampleWidth(int32_t value);
    float CurrentPosition();
    float CurAudioEnergy();
    int32_t CurrentStatus();
    void SetIsDrawWav(int32_t value);
    void SetBitRate(int32_t value);

    int32_t Open(const std::u16string& fileName);
    int32_t Save(const std::u16string& fileName);
    int32_t Play();
    int32_t StopPlay();
    int32_t Close();
    int32_t SelectRange(int32_t startSample, int32_t endSample);
    int32_t Pause();
    int32_t Resume();
    int32_t StartRecord();
    int32_t StopRecord();
    int32_t ExportMp3(const std::u16string& fileName);
    void AutoStopSetting(int id, int32_t value);  // 72, 73, 77, 80
    void AutoStopSetting(int id, float value);    // 75, 78, 79
    int32_t SelectMicrophone();
    // Copies buffer index into bytes (at most its size); returns the bytes copied.
    int32_t FetchBuffer(int32_t index, uint8_t* bytes, int32_t capacity);
    int32_t ReadyBufferSize();
    int32_t TextCommand(std::u16string& a, std::u16string& b, std::u16string& c);
    int32_t SetNamedParam(const uint8_t* name, int32_t nameLength, const uint8_t* value, int32_t valueLength);
    int32_t GetNamedParam(const uint8_t* name, int32_t nameLength, uint8_t* answer, int32_t& answerLength);

private:
    struct TEventBridge;
    void Check(int32_t rc);

    ISondel2* control_;
    std::shared_ptr<TEventBridge> bridge_;
    TUiWindow* parent_ = nullptr;
    bool visible_ = false;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};
