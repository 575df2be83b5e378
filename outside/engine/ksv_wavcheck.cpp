/*
 * Judges whether a RIFF WAVE recording is fit to use: ReadWave turns it into mono 16-bit samples,
 * CheckRecording measures 25 ms frames every 10 ms and returns the first problem its checks find,
 * in a fixed order, or KSV_REC_USABLE. The mean level of the louder frames is written to
 * level_centi_db in hundredths of a dB, and stays at -120 dB when reading fails.
 */
#include "outside/engine/ksv_wavcheck.h"

#include "outside/engine/ksveng.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ksv {
namespace {

constexpr double kSilenceDb = -120.0;

// Little-endian; the top byte is widened to unsigned first so shifting it by 24 cannot overflow an
// int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

double ToDb(double mean_square) {
    // Decibels against full scale, never below -120: a mean square of 32768² gives 0 dB.
    return mean_square > 0 ? std::max(kSilenceDb, 10.0 * std::log10(mean_square / (32768.0 * 32768.0))) : kSilenceDb;
}

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) return kSilenceDb;
    // The rank rounds down: share 0.95 over 101 frames picks k = 95; values is a copy, so
    // reordering it leaves the caller's order intact.
    size_t k = static_cast<size_t>(share * (values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

struct Pcm {
    std::vector<int16_t> samples;  // mono
    int rate = 0;
};

// Reads a RIFF WAVE file into mono samples; returns KSV_REC_USABLE or why it cannot.
int ReadWave(const uint8_t* wav, size_t size, Pcm* pcm) {
    if (size < 12 || std::memcmp(wav, "RIFF", 4) != 0 || std::memcmp(wav + 8, "WAVE", 4) != 0) return KSV_REC_NOT_WAVE;
    int channels = 0, bits = 0, format = 0;
    const uint8_t* data = nullptr;
    size_t data_size = 0;
    for (size_t pos = 12; pos + 8 <= size;) {
        const uint8_t* chunk = wav + pos;
        size_t chunk_size = U32(chunk + 4);
        // A chunk may claim more bytes than the file holds; only what is present is read.
        size_t available = std::min(chunk_size, size - pos - 8);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (available < 16) return KSV_REC_NOT_WAVE;
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            pcm->rate = static_cast<int>(U32(chunk + 12));
            bits = U16(chunk + 22);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            data_size = available;  // a recording cut short keeps what it has
            break;
        }
        // Chunks are padded to an even length, so an odd size skips one more byte.
        pos += 8 + chunk_size + (chunk_size & 1);
    }
    if (!format || !data) return KSV_REC_NOT_WAVE;
    if (format != 1 || bits != 16 || channels < 1 || channels > 2 || pcm->rate < 8000 || pcm->rate > 48000)
        return KSV_REC_FORMAT;
    // Bytes that do not fill a whole frame of all channels are dropped; stereo channels are
    // averaged.
    size_t frames = data_size / (2 * channels);
    pcm->samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c) sum += static_cast<int16_t>(U16(data + 2 * (i * channels + c)));
        pcm->samples[i] = static_cast<int16_t>(sum / channels);
    }
    return KSV_REC_USABLE;
}

// A frame is voiced when its pre-emphasised autocorrelation has a clear peak at a speaking pitch.
bool IsVoiced(const int16_t* x, int n, int rate) {
    std::vector<double> y(n);
    y[0] = 0;
    for (int i = 1; i < n; ++i) y[i] = x[i] - 0.97 * x[i - 1];
    // Lags span pitches of 70 to 400 Hz: at 16000 Hz, min_lag is 40 and max_lag is min(200, 228) =
    // 200.
    const int min_lag = rate / 400, max_lag = std::min(n / 2, rate / 70);
    std::vector<double> r(max_lag + 2, 0.0);
    // One lag more on each side is computed so every candidate in the peak test below has both
    // neighbours.
    for (int lag = min_lag - 1; lag <= max_lag + 1 && lag < n; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (int i = 0; i + lag < n; ++i) {
            xy += y[i] * y[i + lag];
            xx += y[i] * y[i];
            yy += y[i + lag] * y[i + lag];
        }
        r[lag] = (xx > 0 && yy > 0) ? xy / std::sqrt(xx * yy) : 0.0;
    }
    for (int lag = min_lag; lag <= max_lag; ++lag)
        if (r[lag] > 0.6 && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) return true;
    return false;
}

}  // namespace

int CheckRecording(const uint8_t* wav, size_t size, int32_t* level_centi_db) {
    if (level_centi_db) *level_centi_db = static_cast<int32_t>(kSilenceDb * 100);
    Pcm pcm;
    if (int rc = ReadWave(wav, size, &pcm); rc != KSV_REC_USABLE) return rc;
    const std::vector<int16_t>& s = pcm.samples;
    // Less than one second of samples.
    if (s.size() < static_cast<size_t>(pcm.rate)) return KSV_REC_TOO_SHORT;

    const int frame = pcm.rate / 40, hop = pcm.rate / 100;  // 25 ms frames every 10 ms
    std::vector<double> level, power;
    int peak = 0;
    size_t clipped = 0;
    for (int16_t v : s) {
        peak = std::max(peak, std::abs(static_cast<int>(v)));
        // Both -32767 and -32768 count as clipped.
        if (v >= 32767 || v <= -32767) ++clipped;
    }
    for (size_t start = 0; start + frame <= s.size(); start += hop) {
        double sum = 0;
        for (int i = 0; i < frame; ++i) sum += static_cast<double>(s[start + i]) * s[start + i];
        power.push_back(sum / frame);
        level.push_back(ToDb(sum / frame));
    }
    if (peak == 0) return KSV_REC_SILENT;
    const double p10 = Percentile(level, 0.10), p95 = Percentile(level, 0.95);
    // Active frames are those 15 dB above the quiet 10th percentile, with the bar never below -50
    // dB.
    const double active_floor = std::max(-50.0, p10 + 15.0);
    double active_power = 0;
    size_t active = 0, voiced = 0;
    for (size_t f = 0; f < level.size(); ++f) {
        if (level[f] > active_floor) {
            active_power += power[f];
            ++active;
        }
        // Only frames above -55 dB are tested for pitch.
        if (level[f] > -55.0 && IsVoiced(&s[f * hop], frame, pcm.rate)) ++voiced;
    }
    const double active_db = active ? ToDb(active_power / active) : kSilenceDb;
    if (level_centi_db) *level_centi_db = static_cast<int32_t>(std::lround(active_db * 100));

    const double voiced_share = level.empty() ? 0 : static_cast<double>(voiced) / level.size();
    const double clipped_share = static_cast<double>(clipped) / s.size();
    // The checks run in this order, so a quiet recording reports TOO_QUIET before NO_SPEECH or
    // CLIPPED.
    if (p95 < -45.0) return KSV_REC_TOO_QUIET;
    if (p95 - p10 < 6.0) return KSV_REC_NO_SPEECH;
    if (voiced_share < 0.05) return KSV_REC_NO_SPEECH;
    if (clipped_share > 0.001) return KSV_REC_CLIPPED;
    // A spread of 6 to 15 dB between quiet and loud frames reads as speech buried in noise.
    if (p95 - p10 < 15.0) return KSV_REC_NOISY;
    if (active_db < -40.0) return KSV_REC_TOO_QUIET;
    return KSV_REC_USABLE;
}

}  // namespace ksv
