/*
 * Builds 16-bit sample vectors for tests: sine tones, seeded noise with a 3 Hz loudness envelope,
 * silence, and concatenations of these. It writes and reads them as WAV through libsndfile and
 * runs external programs without a shell. WriteSpeech chains these pieces: espeak-ng and then sox
 * produce a 16 kHz mono file, and writing noise is the fallback when either step or the final read
 * fails. MakeTempFolder gives each test its own scratch folder.
 */
#include "platform/audiodevice/testing/TestWaves.h"

#include <fcntl.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>

extern char** environ;

namespace talvic::testing {

std::vector<int16_t> Tone(double seconds, double hertz, int rate, int16_t amplitude) {
    // The sample count is truncated: 0.5 s at 16000 Hz gives 8000 samples.
    std::vector<int16_t> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * hertz * double(i) / rate)));
    return out;
}

std::vector<int16_t> SpeechLikeNoise(double seconds, int rate, uint32_t seed) {
    // The fixed seed makes the noise identical on every run, so tests that depend on it stay
    // repeatable.
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::vector<int16_t> out(size_t(seconds * rate));
    for (size_t i = 0; i < out.size(); ++i) {
        double t = double(i) / rate;
        // The envelope swings between 0.1 and 1.0 three times a second.
        double envelope = 0.55 + 0.45 * std::sin(2 * M_PI * 3.0 * t);
        double v = 6000.0 * envelope * noise(random);
        // With a spread of 6000 times the envelope, values rarely reach the 16-bit limits. The
        // clamp keeps the cast from wrapping when they do.
        out[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return out;
}

std::vector<int16_t> Silence(double seconds, int rate) { return std::vector<int16_t>(size_t(seconds * rate)); }

std::vector<int16_t> Join(std::initializer_list<std::vector<int16_t>> parts) {
    std::vector<int16_t> out;
    for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool WriteWave(const std::string& path, const std::vector<int16_t>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) return false;
    sf_count_t written = sf_write_short(file, samples.data(), sf_count_t(samples.size()));
    sf_close(file);
    // A short write counts as failure even though the file was created.
    return written == sf_count_t(samples.size());
}

std::vector<int16_t> ReadSamples(const std::string& path, int* rate, double* seconds) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    // The buffer holds interleaved frames, and only the first sample of each frame is copied out.
    // For a stereo file of 100 frames, out gets frames[0], frames[2], ..., frames[198].
    std::vector<int16_t> frames(size_t(info.frames) * size_t(info.channels));
    sf_count_t got = sf_readf_short(file, frames.data(), info.frames);
    sf_close(file);
    // A negative count from a read error becomes an empty result.
    std::vector<int16_t> out(size_t(std::max<sf_count_t>(got, 0)));
    for (size_t i = 0; i < out.size(); ++i) out[i] = frames[i * size_t(info.channels)];
    if (rate) *rate = info.samplerate;
    // A zero sample rate leaves seconds at 0 rather than dividing by it.
    if (seconds) *seconds = info.samplerate ? double(out.size()) / info.samplerate : 0.0;
    return out;
}

bool RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The argv strings outlive the spawn, so these pointers stay valid. The list must end with a
    // null pointer.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's output and errors go to /dev/null, so tool chatter stays out of the test log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The p variant searches PATH for the program name. A non-zero rc means the child was not
    // started.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    // A child ended by a signal counts as failure, as does any non-zero exit code.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double WriteSpeech(const std::string& path, const std::string& text) {
    std::string raw = path + ".raw.wav";
    // sox runs only if espeak-ng succeeded, and it converts the raw file to 16 kHz, one channel,
    // 16 bits.
    bool spoken = RunProgram({"espeak-ng", "-s", "150", "-w", raw, text}) &&
                  RunProgram({"sox", raw, "-r", "16000", "-c", "1", "-b", "16", path});
    // The intermediate file is removed whether or not the steps succeeded; removing a file that
    // was never made is not an error.
    std::filesystem::remove(raw);
    double seconds = 0;
    if (spoken && !ReadSamples(path, nullptr, &seconds).empty()) return seconds;
    // The fallback length grows with the text: 10 characters give 0.4 + 0.7 = 1.1 seconds.
    seconds = 0.4 + 0.07 * double(text.size());
    WriteWave(path, SpeechLikeNoise(seconds));
    return seconds;
}

std::string MakeTempFolder(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("talvic-" + tag + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable string. An
    // empty result means it failed.
    char* made = mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

}  // namespace talvic::testing
