#include "outside/engine/ksv_grammar.h"

#include "outside/engine/ksv_decoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/fsg_model.h>

#include <algorithm>
#include <cmath>

namespace ksv {
namespace {

constexpr const char* kName = "reading";
constexpr const char* kCompareName = "compare";
constexpr int kSkipWindow = 15;             // longest run of words skipped in one jump
constexpr double kReadProbability = 1 - 0.005;
constexpr double kSkipProbability = 0.005;  // halves with every further word skipped
constexpr double kExitProbability = 1e-4;   // leaving the text before its end
constexpr double kSilenceProbability = 0.005;
constexpr float kLanguageWeight = 6.5f;

}  // namespace

fsg_model_t* ReadingGrammar(ps_decoder_t* ps, const Decoder& decoder, const std::vector<std::string>& aliases,
                            int first, double garbage) {
    const int n = static_cast<int>(aliases.size()) - first;
    if (n <= 0) return nullptr;
    // States 0..n are the places between words; the extra final state n + 1 lets silence after
    // the last word be decoded as such instead of eating the word.
    // Speech that is no expected word (garbage, the model's noises) has a state of its own before
    // each word, n + 2 + i before word i, entered at the price of leaving the word out: from
    // there the reading goes on after the word (it was replaced), or the word is read (the
    // speech before it was a hesitation) into state 2n + 1 + (i + 1), a copy of the place after
    // it where reading the next word gives the price back. A path that gave words to garbage
    // thus never looks better than one that read them merely because its price is still to
    // come: partial results fell back behind the reader in every pause after a word that the
    // model matches poorly.
    const auto other = [n](int i) { return n + 2 + i; };
    const auto after_other = [n](int i) { return 2 * n + 1 + i; };
    logmath_t* lmath = ps_get_logmath(ps);
    fsg_model_t* fsg = fsg_model_init(kName, lmath, kLanguageWeight, 3 * n + 2);
    if (!fsg) return nullptr;
    fsg->start_state = 0;
    fsg->final_state = n + 1;
    const auto logp = [&](double p) { return static_cast<int32>(logmath_log(lmath, p) * kLanguageWeight); };
    const int32 refund = -logp(kSkipProbability);  // only word transitions may give back
    fsg_model_null_trans_add(fsg, n, n + 1, 0);
    fsg_model_null_trans_add(fsg, after_other(n), n, 0);
    // Leaving out the last words costs as much as leaving the text: otherwise a last word that
    // matches a little worse than stretching the one before is dropped.
    const auto skip = [&](int from, int to) {
        const double p = kSkipProbability * std::pow(0.5, to - from - 1);
        return logp(to == n ? std::min(p, kExitProbability) : p);
    };
    for (int i = 0; i < n; ++i) {
        const int wid = fsg_model_word_add(fsg, aliases[first + i].c_str());
        fsg_model_trans_add(fsg, i, i + 1, logp(kReadProbability), wid);
        fsg_model_trans_add(fsg, other(i), after_other(i + 1), logp(kReadProbability), wid);
        if (i > 0) fsg_model_trans_add(fsg, after_other(i), i + 1, logp(kReadProbability) + refund, wid);
        const int last = std::min(n, i + kSkipWindow);
        for (int from : {i, after_other(i)}) {
            if (from == after_other(0)) continue;
            fsg_model_null_trans_add(fsg, from, other(i), logp(kSkipProbability));
            for (int j = i + 1; j <= last; ++j) fsg_model_null_trans_add(fsg, from, j, skip(i, j));
            if (last < n) fsg_model_null_trans_add(fsg, from, n, logp(kExitProbability));
        }
        for (int j = i + 1; j <= last; ++j) fsg_model_null_trans_add(fsg, other(i), j, skip(i, j) + refund);
        if (last < n) fsg_model_null_trans_add(fsg, other(i), n, logp(kExitProbability) + refund);
        for (const std::vector<std::string>* fillers : {&decoder.garbage_words(), &decoder.noise_words()})
            for (const std::string& word : *fillers)
                fsg_model_add_silence(fsg, word.c_str(), other(i), static_cast<float>(garbage));
    }
    fsg_model_add_silence(fsg, "<sil>", -1, static_cast<float>(kSilenceProbability));
    return fsg;
}

fsg_model_t* WordOrOthersGrammar(ps_decoder_t* ps, const std::string& word, const std::vector<std::string>& others,
                                 double other) {
    logmath_t* lmath = ps_get_logmath(ps);
    fsg_model_t* fsg = fsg_model_init(kCompareName, lmath, kLanguageWeight, 2);
    if (!fsg) return nullptr;
    fsg->start_state = 0;
    fsg->final_state = 1;
    const auto logp = [&](double p) { return static_cast<int32>(logmath_log(lmath, p) * kLanguageWeight); };
    fsg_model_trans_add(fsg, 0, 1, logp(1 - other * static_cast<double>(others.size())), fsg_model_word_add(fsg, word.c_str()));
    for (const std::string& name : others) fsg_model_trans_add(fsg, 0, 1, logp(other), fsg_model_word_add(fsg, name.c_str()));
    fsg_model_add_silence(fsg, "<sil>", -1, static_cast<float>(kSilenceProbability));
    return fsg;
}

}  // namespace ksv
