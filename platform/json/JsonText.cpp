#include "platform/json/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Limits container nesting, so deep input fails with an error rather than deepening the recursion
// of ParseValue.
constexpr int kMaxDepth = 512;

void AppendUnicodeEscape(std::string& out, unsigned code) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

// The surrogate whose three-byte form starts the text (ED A0..BF 80..BF), or 0. The parser
// keeps a lone "\uD800" that way; it is no UTF-8, so it goes out as its escape again.
unsigned EncodedSurrogate(std::string_view text) {
    if (text.size() < 3) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]), b1 = static_cast<unsigned char>(text[1]),
               b2 = static_cast<unsigned char>(text[2]);
    if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
    // Example: ED A0 80 yields 0xD000 | 0x800 | 0 = 0xD800, and ED BF BF yields 0xDFFF. Second
    // bytes A0..BF cover exactly the surrogate range, so other ED sequences return 0.
    return 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
}

void AppendFloat(std::string& out, double value) {
    // NaN and infinities have no JSON form and are written as null.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same double, which
    // fits well within 64 bytes.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
    // A whole value ("100", "-0") would read back as an integer.
    if (std::find_if(buffer, result.ptr, [](char c) { return c == '.' || c == 'e'; }) == result.ptr) out += ".0";
}

void Write(std::string& out, const TJsonValue& value) {
    switch (value.type()) {
        case TJsonValue::value_t::null:
        // Discarded values, and binary values further down, have no JSON text and are written as
        // null.
        case TJsonValue::value_t::discarded:
            out += "null";
            break;
        case TJsonValue::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            break;
        case TJsonValue::value_t::number_integer:
            // Signed and unsigned integers are printed separately so values above INT64_MAX keep
            // their digits.
            out += std::to_string(value.get<std::int64_t>());
            break;
        case TJsonValue::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            break;
        case TJsonValue::value_t::number_float:
            AppendFloat(out, value.get<double>());
            break;
        case TJsonValue::value_t::string:
            out += '"';
            AppendJsonEscaped(out, value.get_ref<const std::string&>());
            out += '"';
            break;
        case TJsonValue::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& item : value) {
                if (!first) out += ',';
                first = false;
                Write(out, item);
            }
            out += ']';
            break;
        }
        case TJsonValue::value_t::object: {
            out += '{';
            bool first = true;
            // Members are written in the order items() yields them, with each key escaped like a
            // string value.
            for (const auto& [key, item] : value.items()) {
                if (!first) out += ',';
                first = false;
                out += '"';
                AppendJsonEscaped(out, key);
                out += "\":";
                Write(out, item);
            }
            out += '}';
            break;
        }
        case TJsonValue::value_t::binary:
            out += "null";
            break;
    }
}

class Parser {
public:
    // Holds a view, not a copy, so the text must outlive the parser. JsonParse meets this by using
    // the parser within one call.
    explicit Parser(std::string_view text) : text_(text) {}

    TJsonValue ParseDocument() {
        SkipBlanks();
        TJsonValue value = ParseValue(0);
        SkipBlanks();
        // Anything other than blanks after the first value, such as a second value, is an error.
        if (pos_ != text_.size()) Fail("unexpected text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const char* what) const {
        // The message carries the cursor's offset at the point the failure is detected.
        throw EJsonParseError(std::string("JSON parse error at offset ") + std::to_string(pos_) + ": " + what);
    }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            // Only the four JSON whitespace characters are skipped.
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') ++pos_;
            else break;
        }
    }

    bool Consume(std::string_view word) {
        // substr clamps at the end of the text, so a truncated word such as "tru" simply does not
        // match.
        if (text_.substr(pos_, word.size()) == word) {
            pos_ += word.size();
            return true;
        }
        return false;
    }

    // Each object or array one level deeper than `depth`; kMaxDepth levels load.
    void EnterLevel(int depth) const {
        // The outermost container is at depth 0 and children get depth + 1, so 512 nested arrays
        // load and a 513th level fails.
        if (depth >= kMaxDepth) Fail("nesting too deep");
    }

    TJsonValue ParseValue(int depth) {
        if (pos_ >= text_.size()) Fail("unexpected end of text");
        char c = text_[pos_];
        switch (c) {
            case '{': return ParseObject(depth);
            case '[': return ParseArray(depth);
            case '"': return TJsonValue(ParseString());
            case 't': if (Consume("true")) return TJsonValue(true); break;
            case 'f': if (Consume("false")) return TJsonValue(false); break;
            case 'n': if (Consume("null")) return TJsonValue(nullptr); break;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber();
        }
        // Reached for any other first character, and for 't', 'f' or 'n' not followed by the full
        // word.
        Fail("unexpected character");
    }

    TJsonValue ParseObject(int depth) {
        EnterLevel(depth);
        ++pos_;  // '{'
        TJsonValue object = TJsonValue::object();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return object;
        }
        for (;;) {
            SkipBlanks();
            // A trailing comma fails here, since a key must follow ','.
            if (pos_ >= text_.size() || text_[pos_] != '"') Fail("expected a key");
            std::string key = ParseString();
            SkipBlanks();
            if (pos_ >= text_.size() || text_[pos_] != ':') Fail("expected ':'");
            ++pos_;
            SkipBlanks();
            // Assignment by key means a repeated key keeps its last value.
            object[key] = ParseValue(depth + 1);
            SkipBlanks();
            if (pos_ >= text_.size()) Fail("unexpected end of text");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == '}') {
                ++pos_;
                return object;
            }
            Fail("expected ',' or '}'");
        }
    }

    TJsonValue ParseArray(int depth) {
        EnterLevel(depth);
        ++pos_;  // '['
        TJsonValue array = TJsonValue::array();
        SkipBlanks();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return array;
        }
        for (;;) {
            SkipBlanks();
            // ParseValue fails on ']', so "[1,]" is rejected.
            array.push_back(ParseValue(depth + 1));
            SkipBlanks();
            if (pos_ >= text_.size()) Fail("unexpected end of text");
            if (text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (text_[pos_] == ']') {
                ++pos_;
                return array;
            }
            Fail("expected ',' or ']'");
        }
    }

    unsigned ParseHex4() {
        // pos_ never exceeds the text size, so the subtraction cannot wrap.
        if (text_.size() - pos_ < 4) Fail("short \\u escape");
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text_[pos_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') code |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= unsigned(c - 'A' + 10);
            else Fail("bad hexadecimal digit in \\u escape");
        }
        return code;
    }

    // Encodes a code point up to 0x10FFFF in one to four bytes; for example, 0x20AC becomes E2 82
    // AC. Surrogate values get the three-byte form that EncodedSurrogate recognises.
    static void AppendUtf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::string ParseString() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) Fail("unterminated string");
            char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                // Every byte other than a backslash or the closing quote is copied unchanged,
                // control and non-ASCII bytes included.
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) Fail("unterminated escape");
            char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case '\'': out += '\''; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = ParseHex4();
                    if (code >= 0xD800 && code <= 0xDBFF && text_.substr(pos_, 2) == "\\u") {
                        std::size_t save = pos_;
                        pos_ += 2;
                        unsigned low = ParseHex4();
                        if (low >= 0xDC00 && low <= 0xDFFF) {
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        } else {
                            pos_ = save;  // a lone high half; the next escape stands on its own
                        }
                    }
                    AppendUtf8(out, code);
                    break;
                }
                default: Fail("unknown escape");
            }
        }
    }

    TJsonValue ParseNumber() {
        std::size_t start = pos_;
        bool integral = true;
        if (text_[pos_] == '-') ++pos_;
        auto digits = [&] {
            std::size_t from = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            return pos_ > from;
        };
        const std::size_t intStart = pos_;
        if (!digits()) Fail("bad number");
        const std::size_t intEnd = pos_;
        std::size_t fracEnd = pos_;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            integral = false;
            ++pos_;
            if (!digits()) Fail("bad number");
            fracEnd = pos_;
        }
        std::size_t expStart = pos_;
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            expStart = pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            if (!digits()) Fail("bad number");
        }
        const char* first = text_.data() + start;
        const char* last = text_.data() + pos_;
        // Whole numbers become int64 when they fit. A whole number beyond int64 range fails this
        // from_chars and falls through to double.
        if (integral) {
            std::int64_t value = 0;
            auto result = std::from_chars(first, last, value);
            if (result.ec == std::errc() && result.ptr == last) return TJsonValue(value);
        }
        double value = 0;
        auto result = std::from_chars(first, last, value);
        // On out_of_range, from_chars leaves ptr at the end of the match and value untouched, so
        // the range case is handled next.
        if (result.ptr != last) Fail("bad number");
        if (result.ec == std::errc::result_out_of_range) {
            // A leading digit at power 0 or above means overflow, so "1e400" fails. A negative
            // power means underflow, so "1e-400" becomes 0.0 and "-1e-400" becomes -0.0.
            if (LeadingDigitPower(intStart, intEnd, fracEnd, expStart) >= 0) Fail("number out of range");
            value = text_[start] == '-' ? -0.0 : 0.0;  // below the smallest double: its nearest value
        }
        return TJsonValue(value);
    }

    // The power of ten of a number's first non-zero digit (digits from intStart to fracEnd with
    // the point after intEnd, exponent text from expStart), saturated far beyond any double.
    std::int64_t LeadingDigitPower(std::size_t intStart, std::size_t intEnd, std::size_t fracEnd,
                                   std::size_t expStart) const {
        // Exponent digits saturate at this value so very long exponent text cannot overflow int64.
        constexpr std::int64_t kFar = 1000000;
        std::int64_t power = 0;
        for (std::size_t i = intStart; i < fracEnd; ++i) {
            if (i == intEnd) continue;  // the point
            if (text_[i] != '0') {
                // Example: "123.4" gives 3 - 1 = 2 for the 1, and "0.001" gives -3 for the 1 three
                // places after the point. An all-zero mantissa leaves power at 0.
                power = i < intEnd ? std::int64_t(intEnd - i) - 1 : -std::int64_t(i - intEnd);
                break;
            }
        }
        std::int64_t exponent = 0;
        // expStart equals pos_ when there is no exponent, so the loop reads nothing and the
        // exponent stays 0.
        std::size_t i = expStart;
        const bool negative = i < pos_ && text_[i] == '-';
        if (i < pos_ && (text_[i] == '-' || text_[i] == '+')) ++i;
        for (; i < pos_; ++i) exponent = std::min(kFar, exponent * 10 + (text_[i] - '0'));
        return power + (negative ? -exponent : exponent);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        auto byte = static_cast<unsigned char>(ch);
        if (const unsigned surrogate = EncodedSurrogate(text.substr(i))) {
            AppendUnicodeEscape(out, surrogate);
            i += 2;
            continue;
        }
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '<':
            case '>': AppendUnicodeEscape(out, byte); break;
            default:
                if (byte < 32) AppendUnicodeEscape(out, byte);
                else out += ch;
        }
    }
}

// Produces compact text with no spaces or newlines.
std::string JsonToText(const TJsonValue& value) {
    std::string out;
    Write(out, value);
    return out;
}

TJsonValue JsonParse(std::string_view text) {
    // Throws EJsonParseError on malformed text, on nesting beyond kMaxDepth and on a number
    // outside double range.
    return Parser(text).ParseDocument();
}
