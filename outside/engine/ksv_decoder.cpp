#include "outside/engine/ksv_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/err.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <utility>

namespace ksv {
namespace {

constexpr const char* kGarbagePrefix = "+g_";
constexpr const char* kLoopSearch = "loop";

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Starts job on a thread of its own, or runs it here when no thread can be had (never throws:
// a thread started before must still be joined).
std::thread StartBeside(const std::function<void()>& job) {
    try {
        return std::thread(job);
    } catch (const std::exception&) {
        job();
        return {};
    }
}

}  // namespace

bool IsGarbage(const char* word) { return word && std::strncmp(word, kGarbagePrefix, std::strlen(kGarbagePrefix)) == 0; }

Decoder::~Decoder() { Release(); }

Decoder::Decoder(Decoder&& other) noexcept { *this = std::move(other); }

Decoder& Decoder::operator=(Decoder&& other) noexcept {
    if (this != &other) {
        Release();
        text_ = std::exchange(other.text_, nullptr);
        loop_ = std::exchange(other.loop_, nullptr);
        check_ = std::exchange(other.check_, nullptr);
        front_end_ = std::exchange(other.front_end_, nullptr);
        initial_mean_ = std::move(other.initial_mean_);
        noise_words_ = other.noise_words_;
        garbage_words_ = other.garbage_words_;
    }
    return *this;
}

void Decoder::Release() {
    if (front_end_) fe_free(front_end_);
    if (loop_) {
        // The phone loop search frees its last phone path only when a new utterance ends, not
        // when it is freed itself: an empty utterance lets it go.
        if (ps_start_utt(loop_) == 0) ps_end_utt(loop_);
        ps_free(loop_);
    }
    if (text_) ps_free(text_);
    if (check_) ps_free(check_);
    front_end_ = nullptr;
    loop_ = text_ = check_ = nullptr;
}

DecoderFactory::~DecoderFactory() {
    if (filler_file_ >= 0) close(filler_file_);
}

bool DecoderFactory::Load(const std::string& acoustic_dir, const std::vector<std::string>& phones) {
    // The decoder library logs through one process-wide stream; a log file named per decoder
    // would close that stream under readings running on other threads. It is silenced once.
    err_set_logfp(nullptr);
    std::ifstream model_fillers(acoustic_dir + "/noisedict");
    if (!model_fillers) return false;
    std::ostringstream fillers;
    noise_words_.clear();
    garbage_words_.clear();
    for (std::string line; std::getline(model_fillers, line);) {
        fillers << line << '\n';
        std::istringstream fields(line);
        std::string word;
        // Sentence marks and silence are silence to the grammar.
        if (fields >> word && word != "<s>" && word != "</s>" && word != "<sil>") noise_words_.push_back(word);
    }
    for (const std::string& phone : phones) {
        garbage_words_.push_back(kGarbagePrefix + phone + "+");
        fillers << garbage_words_.back() << ' ' << phone << '\n';
    }
    // The decoder reads its filler dictionary from a file, also when a reading resets its words.
    filler_file_ = memfd_create("ksveng-fillers", MFD_CLOEXEC);
    if (filler_file_ < 0 || !WriteAll(filler_file_, fillers.str())) return false;
    acoustic_dir_ = acoustic_dir;
    filler_path_ = "/proc/self/fd/" + std::to_string(filler_file_);
    return true;
}

Decoder DecoderFactory::Make() const {
    Decoder d;
    if (filler_path_.empty()) return d;
    // Each decoder gets a configuration of its own: a decoder writes the model's front-end
    // settings into it.
    // Words come with each reading; silence handling stays with the tracker, whose timings
    // must follow the audio as fed; the tracker dithers the input itself, so that all decoders
    // hear the same samples.
    const auto make = [&](bool phone_loop) -> ps_decoder_t* {
        cmd_ln_t* config =
            phone_loop ? cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic_dir_.c_str(), "-dict", "/dev/null",
                                     "-allphone_ci", "yes", "-remove_silence", "no", "-dither", "no", nullptr)
                       : cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic_dir_.c_str(), "-dict", "/dev/null",
                                     "-fdict", filler_path_.c_str(), "-remove_silence", "no", "-bestpath", "no",
                                     "-beam", "1e-80", "-wbeam", "1e-60", "-pbeam", "1e-80", "-dither", "no", nullptr);
        if (!config) return nullptr;
        ps_decoder_t* ps = ps_init(config);
        cmd_ln_free_r(config);  // the decoder holds it
        return ps;
    };
    // Each decoder reads the whole model again: the three load at once, two beside this thread.
    std::thread text = StartBeside([&] { d.text_ = make(false); });
    std::thread check = StartBeside([&] { d.check_ = make(false); });
    d.loop_ = make(true);
    if (text.joinable()) text.join();
    if (check.joinable()) check.join();
    if (!d.text_ || !d.check_ || !d.loop_ || ps_set_allphone(d.loop_, kLoopSearch, nullptr) != 0 ||
        ps_set_search(d.loop_, kLoopSearch) != 0) {
        d.Release();
        return d;
    }
    // The decoder's configuration now holds the model's front-end settings.
    d.front_end_ = fe_init_auto_r(ps_get_config(d.text_));
    if (!d.front_end_) {
        d.Release();
        return d;
    }
    feat_t* feat = ps_get_feat(d.text_);
    d.noise_words_ = &noise_words_;
    d.garbage_words_ = &garbage_words_;
    d.initial_mean_.assign(static_cast<size_t>(feat_cepsize(feat)), 0.0f);
    cmn_live_get(feat->cmn_struct, d.initial_mean_.data());
    return d;
}

}  // namespace ksv
