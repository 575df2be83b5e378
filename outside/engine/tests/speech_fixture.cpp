/*
 * Test helpers that make speech audio, shape it and drive one engine reading through the exported
 * functions. Synthesize turns text into a 16 kHz mono 16-bit WAV through espeak-ng and sox, and
 * Respell swaps chosen words before synthesis. AddNoise and SpeechEndMs judge loudness from 10 ms
 * frame powers. RunReading creates an instance, sets its parameters and begins with the encoded
 * script and the Collect callback. It then feeds the audio with a quiet tail in blocks, finishes
 * and destroys the instance, while Collector stamps each notice with the amount of audio fed so
 * far.
 */
#include "outside/engine/tests/speech_fixture.h"

#include "outside/encoder/maskel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace ksvtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ksveng-test-XXXXXX").string();
    // mkdtemp fills in the X's inside the buffer, so the pattern then holds the directory it made.
    char* made = mkdtemp(pattern.data());
    path_ = made ? made : std::filesystem::temp_directory_path().string();
}

TempDir::~TempDir() {
    std::error_code ec;
    // This error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

bool Synthesize(const std::string& text, int words_per_minute, const std::string& wav_path,
                const std::vector<std::string>& extra_sox, const std::string& voice) {
    const std::string text_file = wav_path + ".txt", raw = wav_path + ".espeak.wav";
    std::ofstream(text_file) << text;
    std::vector<std::string> espeak = {"espeak-ng", "-v", voice, "-s", std::to_string(words_per_minute), "-f", text_file, "-w", raw};
    // With -m, espeak-ng reads markup, so <break time=.../> becomes a real pause.
    if (text.find("<break") != std::string::npos) espeak.push_back("-m");
    bool ok = talvic::testing::RunProgram(espeak);
    // No dither, so that the same text always gives the same samples.
    std::vector<std::string> sox = {"sox", "-D", "-R", raw, "-r", "16000", "-c", "1", "-b", "16", wav_path, "pad", "0.5", "1.0"};
    // The conversion gives 16 kHz mono 16-bit audio with 0.5 s of silence before and 1 s after.
    // The extra arguments follow pad as further effects, such as "pitch 150".
    sox.insert(sox.end(), extra_sox.begin(), extra_sox.end());
    ok = ok && talvic::testing::RunProgram(sox);
    std::remove(text_file.c_str());
    std::remove(raw.c_str());
    return ok;
}

// Words are the pieces between single spaces, counted from 0: index 10 of kBakery is "shop".
// Trailing punctuation stays, so "Sunday." replaced by "Monday" becomes "Monday.".
std::string Respell(const std::string& text, const std::map<int, std::string>& replacements) {
    std::string out;
    int index = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        // With no space left, find gives npos and the piece runs to the end. pos then passes the
        // size and the loop stops.
        const size_t end = std::min(text.find(' ', pos), text.size());
        std::string piece = text.substr(pos, end - pos);
        if (auto it = replacements.find(index); it != replacements.end()) {
            size_t letters = piece.size();
            while (letters > 0 && std::ispunct(static_cast<unsigned char>(piece[letters - 1]))) --letters;
            piece = it->second + piece.substr(letters);
        }
        out += piece;
        if (end < text.size()) out += ' ';
        pos = end + 1;
        ++index;
    }
    return out;
}

namespace {

// Power of each 10 ms frame (mean square).
std::vector<double> FramePowers(const std::vector<int16_t>& audio) {
    std::vector<double> powers;
    // Only whole frames of 160 samples (10 ms at 16 kHz) count: 1,000 samples give 6 frames and
    // the last 40 are dropped.
    for (size_t pos = 0; pos + 160 <= audio.size(); pos += 160) {
        double sum = 0;
        for (size_t i = pos; i < pos + 160; ++i) sum += static_cast<double>(audio[i]) * audio[i];
        powers.push_back(sum / 160);
    }
    return powers;
}

}  // namespace

void AddNoise(std::vector<int16_t>& audio, double snr_db, unsigned seed) {
    const std::vector<double> powers = FramePowers(audio);
    const double loudest = powers.empty() ? 0 : *std::max_element(powers.begin(), powers.end());
    double speech = 0;
    int loud = 0;
    for (double p : powers) {
        // Frames within 30 dB of the loudest count as speech, and their mean power sets the noise
        // level.
        if (p > 0 && p >= loudest * 1e-3) {
            speech += p;
            ++loud;
        }
    }
    // Empty or all-zero audio is left as it is, which avoids dividing by zero.
    if (loud == 0) return;
    std::mt19937 random(seed);
    std::normal_distribution<double> white(0.0, 1.0);
    std::vector<double> noise(audio.size());
    for (double& v : noise) v = white(random);
    // The noise power is the speech power divided by 10^(snr/10). For a speech power of 1e6 at 10
    // dB, the noise power is 1e5 and the gain is about 316.
    const double gain = std::sqrt(speech / loud / std::pow(10.0, snr_db / 10));
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<int16_t>(std::clamp(std::lround(audio[i] + noise[i] * gain), -32768L, 32767L));
}

double SpeechEndMs(const std::vector<int16_t>& audio) {
    const std::vector<double> powers = FramePowers(audio);
    const double loudest = powers.empty() ? 0 : *std::max_element(powers.begin(), powers.end());
    for (size_t f = powers.size(); f-- > 0;)
        if (powers[f] > 0 && powers[f] >= loudest * 1e-4) return (f + 1) * 10.0;
    return 0;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> QuietNoise(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> d(-3, 3);
    std::vector<int16_t> s(count);
    for (int16_t& v : s) v = static_cast<int16_t>(d(random));
    return s;
}

std::string Script(const std::string& content) { return "[content]\r\n" + content + "\r\n[keywords]\r\n"; }

// The buffer is 32 bytes larger than the text. enc receives its capacity in size, and the buffer
// is cut to the size left there, or emptied on a nonzero return.
std::vector<uint8_t> Encode(const std::string& text) {
    std::vector<uint8_t> out(text.size() + 32);
    int32_t size = static_cast<int32_t>(out.size());
    if (enc(text.data(), static_cast<int32_t>(text.size()), out.data(), &size) != 0) return {};
    out.resize(size);
    return out;
}

namespace {

struct Collector {
    Reading* reading;
    double fed_ms = 0;
};

// Each notice is kept. A track notice's value points to a TrackInfo, which is copied into records,
// into record_audio_ms in parallel, and into last, where a later record replaces an earlier one
// for the same word. Only the first reading-end notice is kept.
int32_t Collect(KsvHandle, int32_t type, intptr_t value, int32_t extra, void* user_data) {
    if (!user_data) return -1;
    Collector* c = static_cast<Collector*>(user_data);
    c->reading->notices.push_back({type, value, extra});
    if (type == KSV_NOTICE_TRACK) {
        const TrackInfo* t = reinterpret_cast<const TrackInfo*>(value);
        c->reading->records.push_back(*t);
        c->reading->last[t->word_index] = *t;
        c->reading->record_audio_ms.push_back(c->fed_ms);
    } else if (type == KSV_NOTICE_END && value == KSV_END_READING && c->reading->end_extra < 0) {
        c->reading->end_extra = extra;
        c->reading->end_audio_ms = c->fed_ms;
    }
    return 0;
}

}  // namespace

Reading RunReading(const std::string& script, const std::vector<int16_t>& audio, const ReadingOptions& options) {
    Reading reading;
    Collector collector{&reading};
    // Only the first nonzero code is kept, so later failures do not hide the cause.
    auto check = [&](int32_t rc) { if (rc != 0 && reading.rc == 0) reading.rc = rc; return rc == 0; };
    KsvHandle h = 0;
    if (!check(KsvCreateInstance(&h, nullptr, nullptr))) return reading;
    for (const auto& [name, value] : options.params)
        check(KsvSetParam(h, name.c_str(), value.c_str(), static_cast<int32_t>(value.size())));
    std::vector<uint8_t> text = Encode(script);
    if (check(KsvInputBegin(h, text.data(), static_cast<int32_t>(text.size()), Collect, &collector))) {
        // Each millisecond is 32 bytes: 100 ms gives 3200 bytes, or 3201 with odd_blocks, which
        // splits samples across calls.
        const size_t block = static_cast<size_t>(options.block_ms) * 32 + (options.odd_blocks ? 1 : 0);
        std::vector<int16_t> all = audio;
        std::vector<int16_t> tail = QuietNoise(static_cast<size_t>(options.tail_noise_ms * 16));
        // audio_end is the byte offset where the speech ends and the quiet tail begins.
        const size_t audio_end = all.size() * 2;
        all.insert(all.end(), tail.begin(), tail.end());
        if (options.noise_snr_db != 0) AddNoise(all, options.noise_snr_db);
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(all.data());
        const size_t total = all.size() * 2;
        for (size_t pos = 0; pos < total; pos += block) {
            // An end notice stops the feeding only after the whole speech has been fed, which
            // skips the rest of the tail.
            if (pos >= audio_end && reading.end_extra >= 0) break;
            size_t n = std::min(block, total - pos);
            // This is set before the append so that notices raised inside the call carry the audio
            // up to this block's end: pos 0 with n 3200 gives 100 ms.
            collector.fed_ms = (pos + n) / 32.0;
            if (!check(KsvInputAppend(h, bytes + pos, static_cast<int32_t>(n)))) break;
        }
        if (options.finish) {
            check(KsvInputFinish(h, 0));
            check(KsvFinalProcess(h, 0));
        }
    }
    // The instance is destroyed on every path after it is made, even when begin or an append
    // failed.
    check(KsvDestroyInstance(&h));
    return reading;
}

}  // namespace ksvtest
