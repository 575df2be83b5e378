/*
 * Opens a 16-bit sound stream, either in blocking mode on PortAudio's default device or on a
 * virtual device, as the Device setting chooses. Virtual playback discards its frames, and virtual
 * capture serves samples from a WAV file or silence. Both sleep through TPacer so frames pass at
 * the set speed. Settings are read from environment variables, or set and read by name. Virtual
 * streams check the unplug flag before and after their wait, while PortAudio streams check it only
 * before.
 */
#include "platform/audiodevice/AudioDevice.h"

#include <portaudio.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps the pace of a virtual device: frame n is due at start + n / (rate * speed).
class TPacer {
public:
    TPacer(int rate, double speed) : rate_(rate), speed_(speed), start_(std::chrono::steady_clock::now()) {}
    // The due time comes from the total frames since construction, not since the last call, so
    // skipped or late sleeps are made up later. At rate 8000 and speed 2, after 8000 frames the
    // call waits until 0.5 s after start.
    void Advance(size_t frames) {
        done_ += frames;
        if (speed_ <= 0) return;
        auto due = start_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                std::chrono::duration<double>(double(done_) / (rate_ * speed_)));
        // Faster than real time, short waits are gathered into one: fewer wake-ups, same pace.
        auto slack = speed_ > 1 ? std::chrono::milliseconds(10) : std::chrono::milliseconds(0);
        // Above real time, a call sleeps only when it is more than 10 ms ahead. Smaller leads add
        // up until a later call's due time exceeds that.
        if (due - std::chrono::steady_clock::now() > slack) std::this_thread::sleep_until(due);
    }

private:
    int rate_;
    double speed_;
    std::chrono::steady_clock::time_point start_;
    uint64_t done_ = 0;
};

class TVirtualPlayback : public TAudioStream {
public:
    TVirtualPlayback(int rate, double speed) : pacer_(rate, speed) {}
    bool Write(const int16_t*, size_t count) override {
        if (Unplugged()) return false;
        pacer_.Advance(count);
        // Checked again after the pacing sleep, so an Unplug during the wait fails this write.
        return !Unplugged();
    }
    bool Read(int16_t*, size_t) override { return false; }
    bool IsVirtual() const override { return true; }

private:
    TPacer pacer_;
};

// The microphone of the virtual device: the file's samples, mixed to mono and brought to the
// capture rate, then silence.
std::vector<int16_t> LoadMicrophone(const std::string& path, int rate) {
    std::vector<int16_t> out;
    if (path.empty()) return out;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return out;
    std::vector<float> frames(size_t(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    // Sized by the frames actually read, which may be fewer than the header says. Each value is
    // the mean of its channels.
    std::vector<float> mono(static_cast<size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) sum += frames[size_t(i) * info.channels + c];
        mono[size_t(i)] = sum / info.channels;
    }
    // Scales the value to 16 bits, clamps it and rounds half away from zero. For example, 1.0
    // gives 32768, which is clamped to 32767, and 0.25 gives 8192.5, which truncates to 8192.
    auto toSample = [](float v) {
        float scaled = v * 32768.0f;
        if (scaled > 32767.0f) scaled = 32767.0f;
        if (scaled < -32768.0f) scaled = -32768.0f;
        return int16_t(scaled >= 0 ? scaled + 0.5f : scaled - 0.5f);
    };
    if (info.samplerate == rate) {
        out.reserve(mono.size());
        for (float v : mono) out.push_back(toSample(v));
        return out;
    }
    // Linear interpolation is enough for a test microphone.
    size_t count = size_t(double(mono.size()) * rate / info.samplerate);
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        double pos = double(i) * info.samplerate / rate;
        size_t a = size_t(pos);
        size_t b = a + 1 < mono.size() ? a + 1 : a;
        double t = pos - double(a);
        out.push_back(toSample(float(mono[a] * (1 - t) + mono[b] * t)));
    }
    return out;
}

// A microphone file already in the capture format is read as it is needed, as a device
// delivers; any other file is converted whole when the stream opens.
class TVirtualCapture : public TAudioStream {
public:
    TVirtualCapture(const TAudioSettings& settings, int rate) : pacer_(rate, settings.Speed) {
        if (settings.VirtualMic.empty()) return;
        SF_INFO info{};
        file_ = sf_open(settings.VirtualMic.c_str(), SFM_READ, &info);
        // Only a mono file at the capture rate is read straight from disk. Any other file is
        // closed and converted whole into samples_. If the file cannot be opened, both stay empty
        // and Read yields silence.
        if (file_ && (info.channels != 1 || info.samplerate != rate)) {
            sf_close(file_);
            file_ = nullptr;
            samples_ = LoadMicrophone(settings.VirtualMic, rate);
        }
    }
    ~TVirtualCapture() override {
        if (file_) sf_close(file_);
    }
    bool Write(const int16_t*, size_t) override { return false; }
    bool Read(int16_t* frames, size_t count) override {
        if (Unplugged()) return false;
        size_t got = 0;
        if (file_) {
            sf_count_t read = sf_readf_short(file_, frames, sf_count_t(count));
            got = read > 0 ? size_t(read) : 0;
        } else if (next_ < samples_.size()) {
            got = std::min(count, samples_.size() - next_);
            std::memcpy(frames, samples_.data() + next_, got * sizeof(int16_t));
            next_ += got;
        }
        // Frames past the end of the microphone are zeroed, and pacing always advances by the full
        // count, so reads keep their timing after the file runs out.
        std::memset(frames + got, 0, (count - got) * sizeof(int16_t));
        pacer_.Advance(count);
        return !Unplugged();
    }
    bool IsVirtual() const override { return true; }

private:
    TPacer pacer_;
    SNDFILE* file_ = nullptr;
    std::vector<int16_t> samples_;
    size_t next_ = 0;
};

// PortAudio keeps its own count of initialisations; each stream holds one.
class TPortAudioStream : public TAudioStream {
public:
    static std::unique_ptr<TAudioStream> Open(bool input, int rate, int channels) {
        // Each successful Open leaves one initialisation behind, and the destructor or this
        // failure path ends it with Pa_Terminate.
        if (Pa_Initialize() != paNoError) return nullptr;
        PaStream* stream = nullptr;
        // Passing no callback makes the stream blocking, as Pa_ReadStream and Pa_WriteStream need.
        // The chosen direction gets all the channels and the other gets none.
        PaError err = Pa_OpenDefaultStream(&stream, input ? channels : 0, input ? 0 : channels, paInt16, rate,
                                           paFramesPerBufferUnspecified, nullptr, nullptr);
        if (err == paNoError) err = Pa_StartStream(stream);
        if (err != paNoError) {
            if (stream) Pa_CloseStream(stream);
            Pa_Terminate();
            return nullptr;
        }
        return std::unique_ptr<TAudioStream>(new TPortAudioStream(stream));
    }
    ~TPortAudioStream() override {
        Pa_StopStream(stream_);
        Pa_CloseStream(stream_);
        Pa_Terminate();
    }
    bool Write(const int16_t* frames, size_t count) override {
        if (Unplugged()) return false;
        PaError err = Pa_WriteStream(stream_, frames, (unsigned long)count);
        // An underflow on writes, or an overflow on reads, is reported but the call still
        // completed, so neither counts as failure.
        return err == paNoError || err == paOutputUnderflowed;
    }
    bool Read(int16_t* frames, size_t count) override {
        if (Unplugged()) return false;
        PaError err = Pa_ReadStream(stream_, frames, (unsigned long)count);
        return err == paNoError || err == paInputOverflowed;
    }
    bool IsVirtual() const override { return false; }

private:
    explicit TPortAudioStream(PaStream* stream) : stream_(stream) {}
    PaStream* stream_;
};

bool ReadDouble(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // The whole text must be a number: trailing characters or a negative value are refused, and
    // value is then left unchanged.
    if (*end != '\0' || v < 0) return false;
    value = v;
    return true;
}

}  // namespace

TAudioSettings TAudioSettings::FromEnvironment() {
    TAudioSettings settings;
    // A variable whose value Set refuses is ignored, and the default stays.
    if (const char* v = std::getenv("TALVIC_AUDIO_DEVICE")) settings.Set("Device", v);
    if (const char* v = std::getenv("TALVIC_VIRTUAL_MIC")) settings.Set("VirtualMic", v);
    if (const char* v = std::getenv("TALVIC_AUDIO_SPEED")) settings.Set("Speed", v);
    if (const char* v = std::getenv("TALVIC_AUDIO_BUFFER_MS")) settings.Set("BufferMs", v);
    return settings;
}

bool TAudioSettings::Set(const std::string& name, const std::string& value) {
    if (name == "Device") {
        if (value.empty()) return false;
        Device = value;
        return true;
    }
    if (name == "VirtualMic") {
        VirtualMic = value;
        return true;
    }
    if (name == "Speed") return ReadDouble(value, Speed);
    if (name == "BufferMs") {
        double ms = 0;
        // Fractions are truncated, so "2.7" gives 2 ms. Values below 1 or above 10000 are refused.
        if (!ReadDouble(value, ms) || ms < 1 || ms > 10000) return false;
        BufferMs = int(ms);
        return true;
    }
    return false;
}

bool TAudioSettings::Get(const std::string& name, std::string& value) const {
    if (name == "Device") value = Device;
    else if (name == "VirtualMic") value = VirtualMic;
    else if (name == "Speed") {
        char text[32];
        std::snprintf(text, sizeof text, "%g", Speed);
        value = text;
    }
    else if (name == "BufferMs") value = std::to_string(BufferMs);
    else return false;
    return true;
}

std::unique_ptr<TAudioStream> OpenPlaybackStream(const TAudioSettings& settings, int rate, int channels) {
    // Any Device other than "virtual" tries PortAudio's default device, and the name itself is not
    // passed on. If that fails, only "auto" falls back to the virtual device; other values give
    // null.
    if (settings.Device != "virtual") {
        if (auto stream = TPortAudioStream::Open(false, rate, channels)) return stream;
        if (settings.Device != "auto") return nullptr;
    }
    return std::make_unique<TVirtualPlayback>(rate, settings.Speed);
}

std::unique_ptr<TAudioStream> OpenCaptureStream(const TAudioSettings& settings, int rate) {
    if (settings.Device != "virtual") {
        if (auto stream = TPortAudioStream::Open(true, rate, 1)) return stream;
        if (settings.Device != "auto") return nullptr;
    }
    return std::make_unique<TVirtualCapture>(settings, rate);
}
