#pragma once
// The sound device behind the audio control and the sound player: PortAudio when a device
// can be opened, otherwise (or when the settings ask for it) a virtual device that plays
// into nothing and records its "microphone" from a WAV file, both at real-time pace or faster.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct TAudioSettings {
    std::string Device = "auto";  // "auto": a real device if one opens, else virtual; "virtual"; "default"
    std::string VirtualMic;       // WAV file the virtual device records from; silence when empty
    double Speed = 1.0;           // pace of the virtual device: 1 real time, 10 ten times faster, 0 no pacing
    int BufferMs = 100;           // length of one recorded buffer

    // Defaults overridden by TALVIC_AUDIO_DEVICE, TALVIC_VIRTUAL_MIC, TALVIC_AUDIO_SPEED, TALVIC_AUDIO_BUFFER_MS.
    static TAudioSettings FromEnvironment();
    // Sets one setting by its name ("Device", "VirtualMic", "Speed", "BufferMs"); false for other names
    // or values that do not read.
    bool Set(const std::string& name, const std::string& value);
    // The value of one setting as text; false for other names.
    bool Get(const std::string& name, std::string& value) const;
};

// One open stream of 16-bit interleaved frames; blocking, at the device's pace.
class TAudioStream {
public:
    virtual ~TAudioStream() = default;
    // Plays count frames; false once the device has failed or gone away.
    virtual bool Write(const int16_t* frames, size_t count) = 0;
    // Records count frames; false once the device has failed or gone away.
    virtual bool Read(int16_t* frames, size_t count) = 0;
    virtual bool IsVirtual() const = 0;
    // Behaves from now on as a device that was unplugged (every later Read and Write fails).
    void Unplug() { unplugged_ = true; }

protected:
    bool Unplugged() const { return unplugged_; }

private:
    std::atomic<bool> unplugged_{false};
};

// Null when neither a device nor the virtual device can be opened (never for the virtual device).
std::unique_ptr<TAudioStream> OpenPlaybackStream(const TAudioSettings& settings, int rate, int channels);
// Mono capture at rate.
std::unique_ptr<TAudioStream> OpenCaptureStream(const TAudioSettings& settings, int rate);
