#pragma once
// Test speech and a driver that runs one reading through the engine's exported functions.
#include "outside/engine/ksveng.h"
#include "platform/audiodevice/testing/TestWaves.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ksvtest {

// A private temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Speaks text with espeak-ng into a 16 kHz mono 16-bit WAV file, with 0.5 s of silence before
// and 1 s after; extra_sox effects (e.g. {"gain", "24"}) are applied last. voice is an espeak-ng
// voice with an optional variant ("en-us+f3"); text holding "<break" is read as SSML. False on failure.
bool Synthesize(const std::string& text, int words_per_minute, const std::string& wav_path,
                const std::vector<std::string>& extra_sox = {}, const std::string& voice = "en-us");

// text with some of its words said otherwise: words are the space-separated pieces of text,
// counted from 0; punctuation after a replaced word stays.
std::string Respell(const std::string& text, const std::map<int, std::string>& replacements);

// Adds steady white noise snr_db below the level of the speech in audio (its loud frames).
void AddNoise(std::vector<int16_t>& audio, double snr_db, unsigned seed = 11);

// Where the speech in audio ends: the end of its last 10 ms frame within 40 dB of the loudest, in ms.
double SpeechEndMs(const std::vector<int16_t>& audio);

// The whole file's bytes (empty when unreadable).
std::vector<uint8_t> ReadBytes(const std::string& path);
// 16-bit mono WAV files come from the shared test waves.
using talvic::testing::ReadSamples;
using talvic::testing::WriteWave;

// Low background noise (a few units), as a quiet room gives.
std::vector<int16_t> QuietNoise(size_t count, unsigned seed = 7);

// An evaluation script around reading lines, encoded as the engine expects.
std::string Script(const std::string& content);
std::vector<uint8_t> Encode(const std::string& text);

struct Notice {
    int32_t type;
    intptr_t value;
    int32_t extra;
};

struct Reading {
    std::vector<Notice> notices;
    std::vector<TrackInfo> records;          // every record in the order sent
    std::map<int, TrackInfo> last;           // latest record per word
    std::vector<double> record_audio_ms;     // audio fed when each record came
    int end_extra = -1;                      // extra of the end notice; -1 when none came
    double end_audio_ms = -1;                // audio fed when the end notice came
    int32_t rc = 0;                          // first non-zero result of a call
};

struct ReadingOptions {
    std::map<std::string, std::string> params;
    int block_ms = 100;
    double tail_noise_ms = 0;                // quiet noise fed after the audio, stopping at the end notice
    double noise_snr_db = 0;                 // when not 0: white noise this far below the speech, tail included
    bool finish = true;                      // call KsvInputFinish and KsvFinalProcess
    bool odd_blocks = false;                 // blocks one byte longer, so samples straddle blocks
};

// Runs one reading of script on a new instance (the engine must be initialised).
Reading RunReading(const std::string& script, const std::vector<int16_t>& audio, const ReadingOptions& options);

}  // namespace ksvtest
