#pragma once
// The one UTF-8 decoder of the program: strict (no overlong form, no surrogate, nothing above
// U+10FFFF, no cut-off sequence), allocation-free and async-signal-safe, so that a signal
// handler may call it.
#include <cstddef>
#include <string_view>

namespace talvic::text {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4 bytes), its code
// point in `codePoint`; 0 when there is none (empty, malformed or cut off).
constexpr size_t DecodeUtf8(std::string_view text, char32_t& codePoint) noexcept {
    if (text.empty()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned c = byte(i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
        value = (value << 6) | (c & 0x3F);
    }
    codePoint = value;
    return length;
}

// How much of `text` fits in `bytes` bytes without splitting a character.
constexpr size_t Utf8CutLength(std::string_view text, size_t bytes) noexcept {
    if (text.size() <= bytes) return text.size();
    size_t length = bytes;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace talvic::text
