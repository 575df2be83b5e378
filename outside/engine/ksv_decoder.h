#pragma once
// The decoders one reading runs on: one follows the reference text, one recognises a free loop
// of phones over the same audio (what the speech sounds like when nothing is expected), and a
// front end that gives the reading's own cepstra for its estimate of the cepstral mean.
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
    fe_t* front_end() const { return front_end_; }
    // The model's cepstral mean, where a reading starts from until it has its own estimate.
    const std::vector<float>& initial_mean() const { return initial_mean_; }
    // The probability of each garbage phone (and of the model's fillers but silence) in the
    // grammars set from now on.
    void SetGarbageProbability(double probability) const;

private:
    friend class DecoderFactory;
    void Release();

    ps_decoder_t* text_ = nullptr;
    ps_decoder_t* loop_ = nullptr;
    fe_t* front_end_ = nullptr;
    std::vector<float> initial_mean_;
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
    // A new set of decoders; empty when the model does not load.
    Decoder Make() const;

private:
    std::string acoustic_dir_;
    std::string filler_path_;
    int filler_file_ = -1;  // the model's fillers and the garbage fillers, in memory
};

}  // namespace ksv
