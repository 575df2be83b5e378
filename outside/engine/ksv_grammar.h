#pragma once
// The grammar a reading is followed with: the words of the text in order, any of them left
// out or replaced by other speech, silence between them.
#include <string>
#include <vector>

typedef struct ps_decoder_s ps_decoder_t;
typedef struct fsg_model_s fsg_model_t;

namespace ksv {

class Decoder;

// The grammar of the words aliases[first..] (their names in the dictionary of ps, which must
// hold them) on ps's model; garbage is the probability of each garbage phone and noise. The
// caller frees it; null when it cannot be made.
fsg_model_t* ReadingGrammar(ps_decoder_t* ps, const Decoder& decoder, const std::vector<std::string>& aliases,
                            int first, double garbage);

// One word said alone, or one of others in its place (names in the dictionary of ps), with
// silence around; each other word has the probability other. The caller frees it; null when
// it cannot be made.
fsg_model_t* WordOrOthersGrammar(ps_decoder_t* ps, const std::string& word, const std::vector<std::string>& others,
                                 double other);

}  // namespace ksv
