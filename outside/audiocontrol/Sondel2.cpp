/*
 * Wraps a sound file player and recorder behind the ISondel2 interface and two C entry points. A
 * file is decoded whole into 16-bit samples and a chosen frame range plays on a worker thread;
 * recording runs on a second worker thread that stores a mono take in WAV sample bytes, which can
 * be saved as WAV, while the open file can be exported as MP3. One mutex guards the state shared
 * by callers and both workers, and each worker drops it around device reads, writes and event
 * calls. A failing call returns a code and leaves its text in a per-thread buffer. While
 * recording, the take is also cut into numbered buffers that are announced through OnNewDataComing
 * and fetched with GetBuffer; the newest 256 are kept.
 */
#include "outside/audiocontrol/Sondel2.h"

#include "platform/audiodevice/AudioDevice.h"
#include "platform/audiodevice/CaptureMixer.h"
#include "platform/text/TextCodec.h"
#include "platform/text/Utf8.h"

#include <lame/lame.h>
#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Gives the two entry points C names and default symbol visibility so they can be looked up by
// name in the loaded library.
#define SONDEL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A fixed buffer: a thread-local that owns heap memory, in a library loaded at run time, pins
// the library until the thread ends and upsets the address sanitizer's leak check at exit.
thread_local char lastError[1024];

// Returns the code unchanged so callers can write `return Fail(...)`; the text is kept per thread,
// so LastError only reports failures of calls made on the same thread, and a later success does
// not clear it.
int32_t Fail(int32_t code, const std::string& text) {
    // A cut text ends on a whole UTF-8 character.
    const size_t length = talvic::text::Utf8CutLength(text, sizeof lastError - 1);
    std::memcpy(lastError, text.data(), length);
    lastError[length] = '\0';
    return code;
}

// A null name becomes an empty path.
std::string ToUtf8(const char16_t* text) { return text ? talvic::text::Utf16ToUtf8(text) : std::string(); }

std::string Ascii(const std::u16string& text) { return talvic::text::Utf16ToUtf8(text); }

// Text that does not convert comes back as an empty string rather than a failure.
std::u16string Wide(const std::string& text) { return talvic::text::Utf8ToUtf16(text).value_or(u""); }

// Copies at most length bytes and stops at the first zero byte, so "ab\0cd" with length 5 gives
// "ab"; a null pointer gives an empty string.
std::string ByteText(const uint8_t* bytes, int32_t length) {
    std::string out;
    for (int32_t i = 0; bytes && i < length && bytes[i]; ++i) out += char(bytes[i]);
    return out;
}

// RMS level of a stretch of samples in dB relative to full scale, lifted by 100 so that
// silence (and anything below -100 dBFS) is 0.
float LevelAbove100(double sumSquares, size_t count) {
    // Zero samples or zero energy return 0 here instead of taking the log of zero.
    if (count == 0 || sumSquares <= 0) return 0.0f;
    // Dividing by 32768 maps 16-bit full scale to 1.0: a steady amplitude of 3277 gives an rms
    // near 0.1, -20 dBFS, returned as 80.
    double rms = std::sqrt(sumSquares / double(count)) / 32768.0;
    return float(std::max(0.0, 20.0 * std::log10(rms) + 100.0));
}

// The energy a learner sees, 0 to 100, from the RMS level L in dBFS: 30 for quiet speech at
// -40 dBFS, rising 10/7 a dB to 70 at -12 dBFS, where speech peaks begin to clip, then 2.5 a
// dB to 100 at full scale; 0 from -61 dBFS down.
float Energy(double sumSquares, size_t count) {
    // Worked values: -40 dBFS gives 30, -26 gives 30 + 14 * 10/7 = 50, -12 gives 70, 0 gives 100;
    // silence comes in as -100 and gives about -56, clamped to 0.
    double level = double(LevelAbove100(sumSquares, count)) - 100.0;
    double energy = level <= -12.0 ? 30.0 + (level + 40.0) * 10.0 / 7.0 : 70.0 + (level + 12.0) * 2.5;
    return float(std::clamp(energy, 0.0, 100.0));
}

// The software capture level: 50 leaves the samples as they are, 0 silences them, 100
// multiplies them by four (+12 dB), as the square of the level over 50.
double Gain(int32_t level) { return double(level) * level / 2500.0; }

// Level 50 gives a gain of exactly 1.0, which skips the loop; clamping stops loud samples
// wrapping, so 20000 at gain 4 becomes 32767, not a negative value.
void ApplyGain(int16_t* samples, size_t count, double gain) {
    if (gain == 1.0) return;
    for (size_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::clamp(std::lround(samples[i] * gain), -32768L, 32767L));
}

// A rate of 0 means no file is open; playback, length, range selection and export all test it.
struct TSoundFile {
    std::string path;
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;  // interleaved
    // Zero channels gives 0 frames rather than a division by zero.
    size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// Automatic stop settings; the record loop copies them once when it starts, so changes apply to
// the next recording.
struct TAutoStop {
    bool trailingOn = false;
    int onsetMs = 100;
    float silenceDbfs = -45.0f;
    bool noSpeechOn = false;
    float speechLevel = 64.0f;  // dB above -100 dBFS
    // Tenths of a second: 68 means 6.8 s without speech.
    float noSpeechTenths = 68.0f;
    // Centiseconds: 250 means 2.5 s of silence after speech.
    int trailingCs = 250;
};

constexpr int kFrameMs = 10;  // analysis step of recording and playback
// How many handed-out recording buffers stay fetchable; older ones are dropped from the front.
constexpr size_t kKeptBuffers = 256;

class TSondel2 final : public ISondel2 {
public:
    // The audio settings are read once, when the object is made.
    TSondel2() : settings_(TAudioSettings::FromEnvironment()) {}
    // Both worker threads use this object, so they are stopped and joined before any member is
    // destroyed.
    ~TSondel2() {
        StopPlaying();
        StopRecording();
    }

    // Detaching the sink first means the end events raised while the destructor stops the workers
    // reach no client.
    void Release() override {
        Advise(nullptr);
        delete this;
    }

    // A mutex of its own lets the workers raise events without holding mutex_; Advise waits for
    // any event call in progress.
    void Advise(ISondel2Events* sink) override {
        std::lock_guard lock(sinkMutex_);
        sink_ = sink;
    }

    const char* LastError() override { return lastError; }

    // The sound card's capture level where its mixer has one, otherwise the software level.
    int32_t GetRecVolume(int32_t* volume) override {
        // A negative reading from the card falls back to the stored software level.
        int level = UsesCardMixer() ? ReadCaptureLevel() : -1;
        return level >= 0 ? (*volume = level, kSondelOk) : Read(volume, recVolume_);
    }
    // UsesCardMixer takes mutex_ itself, so it runs before the lock here; the value is stored
    // either way because the software gain reads it.
    int32_t SetRecVolume(int32_t volume) override {
        if (volume < 0 || volume > 100) return Fail(kSondelBadArgument, "record volume out of range 0..100");
        if (UsesCardMixer()) WriteCaptureLevel(volume);
        std::lock_guard lock(mutex_);
        recVolume_ = volume;
        return kSondelOk;
    }
    // The open file's rate, or the recording rate when no file is open.
    int32_t GetSamplesPerSec(int32_t* rate) override {
        std::lock_guard lock(mutex_);
        *rate = file_.rate ? file_.rate : recRate_;
        return kSondelOk;
    }
    int32_t GetRecSamplesPerSec(int32_t* rate) override { return Read(rate, recRate_); }
    int32_t SetRecSamplesPerSec(int32_t rate) override {
        if (rate < 4000 || rate > 192000) return Fail(kSondelBadArgument, "record rate out of range");
        std::lock_guard lock(mutex_);
        recRate_ = rate;
        return kSondelOk;
    }
    // Frames over rate: 48000 frames at 16000 Hz is 3 s.
    int32_t GetAudioLength(float* seconds) override {
        std::lock_guard lock(mutex_);
        *seconds = file_.rate ? float(double(file_.Frames()) / file_.rate) : 0.0f;
        return kSondelOk;
    }
    // The width takes effect at the next StartRecord, which copies it into the take.
    int32_t GetSampleWidth(int32_t* bits) override { return Read(bits, sampleWidth_); }
    int32_t SetSampleWidth(int32_t bits) override {
        if (bits != 8 && bits != 16) return Fail(kSondelBadArgument, "sample width must be 8 or 16");
        std::lock_guard lock(mutex_);
        sampleWidth_ = bits;
        return kSondelOk;
    }
    // position_ counts frames, so this is the playback point in seconds.
    int32_t GetCurrentPosition(float* seconds) override {
        std::lock_guard lock(mutex_);
        *seconds = file_.rate ? float(double(position_) / file_.rate) : 0.0f;
        return kSondelOk;
    }
    // Updated by the play and record loops and reset to 0 when either ends.
    int32_t GetCurAudioEnergy(float* energy) override { return Read(energy, energy_); }
    int32_t GetCurrentStatus(int32_t* status) override { return Read(status, status_); }
    int32_t GetIsDrawWav(int32_t* draw) override { return Read(draw, drawWav_); }
    // Only stored and returned.
    int32_t SetIsDrawWav(int32_t draw) override {
        std::lock_guard lock(mutex_);
        drawWav_ = draw;
        return kSondelOk;
    }
    int32_t GetBitRate(int32_t* kbps) override { return Read(kbps, bitRate_); }
    // Used by ExportMp3 as the constant bit rate in kbit/s.
    int32_t SetBitRate(int32_t kbps) override {
        if (kbps < 8 || kbps > 320) return Fail(kSondelBadArgument, "bit rate out of range 8..320");
        std::lock_guard lock(mutex_);
        bitRate_ = kbps;
        return kSondelOk;
    }

    // The whole file is decoded before any state is touched, so on failure the previously open
    // file stays open and playing.
    int32_t OpenFile(const char16_t* fileName) override {
        std::string path = ToUtf8(fileName);
        SF_INFO info{};
        SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
        if (!sf) return Fail(kSondelFileError, "cannot open sound file " + path + ": " + sf_strerror(nullptr));
        TSoundFile file;
        file.path = path;
        file.rate = info.samplerate;
        file.channels = info.channels;
        // Sized from the frame count the header reports; the read may return fewer.
        file.samples.resize(size_t(info.frames) * size_t(info.channels));
        sf_count_t got = sf_readf_short(sf, file.samples.data(), info.frames);
        sf_close(sf);
        // A negative count is a read error; the rate and channel checks keep later divisions and
        // steps from working on zero.
        if (got < 0 || info.samplerate <= 0 || info.channels <= 0)
            return Fail(kSondelFileError, "cannot read sound file " + path);
        // Shrinks to the frames actually read.
        file.samples.resize(size_t(got) * size_t(info.channels));
        // StopPlaying joins the play thread, which needs mutex_, so it must run before the lock is
        // taken.
        StopPlaying();
        std::lock_guard lock(mutex_);
        file_ = std::move(file);
        rangeStart_ = 0;
        // A new file selects its whole length.
        rangeEnd_ = file_.Frames();
        position_ = 0;
        return kSondelOk;
    }

    // recorded_ already holds bytes in the WAV sample format (unsigned 8-bit or little-endian
    // 16-bit), so sf_write_raw writes them unchanged; during a recording this saves what has
    // arrived so far while the record loop waits on the mutex.
    int32_t SaveRecord(const char16_t* fileName) override {
        std::string path = ToUtf8(fileName);
        std::lock_guard lock(mutex_);
        if (!hasRecording_) return Fail(kSondelFailed, "nothing has been recorded");
        SF_INFO info{};
        info.samplerate = takeRate_;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | (takeWidth_ == 8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
        SNDFILE* sf = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!sf) return Fail(kSondelFileError, "cannot write " + path + ": " + sf_strerror(nullptr));
        sf_count_t written = sf_write_raw(sf, recorded_.data(), sf_count_t(recorded_.size()));
        sf_close(sf);
        if (written != sf_count_t(recorded_.size())) return Fail(kSondelFileError, "cannot write " + path);
        return kSondelOk;
    }

    // Each Play starts from rangeStart_, not from where the last playback stopped; the result is
    // only set on success.
    int32_t Play(int32_t* result) override {
        StopPlaying();
        std::lock_guard lock(mutex_);
        if (!file_.rate) return Fail(kSondelFailed, "no file is open");
        if (status_ == kSondelRecording) return Fail(kSondelFailed, "recording");
        // The stream is opened at the file's own rate and channel count.
        auto stream = OpenPlaybackStream(settings_, file_.rate, file_.channels);
        if (!stream) return Fail(kSondelNoDevice, "no playback device");
        playStream_ = std::move(stream);
        position_ = rangeStart_;
        status_ = kSondelPlaying;
        stopPlay_ = false;
        paused_ = false;
        // Started while mutex_ is held, so PlayLoop, which begins by locking, runs only after Play
        // returns.
        playThread_ = std::thread([this] { PlayLoop(); });
        *result = 0;
        return kSondelOk;
    }

    int32_t StopPlay(int32_t* result) override {
        StopPlaying();
        *result = 0;
        return kSondelOk;
    }

    int32_t CloseFile(int32_t* result) override {
        StopPlaying();
        std::lock_guard lock(mutex_);
        file_ = TSoundFile{};
        rangeStart_ = rangeEnd_ = position_ = 0;
        *result = 0;
        return kSondelOk;
    }

    // Indices are frames and are clipped to the file length, so a range wholly past the end
    // becomes empty and plays nothing; PlayLoop rereads rangeEnd_ each step, so a new end applies
    // at once, while a new start waits for the next Play.
    int32_t SelectRange(int32_t startSample, int32_t endSample, int32_t* result) override {
        std::lock_guard lock(mutex_);
        if (!file_.rate) return Fail(kSondelFailed, "no file is open");
        if (startSample < 0 || endSample <= startSample) return Fail(kSondelBadArgument, "empty range");
        rangeStart_ = std::min(size_t(startSample), file_.Frames());
        rangeEnd_ = std::min(size_t(endSample), file_.Frames());
        *result = 0;
        return kSondelOk;
    }

    // Only a playing state pauses; the loop notices at its next step, after the chunk it is
    // writing.
    int32_t PausePlay(int32_t* result) override {
        std::lock_guard lock(mutex_);
        if (status_ == kSondelPlaying) {
            paused_ = true;
            status_ = kSondelPaused;
        }
        *result = 0;
        return kSondelOk;
    }

    int32_t ResumePlay(int32_t* result) override {
        {
            std::lock_guard lock(mutex_);
            if (status_ == kSondelPaused) {
                paused_ = false;
                status_ = kSondelPlaying;
            }
        }
        // Notified after the lock is released, so the woken loop can take mutex_ at once.
        wake_.notify_all();
        *result = 0;
        return kSondelOk;
    }

    // Rate and width are copied into the take fields, so setter calls during the recording change
    // neither the running take nor how SaveRecord writes it.
    int32_t StartRecord(int32_t* result) override {
        StopPlaying();
        StopRecording();
        std::lock_guard lock(mutex_);
        auto stream = OpenCaptureStream(settings_, recRate_);
        if (!stream) return Fail(kSondelNoDevice, "no recording device");
        // A card with a capture level of its own is set there; anything else gets the level here.
        takeSoftwareLevel_ = stream->IsVirtual() || ReadCaptureLevel() < 0;
        captureStream_ = std::move(stream);
        takeRate_ = recRate_;
        takeWidth_ = sampleWidth_;
        recorded_.clear();
        // 16000 Hz at 2 bytes is 1.92 MB before the first reallocation.
        recorded_.reserve(size_t(recRate_) * size_t(sampleWidth_ / 8) * 60);  // a minute before it grows
        hasRecording_ = true;
        recordDeviceFailed_ = false;
        pending_.clear();
        // Numbers go on from the previous recording, whose buffers stay until fetched: a late
        // notice of it still finds its own buffer, never one of this recording.
        energy_ = 0;
        stopRecord_ = false;
        status_ = kSondelRecording;
        recordThread_ = std::thread([this] { RecordLoop(); });
        *result = 0;
        return kSondelOk;
    }

    int32_t StopRecord(int32_t* result) override {
        StopRecording();
        *result = 0;
        return kSondelOk;
    }

    // The file is copied under the lock and encoded without it, so other calls and playback go on
    // during encoding.
    int32_t ExportMp3(const char16_t* fileName, int32_t* result) override {
        std::string path = ToUtf8(fileName);
        TSoundFile file;
        int kbps;
        {
            std::lock_guard lock(mutex_);
            if (!file_.rate) return Fail(kSondelFailed, "no file is open");
            file = file_;
            kbps = bitRate_;
        }
        int32_t rc = WriteMp3(file, kbps, path);
        if (rc == kSondelOk) *result = 0;
        return rc;
    }

    // Negative times are raised to 0; none of these changes reach a recording already running.
    int32_t SetAutoStopOn(int32_t on) override { return SetAuto([&](TAutoStop& a) { a.trailingOn = on != 0; }); }
    int32_t SetSpeechOnsetMs(int32_t ms) override { return SetAuto([&](TAutoStop& a) { a.onsetMs = std::max(0, ms); }); }
    int32_t SetSilenceLevel(float dbfs) override { return SetAuto([&](TAutoStop& a) { a.silenceDbfs = dbfs; }); }
    int32_t SetNoSpeechStopOn(int32_t on) override { return SetAuto([&](TAutoStop& a) { a.noSpeechOn = on != 0; }); }
    int32_t SetSpeechLevel(float level) override { return SetAuto([&](TAutoStop& a) { a.speechLevel = level; }); }
    int32_t SetNoSpeechTimeout(float tenths) override {
        return SetAuto([&](TAutoStop& a) { a.noSpeechTenths = std::max(0.0f, tenths); });
    }
    int32_t SetTrailingSilence(int32_t centiseconds) override {
        return SetAuto([&](TAutoStop& a) { a.trailingCs = std::max(0, centiseconds); });
    }

    int32_t SelectMicrophone(int32_t* result) override {
        // The capture stream always reads the default input (or the virtual microphone).
        *result = 0;
        return kSondelOk;
    }

    // index counts all buffers handed out since the object was made, 0 being the first;
    // subtracting firstKept_ gives the place in ready_, so the indices of dropped buffers fail.
    int32_t GetBuffer(int32_t index, uint8_t* buffer, int32_t capacity, int32_t* copied) override {
        std::lock_guard lock(mutex_);
        if (index < 0 || uint64_t(index) < firstKept_ || uint64_t(index) >= firstKept_ + ready_.size())
            return Fail(kSondelBadArgument, "no such buffer");
        auto& data = ready_[size_t(uint64_t(index) - firstKept_)];
        // A negative capacity copies nothing; copied reports the bytes copied, not the buffer's
        // size.
        int32_t n = std::min<int32_t>(capacity < 0 ? 0 : capacity, int32_t(data.bytes.size()));
        if (n > 0) std::memcpy(buffer, data.bytes.data(), size_t(n));
        // A buffer counts as fetched even after a partial copy.
        data.fetched = true;
        *copied = n;
        return kSondelOk;
    }

    // The size of the oldest buffer not yet fetched, or 0 when every buffer has been fetched.
    int32_t GetBufferSize(int32_t* size) override {
        std::lock_guard lock(mutex_);
        *size = 0;
        for (auto& data : ready_) {
            if (data.fetched) continue;
            *size = int32_t(data.bytes.size());
            break;
        }
        return kSondelOk;
    }

    // Commands: version, param (name in b, value out in c), setparam (name in b, value in c),
    // device unplug and device failed; an unknown or failing command sets result to -1 and still
    // returns kSondelOk.
    int32_t TextCommand(std::u16string& a, std::u16string& b, std::u16string& c, int32_t* result) override {
        std::string command = Ascii(a);
        if (command == "version") {
            b = u"1.0";
        } else if (command == "param") {
            std::string value;
            // The comma expression sets result and then returns kSondelOk.
            if (!ReadParam(Ascii(b), value)) return *result = -1, kSondelOk;
            c = Wide(value);
        } else if (command == "setparam") {
            if (!WriteParam(Ascii(b), Ascii(c))) return *result = -1, kSondelOk;
        } else if (command == "device" && Ascii(b) == "unplug") {
            std::lock_guard lock(mutex_);
            // Applies to whichever streams are open at the moment.
            if (playStream_) playStream_->Unplug();
            if (captureStream_) captureStream_->Unplug();
        } else if (command == "device" && Ascii(b) == "failed") {
            std::lock_guard lock(mutex_);
            // Answers 0 only when the latest recording ended because its device failed.
            if (!recordDeviceFailed_) return *result = -1, kSondelOk;
        } else {
            *result = -1;
            return kSondelOk;
        }
        *result = 0;
        return kSondelOk;
    }

    // Name and value are read up to their length or first zero byte; a null value becomes an empty
    // value.
    int32_t SetNamedParam(const uint8_t* name, int32_t nameLength, const uint8_t* value, int32_t valueLength,
                          int32_t* result) override {
        if (!name || nameLength <= 0) return Fail(kSondelBadArgument, "no parameter name");
        *result = WriteParam(ByteText(name, nameLength), ByteText(value, valueLength)) ? 0 : -1;
        return kSondelOk;
    }

    // answerLength is the capacity on entry and the full value length on return, so capacity 4
    // with value 16000 copies 1600 and reports 5.
    int32_t GetNamedParam(const uint8_t* name, int32_t nameLength, uint8_t* answer, int32_t* answerLength,
                          int32_t* result) override {
        if (!name || nameLength <= 0) return Fail(kSondelBadArgument, "no parameter name");
        std::string value;
        if (!ReadParam(ByteText(name, nameLength), value)) {
            *answerLength = 0;
            *result = -1;
            return kSondelOk;
        }
        int32_t n = std::min<int32_t>(std::max(0, *answerLength), int32_t(value.size()));
        if (n > 0) std::memcpy(answer, value.data(), size_t(n));
        *answerLength = int32_t(value.size());
        *result = 0;
        return kSondelOk;
    }

private:
    struct TBuffer {
        std::vector<uint8_t> bytes;
        bool fetched = false;
    };

    // Locks so a worker's concurrent update is never read half-written.
    template <class T, class U>
    int32_t Read(T* out, const U& field) {
        std::lock_guard lock(mutex_);
        *out = T(field);
        return kSondelOk;
    }

    // Takes mutex_ itself, so it must not be called while mutex_ is held; std::mutex is not
    // recursive.
    bool UsesCardMixer() {
        std::lock_guard lock(mutex_);
        return settings_.Device != "virtual";
    }

    template <class F>
    int32_t SetAuto(F change) {
        std::lock_guard lock(mutex_);
        change(autoStop_);
        return kSondelOk;
    }

    // Known settings take the value or reject it; a name the settings do not know is stored in
    // params_ and always accepted, and in this file it is only read back.
    bool WriteParam(const std::string& name, const std::string& value) {
        std::lock_guard lock(mutex_);
        if (settings_.Set(name, value)) return true;
        std::string ignored;
        if (settings_.Get(name, ignored)) return false;  // a known setting with a bad value
        params_[name] = value;
        return true;
    }

    // Settings first, then the free-form names stored by WriteParam.
    bool ReadParam(const std::string& name, std::string& value) {
        std::lock_guard lock(mutex_);
        if (settings_.Get(name, value)) return true;
        auto it = params_.find(name);
        if (it == params_.end()) return false;
        value = it->second;
        return true;
    }

    // sinkMutex_ is held during the callback, so a callback must not call Advise or Release.
    template <class F>
    void Raise(F call) {
        std::lock_guard lock(sinkMutex_);
        if (sink_) call(*sink_);
    }

    // The thread is taken under the lock and joined outside it, because PlayLoop needs mutex_ to
    // finish; a call with no playback running joins nothing.
    void StopPlaying() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopPlay_ = true;
            thread = std::move(playThread_);
        }
        // Wakes a paused loop so it sees stopPlay_.
        wake_.notify_all();
        if (thread.joinable()) thread.join();
    }

    // The record loop does not wait on wake_; it checks stopRecord_ after each device read, so
    // stopping can take up to one read.
    void StopRecording() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopRecord_ = true;
            thread = std::move(recordThread_);
        }
        if (thread.joinable()) thread.join();
    }

    // Runs holding mutex_ except around the device write.
    void PlayLoop() {
        std::unique_lock lock(mutex_);
        // Frames per 10 ms: 160 at 16000 Hz, 441 at 44100 Hz.
        const size_t step = size_t(std::max(1, file_.rate * kFrameMs / 1000));
        const int channels = file_.channels;
        bool ended = false;
        while (!stopPlay_) {
            if (paused_) {
                // The wait releases mutex_; continue rechecks stopPlay_ and the range after
                // waking.
                wake_.wait(lock, [&] { return stopPlay_ || !paused_; });
                continue;
            }
            if (position_ >= rangeEnd_) {
                ended = true;
                break;
            }
            // The last chunk can be short: with the end at 1000 and the position at 960, 40 frames
            // remain.
            size_t count = std::min(step, rangeEnd_ - position_);
            // Copied while locked so the write below can run without the lock.
            std::vector<int16_t> chunk(file_.samples.begin() + std::ptrdiff_t(position_ * channels),
                                       file_.samples.begin() + std::ptrdiff_t((position_ + count) * channels));
            TAudioStream* stream = playStream_.get();
            lock.unlock();
            double sum = 0;
            for (int16_t s : chunk) sum += double(s) * s;
            // count is in frames; the chunk holds count times channels samples.
            bool ok = stream->Write(chunk.data(), count);
            lock.lock();
            // A failed write ends playback as if the range were done.
            if (!ok) {
                ended = true;
                break;
            }
            position_ += count;
            // The energy of the chunk just written, over the samples of all channels.
            energy_ = Energy(sum, chunk.size());
        }
        // Reached on a stop, a failed write or the range end; position_ stays where playback
        // stopped.
        status_ = kSondelIdle;
        paused_ = false;
        energy_ = 0;
        auto stream = std::move(playStream_);
        lock.unlock();
        // The stream is destroyed after the lock is released.
        stream.reset();
        (void)ended;
        // OnEndPlay is raised in every case, including when StopPlaying ended playback.
        Raise([](ISondel2Events& sink) { sink.OnEndPlay(); });
    }

    // Appends one stretch of capture in the take's format and hands out full buffers.
    void Store(const int16_t* samples, size_t count, std::vector<int32_t>& readyNumbers) {
        // The caller holds mutex_.
        const size_t bytesPerSample = size_t(takeWidth_ / 8);
        // 16000 Hz, a BufferMs of 100 and 16-bit samples give 16000 * 100 / 1000 * 2 = 3200 bytes;
        // never less than one sample.
        const size_t bufferBytes =
            std::max<size_t>(bytesPerSample, size_t(takeRate_) * size_t(settings_.BufferMs) / 1000 * bytesPerSample);
        const size_t first = recorded_.size();
        if (takeWidth_ == 8) {
            // The top byte plus 128 is unsigned 8-bit: -32768 becomes 0, 0 becomes 128, 32767
            // becomes 255.
            for (size_t i = 0; i < count; ++i) recorded_.push_back(uint8_t((samples[i] >> 8) + 128));
        } else {
            static_assert(std::endian::native == std::endian::little, "WAV data is little-endian");
            auto* raw = reinterpret_cast<const uint8_t*>(samples);
            // The bytes are copied as they lie in memory, which the static_assert requires to be
            // little-endian.
            recorded_.insert(recorded_.end(), raw, raw + count * 2);
        }
        // Taken after the insert, which may have moved the storage.
        const uint8_t* bytes = recorded_.data() + first;
        const size_t total = recorded_.size() - first;
        for (size_t at = 0; at < total;) {
            // One stretch can finish one buffer and start the next; at 16 kHz and 16 bits, a 10 ms
            // stretch of 320 bytes fills a 3200-byte buffer in 10 steps.
            size_t take = std::min(bufferBytes - pending_.size(), total - at);
            pending_.insert(pending_.end(), bytes + at, bytes + at + take);
            at += take;
            if (pending_.size() >= bufferBytes) HandOut(readyNumbers);
        }
    }

    void HandOut(std::vector<int32_t>& readyNumbers) {
        // Doing nothing on empty keeps the final call after a recording from adding an empty
        // buffer.
        if (pending_.empty()) return;
        ready_.push_back(TBuffer{std::move(pending_), false});
        // Puts the moved-from vector back into a known empty state.
        pending_ = std::vector<uint8_t>();
        pending_.reserve(ready_.back().bytes.size());
        // Numbers start at 1 and carry on across recordings, since nextBuffer_ is never reset.
        readyNumbers.push_back(int32_t(nextBuffer_++) + 1);
        // firstKept_ counts the dropped buffers, keeping GetBuffer's index arithmetic valid.
        while (ready_.size() > kKeptBuffers) {
            ready_.pop_front();
            ++firstKept_;
        }
    }

    // Reads the device a buffer at a time and looks at the audio in steps of kFrameMs: the
    // energy, and the automatic stop, which may end the recording inside a read.
    void RecordLoop() {
        // Holds mutex_ except during the device read and while events are raised.
        std::unique_lock lock(mutex_);
        // The take is mono, so samples equal frames: a BufferMs of 100 at 16000 Hz gives 10 steps
        // of 160, 1600 samples a read.
        const size_t step = size_t(std::max(1, takeRate_ * kFrameMs / 1000));
        const size_t steps = size_t(std::max(1, settings_.BufferMs / kFrameMs));
        // Copied once, so changes to the automatic stop apply to the next recording.
        const TAutoStop autoStop = autoStop_;
        TAudioStream* stream = captureStream_.get();
        std::vector<int16_t> chunk(step * steps);
        std::deque<double> recentSums;  // the last 100 ms, for the energy
        int loudMs = 0, silentMs = 0, elapsedMs = 0;
        bool speechHeard = false, stopNow = false;
        while (!stopRecord_ && !stopNow) {
            lock.unlock();
            // The read blocks without the lock, so callers and StopRecording can take it
            // meanwhile.
            bool ok = stream->Read(chunk.data(), chunk.size());
            lock.lock();
            if (!ok) {  // the device is gone: the recording ends with what it has
                recordDeviceFailed_ = true;
                break;
            }
            // Read for every buffer, so that a new level applies at once.
            ApplyGain(chunk.data(), chunk.size(), takeSoftwareLevel_ ? Gain(recVolume_) : 1.0);
            std::vector<int32_t> readyNumbers;
            // Once stopNow is set, the rest of this read is neither stored nor analysed.
            for (size_t k = 0; k < steps && !stopNow; ++k) {
                const int16_t* frame = chunk.data() + k * step;
                Store(frame, step, readyNumbers);
                double sum = 0;
                for (size_t i = 0; i < step; ++i) sum += double(frame[i]) * frame[i];
                recentSums.push_back(sum);
                // Keeps the last 10 step sums, 100 ms.
                if (recentSums.size() > size_t(100 / kFrameMs)) recentSums.pop_front();
                double recent = 0;
                for (double s : recentSums) recent += s;
                energy_ = Energy(recent, recentSums.size() * step);
                float frameLevel = LevelAbove100(sum, step);
                elapsedMs += kFrameMs;
                // A run of consecutive steps at or above the speech level; any quieter step resets
                // it.
                loudMs = frameLevel >= autoStop.speechLevel ? loudMs + kFrameMs : 0;
                // LevelAbove100 bottoms out at 0, so silence counts as -100 dBFS and is below any
                // threshold above that.
                silentMs = frameLevel - 100.0f < autoStop.silenceDbfs ? silentMs + kFrameMs : 0;
                // At least one step: an onset of 100 ms needs 10 loud steps in a row; once heard,
                // speech is never forgotten in this take.
                if (loudMs >= std::max(kFrameMs, autoStop.onsetMs)) speechHeard = true;
                // With the defaults, trailing stop needs 2500 ms of unbroken silence after speech,
                // and the no-speech stop 6800 ms with no onset.
                stopNow = (autoStop.trailingOn && speechHeard && silentMs >= autoStop.trailingCs * 10) ||
                          (autoStop.noSpeechOn && !speechHeard && elapsedMs >= int(autoStop.noSpeechTenths * 100));
            }
            // Raised without mutex_ so a handler can call back, for example GetBuffer.
            if (!readyNumbers.empty()) {
                lock.unlock();
                for (int32_t n : readyNumbers) Raise([n](ISondel2Events& sink) { sink.OnNewDataComing(n); });
                lock.lock();
            }
        }
        std::vector<int32_t> readyNumbers;
        // Hands out the partly filled last buffer, which may be shorter than the others.
        HandOut(readyNumbers);
        status_ = kSondelIdle;
        energy_ = 0;
        auto owned = std::move(captureStream_);
        lock.unlock();
        // The capture stream is destroyed after the lock is released; hasRecording_ stays set, so
        // SaveRecord still works.
        owned.reset();
        for (int32_t n : readyNumbers) Raise([n](ISondel2Events& sink) { sink.OnNewDataComing(n); });
    }

    // Works on a copy and touches no member; the whole MP3 is built in memory, and the file is
    // created only after encoding succeeds.
    static int32_t WriteMp3(const TSoundFile& file, int kbps, const std::string& path) {
        lame_global_flags* lame = lame_init();
        if (!lame) return Fail(kSondelFailed, "mp3 encoder unavailable");
        lame_set_in_samplerate(lame, file.rate);
        lame_set_out_samplerate(lame, file.rate);
        // One or two channels become mono or joint stereo; more than two is rejected below.
        lame_set_num_channels(lame, file.channels > 1 ? 2 : 1);
        lame_set_mode(lame, file.channels > 1 ? JOINT_STEREO : MONO);
        lame_set_brate(lame, kbps);
        lame_set_bWriteVbrTag(lame, 1);
        if (file.channels > 2 || lame_init_params(lame) < 0) {
            lame_close(lame);
            return Fail(kSondelFailed, "mp3 encoder cannot take this format");
        }
        std::vector<unsigned char> out;
        const size_t frames = file.Frames();
        const size_t step = 8192;
        // Room for the largest output of 8192 frames: 8192 * 5 / 4 + 7200 = 17440 bytes.
        std::vector<unsigned char> chunk(step * 5 / 4 + 7200);
        std::vector<int16_t> mono;
        for (size_t at = 0; at < frames; at += step) {
            size_t n = std::min(step, frames - at);
            int got;
            if (file.channels == 2) {
                got = lame_encode_buffer_interleaved(lame, const_cast<short*>(file.samples.data() + at * 2), int(n),
                                                     chunk.data(), int(chunk.size()));
            } else {
                // Mono passes only the one channel, with no right channel.
                got = lame_encode_buffer(lame, file.samples.data() + at, nullptr, int(n), chunk.data(),
                                         int(chunk.size()));
            }
            if (got < 0) {
                lame_close(lame);
                return Fail(kSondelFailed, "mp3 encoding failed");
            }
            out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        }
        // Flushing emits the frames still held by the encoder.
        int got = lame_encode_flush(lame, chunk.data(), int(chunk.size()));
        if (got > 0) out.insert(out.end(), chunk.begin(), chunk.begin() + got);
        // The tag frame at the start tells decoders the exact length (encoder delay and padding).
        std::vector<unsigned char> tag(4096);
        size_t tagSize = lame_get_lametag_frame(lame, tag.data(), tag.size());
        lame_close(lame);
        // The tag replaces the first bytes only when the output is at least that long.
        if (tagSize > 0 && tagSize <= out.size()) std::copy(tag.begin(), tag.begin() + std::ptrdiff_t(tagSize), out.begin());
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return Fail(kSondelFileError, "cannot write " + path);
        bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        // fclose's result counts, since buffered data can fail to reach the file there.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return Fail(kSondelFileError, "cannot write " + path);
        return kSondelOk;
    }

    // Guards every field below except sink_, which has sinkMutex_.
    std::mutex mutex_;
    // Only wakes a paused play loop.
    std::condition_variable wake_;
    TAudioSettings settings_;
    // Values for names the settings do not know.
    std::map<std::string, std::string> params_;
    int32_t recVolume_ = 50;  // the software level, or the last level set on the card
    int32_t recRate_ = 16000;
    int32_t sampleWidth_ = 16;
    int32_t drawWav_ = 1;
    int32_t bitRate_ = 32;
    int32_t status_ = kSondelIdle;
    float energy_ = 0;
    TAutoStop autoStop_;

    TSoundFile file_;
    // All three count frames of file_.
    size_t rangeStart_ = 0, rangeEnd_ = 0, position_ = 0;
    std::unique_ptr<TAudioStream> playStream_;
    std::thread playThread_;
    bool stopPlay_ = false, paused_ = false;

    std::unique_ptr<TAudioStream> captureStream_;
    std::thread recordThread_;
    bool stopRecord_ = false;
    bool hasRecording_ = false;
    bool recordDeviceFailed_ = false;  // the latest recording ended because its device failed
    // Fixed at StartRecord and used for storing and saving the take.
    int takeRate_ = 16000, takeWidth_ = 16;
    bool takeSoftwareLevel_ = true;
    // The whole take, in WAV sample bytes.
    std::vector<uint8_t> recorded_;
    // Bytes of the buffer being filled.
    std::vector<uint8_t> pending_;
    std::deque<TBuffer> ready_;
    // nextBuffer_ counts buffers ever handed out; firstKept_ counts those dropped from the front
    // of ready_.
    uint64_t nextBuffer_ = 0, firstKept_ = 0;

    std::mutex sinkMutex_;
    ISondel2Events* sink_ = nullptr;
};

}  // namespace

// Registration entry points: the class this library makes, and a new instance of it.
SONDEL_EXPORT const char* TalvicControlClassName() { return kSondel2ClassName; }
// The caller owns the instance and ends it with Release, which deletes it.
SONDEL_EXPORT void* TalvicControlCreate() { return static_cast<ISondel2*>(new TSondel2()); }
