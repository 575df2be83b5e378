/*
 * Converts between UTF-8 and UTF-16 on top of the strict DecodeUtf8 decoder. Utf8ToUtf16 and
 * IsValidUtf8 walk the bytes one sequence at a time through DecodeOne and stop at the first
 * malformed one. Utf16ToUtf8 pairs surrogates itself and writes each code point as 1 to 4 bytes.
 */
#include "platform/text/TextCodec.h"

#include "platform/text/Utf8.h"

#include <cstdint>

namespace talvic::text {

namespace {

// Decodes one code point at `pos`; returns false when the sequence is malformed.
bool DecodeOne(std::string_view s, size_t& pos, char32_t& out) {
    const size_t length = DecodeUtf8(s.substr(pos), out);
    // On a malformed sequence the length is 0 and pos stays put, so each caller must stop at a
    // false result or it would loop forever.
    pos += length;
    return length > 0;
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    // A UTF-8 sequence yields no more UTF-16 units than it has bytes (4 bytes give 2 units,
    // shorter ones give 1), so this size is enough.
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp;
        if (!DecodeOne(utf8, pos, cp)) return std::nullopt;
        if (cp >= 0x10000) {
            // U+1F600 gives 0xF600, then 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            // Below U+10000 one unit holds the code point; DecodeUtf8 never yields a surrogate
            // value here.
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view utf8) {
    size_t pos = 0;
    char32_t cp;
    while (pos < utf8.size()) {
        if (!DecodeOne(utf8, pos, cp)) return false;
    }
    return true;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t cp = utf16[i];
        // A high surrogate joins the unit after it only when that unit is a low surrogate: 0xD83D
        // 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // A joined pair is at most U+10FFFF, so cp >> 18 is at most 4 and the lead byte stays
            // within F0 to F4.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace talvic::text
