#pragma once
// Sound files made by tests and benchmarks: tones, noise, silence and synthesized speech.
#include <cstdint>
#include <string>
#include <vector>

namespace talvic::testing {

std::vector<int16_t> Tone(double seconds, double hertz, int rate = 16000, int16_t amplitude = 12000);
// Noise whose loudness rises and falls a few times a second, as speech does.
std::vector<int16_t> SpeechLikeNoise(double seconds, int rate = 16000, uint32_t seed = 7);
std::vector<int16_t> Silence(double seconds, int rate = 16000);
std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts);

// 16-bit mono WAV; false when it cannot be written.
bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate = 16000);
// 16-bit mono samples of a sound file (the first channel); empty when it cannot be read.
std::vector<int16_t> ReadSamples(const std::string& path, int* rate = nullptr, double* seconds = nullptr);

// Runs a program with arguments (no shell, output discarded); true when it exits with 0.
bool RunProgram(const std::vector<std::string>& argv);

// Speaks text into a 16 kHz 16-bit mono WAV with espeak-ng and sox; falls back to
// speech-like noise of about the same length when they are missing. Returns the seconds written.
double WriteSpeech(const std::string& path, const std::string& text);

// A fresh empty folder under the system's temporary folder.
std::string MakeTempFolder(const std::string& tag);

}  // namespace talvic::testing
