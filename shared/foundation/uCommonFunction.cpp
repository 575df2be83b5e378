/*
 * Implements the shared text and random helpers: reading a file with an optional UTF-8 mark check,
 * listing UTF-16 code units, replacing, splitting, and uniform random draws. The text helpers are
 * independent of one another; the two random functions share Draw and its thread-local engine.
 */
#include "shared/foundation/uCommonFunction.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include "platform/text/TextCodec.h"

namespace {

std::mt19937& Generator() {
    // One generator per thread, seeded once from the system's entropy source.
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

int32_t Draw(int32_t low, int32_t high) {
    // Both ends are included, so Draw(1, 6) gives one of six values.
    std::uniform_int_distribution<int64_t> dist(low, high);
    return static_cast<int32_t>(dist(Generator()));
}

}  // namespace

std::string ReadUtf8TextFile(const std::string& fileName, bool markRequired) {
    struct stat st;
    // A missing path gives empty text rather than an error; a directory passes stat and is then
    // rejected with an exception.
    if (stat(fileName.c_str(), &st) != 0) return {};
    std::ifstream f(fileName, std::ios::binary);
    if (!f || S_ISDIR(st.st_mode)) throw std::runtime_error("Cannot open file \"" + fileName + "\"");
    std::ostringstream content;
    content << f.rdbuf();
    if (f.bad()) throw std::runtime_error("Cannot read file \"" + fileName + "\"");
    std::string text = content.str();
    // When the text is shorter than three bytes, compare uses only what exists, so the mark check
    // simply fails.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    else if (markRequired)
        return {};
    if (!talvic::text::IsValidUtf8(text)) return {};
    return text;
}

std::string Utf8ToCharCodes(const std::string& text) {
    const auto wide = talvic::text::Utf8ToUtf16(text);
    if (!wide) return {};
    std::string out;
    for (char16_t unit : *wide) {
        out.push_back('\\');
        out.append(std::to_string(static_cast<unsigned>(unit)));
    }
    // Each unit was written with a leading backslash, so U+4E2D gives "\20013" in the loop and
    // "20013" after this erase.
    if (!out.empty()) out.erase(0, 1);
    return out;
}

std::string ReplaceAll(const std::string& source, const std::string& oldText, const std::string& newText) {
    // An empty search text would match at every position, so the source is returned unchanged.
    if (oldText.empty()) return source;
    std::string out;
    out.reserve(source.size());
    size_t pos = 0;
    for (;;) {
        const size_t hit = source.find(oldText, pos);
        if (hit == std::string::npos) break;
        out.append(source, pos, hit - pos);
        out.append(newText);
        // The search resumes after the whole match, so replacing "aa" with "b" in "aaa" gives
        // "ba".
        pos = hit + oldText.size();
    }
    out.append(source, pos, std::string::npos);
    return out;
}

std::vector<std::string> SplitString(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    // A text made only of bytes up to space, including the empty text, gives no pieces; otherwise
    // a trailing delimiter gives a final empty piece.
    const bool blank = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    if (blank) return pieces;
    size_t start = 0;
    for (;;) {
        const size_t hit = text.find(delimiter, start);
        if (hit == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, hit - start));
        start = hit + 1;
    }
    return pieces;
}

std::vector<int32_t> RandomDistinct(int32_t low, int32_t high, int32_t count) {
    std::vector<int32_t> values;
    const int64_t size = static_cast<int64_t>(high) - low + 1;
    // size is computed in 64 bits, so the full int32 range gives 4294967296 without overflow;
    // without this check, a count larger than the range would keep the loop below drawing forever.
    if (count < 0 || size < count) return values;
    values.reserve(static_cast<size_t>(count));
    std::unordered_set<int32_t> seen;
    while (static_cast<int32_t>(values.size()) < count) {
        const int32_t v = Draw(low, high);
        // Repeats are drawn again, so a count close to the range size needs many draws near the
        // end.
        if (seen.insert(v).second) values.push_back(v);
    }
    return values;
}

int32_t RandomRange(int32_t low, int32_t high) {
    // Reversed bounds are swapped, so RandomRange(5, 1) draws from 1..5.
    if (high < low) std::swap(low, high);
    return Draw(low, high);
}
