#pragma once
// Pronunciations of the words of a reading, from the model's pronouncing dictionary.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ksv {

// Releases a file mapping of size bytes.
struct Unmapper {
    size_t size = 0;
    void operator()(const char* text) const;
};

class Lexicon {
public:
    // Reads a dictionary of lines "word phone phone ..." (alternates as "word(2) ...").
    bool Load(const std::string& path);

    // Phone strings ("DH AH") of a lower-case word; never empty: a word the dictionary lacks
    // is put together from its hyphen parts, spelled digit by digit, or sounded out letter by letter.
    std::vector<std::string> Pronounce(std::string_view word) const;

    // prons followed by their variants with one AH said as AA each: the dictionary writes the
    // stressed vowel of "love" and the weak one of "about" alike as AH, and the model hears the
    // stressed one, said in full as a word said alone is, as AA.
    static std::vector<std::string> WithFullVowels(std::vector<std::string> prons);

    // The distinct phones of the dictionary, sorted.
    std::vector<std::string> Phones() const;

    // Phones to change, add or drop to turn one phone string into the other.
    static int PhoneDistance(std::string_view a, std::string_view b);

    // Phone count of the first pronunciation.
    static int PhoneCount(std::string_view phones);

private:
    std::vector<std::string> Lookup(std::string_view word) const;
    std::string SoundOut(std::string_view word) const;

    struct Entry {
        std::string_view word;
        std::string_view phones;
    };
    std::unique_ptr<const char, Unmapper> text_;  // the dictionary file, mapped; the entries view it
    std::vector<Entry> entries_;  // sorted by word; alternates keep the dictionary's order
};

}  // namespace ksv
