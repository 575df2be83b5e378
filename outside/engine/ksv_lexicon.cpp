/*
 * Maps a pronunciation dictionary read-only and indexes it as a sorted vector of word and phone
 * views into the mapping. Every lookup depends on that mapping staying alive. Lookups
 * binary-search the vector and return a word's alternates in file order. Words the dictionary
 * lacks are built from their hyphen or apostrophe parts or sounded out letter by letter. Static
 * helpers add full-vowel variants, count phones and measure phone edit distance on pronunciation
 * strings.
 */
#include "outside/engine/ksv_lexicon.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>

namespace ksv {
namespace {

// Indexed by a digit character minus '0'.
const char* const kDigitWords[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

// A crude sound for each letter, used only for words the dictionary lacks.
const char* LetterPhones(char c) {
    switch (c) {
        case 'a': return "AE"; case 'b': return "B"; case 'c': return "K"; case 'd': return "D";
        case 'e': return "EH"; case 'f': return "F"; case 'g': return "G"; case 'h': return "HH";
        case 'i': return "IH"; case 'j': return "JH"; case 'k': return "K"; case 'l': return "L";
        case 'm': return "M"; case 'n': return "N"; case 'o': return "AA"; case 'p': return "P";
        case 'q': return "K"; case 'r': return "R"; case 's': return "S"; case 't': return "T";
        case 'u': return "AH"; case 'v': return "V"; case 'w': return "W"; case 'x': return "K S";
        // 'x' gives two phones.
        case 'y': return "Y"; case 'z': return "Z";
        // Uppercase letters and punctuation give null, and SoundOut skips them.
        default: return nullptr;
    }
}

// Maps fresh memory in one call instead of a fault per page: the dictionary and its index
// fill several megabytes, and faults dominate their load.
void Prefault(void* start, size_t bytes) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end rounded down to pages, so that only whole pages inside
    // the buffer are advised. With 4096-byte pages, a start of 5000 and 10000 bytes, first is 8192
    // and end is 12288: one page.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) / page * page;
    // An older kernel lacks the advice: the pages then fault in as they are written.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
}

}  // namespace

// The deleter carries the mapped length, which munmap needs.
void Unmapper::operator()(const char* text) const { munmap(const_cast<char*>(text), size); }

bool Lexicon::Load(const std::string& path) {
    // The dictionary is mapped, not copied: its pages are already in the page cache.
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat status {};
    void* map = MAP_FAILED;
    // A failed stat or an empty file leaves map as MAP_FAILED, so Load returns false.
    if (fstat(file, &status) == 0 && status.st_size > 0)
        map = mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, file, 0);
    // The mapping stays valid after the descriptor is closed.
    close(file);
    if (map == MAP_FAILED) return false;
    text_ = std::unique_ptr<const char, Unmapper>(static_cast<const char*>(map), Unmapper{static_cast<size_t>(status.st_size)});
    const std::string_view text(text_.get(), text_.get_deleter().size);
    entries_.clear();
    // Reserves about one entry per 24 bytes of text, and only that reserved capacity is
    // prefaulted.
    entries_.reserve(text.size() / 24);
    Prefault(entries_.data(), entries_.capacity() * sizeof(Entry));
    // The dictionary comes almost sorted: an alternate "word(2)" may follow words that sort after
    // "word". Those few are set aside and merged back, instead of sorting every entry.
    std::vector<Entry> late;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        // A last line without a newline is consumed whole.
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        size_t space = line.find(' ');
        // Lines with no space, or starting with one, are skipped.
        if (space == std::string_view::npos || space == 0) continue;
        std::string_view word = line.substr(0, space);
        std::string_view phones = line.substr(space + 1);
        while (!phones.empty() && phones.front() == ' ') phones.remove_prefix(1);
        // "word(2)" is stored under "word", so alternates share one key.
        if (size_t paren = word.find('('); paren != std::string_view::npos && paren > 0) word = word.substr(0, paren);
        if (phones.empty()) continue;
        // Entries not less than the last kept one, including equal words, stay in place; any that
        // sort earlier are set aside.
        if (entries_.empty() || !(word < entries_.back().word)) entries_.push_back({word, phones});
        else late.push_back({word, phones});
    }
    // Every kept entry of a word comes before its set-aside ones in the file: merged from the
    // back, a set-aside entry goes after the kept ones of its word, as in the dictionary.
    std::stable_sort(late.begin(), late.end(), [](const Entry& a, const Entry& b) { return a.word < b.word; });
    size_t kept = entries_.size(), left = late.size();
    entries_.resize(kept + left);
    for (size_t out = entries_.size(); left > 0;) {
        // The merge fills from the back. For kept [a, c] and late [b]: c goes to slot 2, then b to
        // slot 1, and a stays in slot 0. On a tie the late entry is placed after the kept one.
        if (kept > 0 && late[left - 1].word < entries_[kept - 1].word) entries_[--out] = entries_[--kept];
        else entries_[--out] = late[--left];
    }
    // False when no line held a word and phones.
    return !entries_.empty();
}

std::vector<std::string> Lexicon::Lookup(std::string_view word) const {
    std::vector<std::string> prons;
    // Relies on Load leaving entries sorted by word.
    auto it = std::lower_bound(entries_.begin(), entries_.end(), word,
                               [](const Entry& e, std::string_view w) { return e.word < w; });
    for (; it != entries_.end() && it->word == word; ++it) prons.emplace_back(it->phones);
    return prons;
}

std::string Lexicon::SoundOut(std::string_view word) const {
    std::string phones;
    const char* previous = nullptr;
    for (char c : word) {
        const char* p = nullptr;
        std::string digit;
        if (c >= '0' && c <= '9') {
            std::vector<std::string> d = Lookup(kDigitWords[c - '0']);
            if (!d.empty()) digit = d.front();
        } else {
            p = LetterPhones(c);
            // Doubled letters sound once, so "bell" gives B EH L. A digit or unknown character
            // resets previous, so "l-l" sounds L twice.
            if (p && p == previous) continue;  // doubled letters sound once
        }
        previous = p;
        std::string_view piece = p ? std::string_view(p) : std::string_view(digit);
        if (piece.empty()) continue;
        if (!phones.empty()) phones.push_back(' ');
        phones.append(piece);
    }
    // A word with no letter or digit sounds as AH, so the result is never empty.
    return phones.empty() ? std::string("AH") : phones;
}

// A dictionary hit returns every alternate. Otherwise exactly one pronunciation is built from the
// parts between '-' and '\'', each part taking its first dictionary entry or its sounded-out form.
std::vector<std::string> Lexicon::Pronounce(std::string_view word) const {
    std::vector<std::string> prons = Lookup(word);
    if (!prons.empty()) return prons;
    std::string joined;
    size_t start = 0;
    while (start <= word.size()) {
        size_t cut = word.find_first_of("-'", start);
        std::string_view part = word.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start);
        if (!part.empty()) {
            std::vector<std::string> p = Lookup(part);
            if (!joined.empty()) joined.push_back(' ');
            joined.append(p.empty() ? SoundOut(part) : p.front());
        }
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    // joined stays empty only when the word is all separators; "--" then sounds out as AH.
    return {joined.empty() ? SoundOut(word) : joined};
}

// Each AH of each original pronunciation becomes AA on its own, giving one variant per position.
// "AH B AH" adds "AA B AH" and "AH B AA", but variants are not expanded further.
std::vector<std::string> Lexicon::WithFullVowels(std::vector<std::string> prons) {
    const size_t dictionary = prons.size();
    for (size_t k = 0; k < dictionary; ++k) {
        const std::string padded = " " + prons[k] + " ";
        // The padding makes only the whole phone AH match. Searching from at + 1 reuses the shared
        // space, so adjacent AH phones are both found.
        for (size_t at = padded.find(" AH "); at != std::string::npos; at = padded.find(" AH ", at + 1)) {
            std::string variant = padded;
            variant.replace(at + 1, 2, "AA");
            variant = variant.substr(1, variant.size() - 2);
            if (std::find(prons.begin(), prons.end(), variant) == prons.end()) prons.push_back(std::move(variant));
        }
    }
    return prons;
}

// The set removes duplicates and sorts; the views are copied into strings on return.
std::vector<std::string> Lexicon::Phones() const {
    std::set<std::string_view> phones;
    for (const Entry& e : entries_) {
        std::string_view rest = e.phones;
        while (!rest.empty()) {
            const size_t space = rest.find(' ');
            // An empty piece from a doubled space is skipped.
            if (space != 0) phones.insert(rest.substr(0, space));
            rest.remove_prefix(space == std::string_view::npos ? rest.size() : space + 1);
        }
    }
    return {phones.begin(), phones.end()};
}

// Edit distance over phone tokens with one rolling row: "K AE T" against "B AE T" gives 1.
int Lexicon::PhoneDistance(std::string_view a, std::string_view b) {
    const auto phones = [](std::string_view text) {
        std::vector<std::string_view> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const std::vector<std::string_view> pa = phones(a), pb = phones(b);
    std::vector<int> row(pb.size() + 1);
    for (size_t j = 0; j <= pb.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= pa.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= pb.size(); ++j) {
            const int above = row[j];
            // row[j] still holds the previous row's value, row[j - 1] is this row's, and diagonal
            // is the previous row's j - 1.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (pa[i - 1] != pb[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return row[pb.size()];
}

// Counts runs of non-space characters, so extra spaces add nothing.
int Lexicon::PhoneCount(std::string_view phones) {
    int count = 0;
    bool in_phone = false;
    for (char c : phones) {
        if (c == ' ') in_phone = false;
        else if (!in_phone) { in_phone = true; ++count; }
    }
    return count;
}

}  // namespace ksv
