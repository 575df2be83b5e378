#pragma once
// The decoders one reading runs on: one follows the reference text, one recognises a free loop
// of phones over the same audio (what the speech sounds like when nothing is expected), one
// aligns the words left again in a pause near the end, and a front end that gives the reading's own cepstra for its estimate of the cepstral mean.
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;
typedef struct fe_s fe_t;

namespace ksv {

// Names of the garbage fillers: one per phone, decodable anywhere in a reading, so that speech
// that matches no expected word has a place to go instead of stretching the words around it.
bool IsGarbage(const char* word);

class Decoder {
public:
    Decoder() = default;
    ~Decoder();
    Decoder(Decoder&& other) noexcept;
    Decoder& operator=(Decoder&& other) noexcept;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    explicit operator bool() const { return text_ != nullptr; }
    ps_decoder_t* text() const { return text_; }
    ps_decoder_t* loop() const { return loop_; }
    ps_decoder_t* check() const { return check_; }
    fe_t* front_end() const { return front_end_; }
    // The model's cepstral mean, where a reading starts from until it has its own estimate.
    const std::vector<float>& initial_mean() const { return initial_mean_; }
    // The filler words a grammar may place: the model's noises (all its fillers but silence)
    // and the garbage phones.
    const std::vector<std::string>& noise_words() const { return *noise_words_; }
    const std::vector<std::string>& garbage_words() const { return *garbage_words_; }

private:
    friend class DecoderFactory;
    void Release();

    ps_decoder_t* text_ = nullptr;
    ps_decoder_t* loop_ = nullptr;
    ps_decoder_t* check_ = nullptr;
    fe_t* front_end_ = nullptr;
    std::vector<float> initial_mean_;
    const std::vector<std::string>* noise_words_ = nullptr;    // the factory's
    const std::vector<std::string>* garbage_words_ = nullptr;
};

// Makes decoders on one acoustic model.
class DecoderFactory {
public:
    DecoderFactory() = default;
    ~DecoderFactory();
    DecoderFactory(const DecoderFactory&) = delete;
    DecoderFactory& operator=(const DecoderFactory&) = delete;

    // Prepares the settings for the model folder; phones are the model's phones (a garbage
    // filler is made for each). False when the folder lacks its filler dictionary.
    bool Load(const std::string& acoustic_dir, const std::vector<std::string>& phones);
    // A new set of decoders; empty when the model does not load. They refer to the factory's
    // filler words: the factory must outlive them.
    Decoder Make() const;

private:
    std::vector<std::string> noise_words_, garbage_words_;
    std::string acoustic_dir_;
    std::string filler_path_;
    int filler_file_ = -1;  // the model's fillers and the garbage fillers, in memory
};

}  // namespace ksv
