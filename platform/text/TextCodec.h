#pragma once
// Conversions between narrow text (UTF-8, the system code page here) and wide text (UTF-16).
#include <optional>
#include <string>
#include <string_view>

namespace talvic::text {

// Strict UTF-8 decode (1 to 4 byte sequences; overlong forms, surrogates, cut-off
// sequences are malformed); nullopt when malformed.
std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view utf8);

}  // namespace talvic::text
