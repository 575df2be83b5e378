/*
 * Reads and sets the default sound card's capture volume through the ALSA simple-mixer interface,
 * as a percentage of the chosen element's own range. Each public call builds a TMixer that opens
 * the mixer, picks one capture element and records its range, then closes the mixer when the call
 * returns. No mixer state is kept between calls.
 */
#include "platform/audiodevice/CaptureMixer.h"

#include <alsa/asoundlib.h>

#include <cmath>
#include <cstring>

namespace {

// The default card's mixer, opened for one reading or setting.
class TMixer {
public:
    TMixer() {
        // Without a card the library would only complain on the error stream.
        int card = -1;
        // With -1, snd_card_next gives the first card index, or -1 when there is none. Returning
        // here leaves handle_ and element_ null, so Read gives -1 and Write gives false.
        if (snd_card_next(&card) < 0 || card < 0) return;
        if (snd_mixer_open(&handle_, 0) < 0) {
            handle_ = nullptr;
            return;
        }
        if (snd_mixer_attach(handle_, "default") < 0 || snd_mixer_selem_register(handle_, nullptr, nullptr) < 0 ||
            snd_mixer_load(handle_) < 0)
            return;
        // "Capture" where the card names it so, otherwise the first element with a capture volume.
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(handle_); e; e = snd_mixer_elem_next(e)) {
            if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_has_capture_volume(e)) continue;
            // The first element with a capture volume is kept until one named exactly "Capture"
            // turns up, which replaces it. If several carry that name, the last one wins.
            if (!element_ || std::strcmp(snd_mixer_selem_get_name(e), "Capture") == 0) element_ = e;
        }
        // An empty or inverted range would divide by zero in Read, so such an element counts as
        // absent.
        if (element_ && (snd_mixer_selem_get_capture_volume_range(element_, &min_, &max_) < 0 || max_ <= min_))
            element_ = nullptr;
    }
    ~TMixer() {
        if (handle_) snd_mixer_close(handle_);
    }
    TMixer(const TMixer&) = delete;
    TMixer& operator=(const TMixer&) = delete;

    int Read() {
        long value = 0;
        if (!element_ || snd_mixer_selem_get_capture_volume(element_, SND_MIXER_SCHN_FRONT_LEFT, &value) < 0)
            return -1;
        // Only the front-left channel is read. With range 0..65536 and value 16384, the result is
        // 25.
        return int(std::lround(double(value - min_) * 100.0 / double(max_ - min_)));
    }
    bool Write(int percent) {
        // This is the inverse of Read: 25 per cent of range 0..65536 gives 16384. Without an
        // element the range is 0..0, but the && below returns false before the value is used.
        long value = min_ + std::lround(double(max_ - min_) * percent / 100.0);
        return element_ && snd_mixer_selem_set_capture_volume_all(element_, value) >= 0;
    }

private:
    snd_mixer_t* handle_ = nullptr;
    snd_mixer_elem_t* element_ = nullptr;
    long min_ = 0, max_ = 0;
};

}  // namespace

int ReadCaptureLevel() { return TMixer().Read(); }

bool WriteCaptureLevel(int percent) {
    // Out-of-range percentages are refused before the mixer is opened at all.
    if (percent < 0 || percent > 100) return false;
    return TMixer().Write(percent);
}
