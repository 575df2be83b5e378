/*
 * Decodes a whole sound file into 16-bit samples with libsndfile, then opens a playback stream
 * from the environment's audio settings. It writes the samples in slices of a fiftieth of a second
 * and returns only after the last slice is written or a step fails.
 */
#include "platform/soundplayer/SoundPlayer.h"

#include "platform/audiodevice/AudioDevice.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

bool PlaySoundSync(const std::string& fileName) {
    SF_INFO info{};
    SNDFILE* file = sf_open(fileName.c_str(), SFM_READ, &info);
    if (!file) return false;
    std::vector<int16_t> samples(size_t(info.frames) * size_t(info.channels));
    sf_count_t frames = sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    if (frames <= 0) return false;
    auto stream = OpenPlaybackStream(TAudioSettings::FromEnvironment(), info.samplerate, info.channels);
    if (!stream) return false;
    // A slice is a fiftieth of a second, e.g. 44100 Hz gives 882 frames. The max keeps it at least
    // 1 for rates below 50, where the loop would otherwise never advance.
    const size_t step = size_t(std::max(1, info.samplerate / 50));
    for (size_t at = 0; at < size_t(frames); at += step) {
        size_t count = std::min(step, size_t(frames) - at);
        if (!stream->Write(samples.data() + at * size_t(info.channels), count)) return false;
    }
    return true;
}
