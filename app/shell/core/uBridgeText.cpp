/*
 * Turns the texts that cross the web-page bridge into values and back. A page's call goes through
 * SplitCommaText, then ParseTriggerText, which reads each item into a typed value with
 * ReadArgument; reported addresses go through PageTextOfAddress. Outgoing calls become script
 * lines: InvokeScript arguments turn into text with InvokeArgumentText, each value becomes a
 * literal with ScriptStringLiteral, and Guarded wraps the line so it yields true or false. No
 * state is kept between calls.
 */
#include "app/shell/core/uBridgeText.h"

#include <charconv>
#include <cstdio>

#include "platform/text/TextCodec.h"

namespace {

// Zero is not blank here, so a NUL byte stays inside an item, while Trim below drops it.
bool IsBlank(unsigned char c) { return c >= 1 && c <= ' '; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// Optional leading blanks and "+"; the rest must be the whole number.
std::string_view NumberPart(std::string_view s) {
    s = Trim(s);
    // from_chars takes no leading "+", so it is removed here and " +12 " reads as 12.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    return s;
}

int32_t ReadInteger(std::string_view value) {
    const std::string_view s = NumberPart(value);
    int32_t out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // Empty text, a value outside int32 (result_out_of_range) or anything after the digits, as in
    // "12abc", raises EConvertError quoting the untrimmed value.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw EConvertError(Quoted(value) + " is not a valid integer value");
    return out;
}

double ReadFloat(std::string_view value) {
    const std::string_view s = NumberPart(value);
    double out = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size())
        throw EConvertError(Quoted(value) + " is not a valid floating point value");
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A number other than 0 is true; "true" and "false" in any case.
bool ReadBoolean(std::string_view value) {
    const std::string_view s = NumberPart(value);
    double number = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), number);
    // A number is tried first, so "0.0" gives false and "-2" true; the words are tried only after
    // that.
    if (!s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size()) return number != 0;
    if (EqualsNoCase(Trim(value), "true")) return true;
    if (EqualsNoCase(Trim(value), "false")) return false;
    throw EConvertError(Quoted(value) + " is not a valid boolean value");
}

TVariantValue ReadArgument(const std::string& item) {
    const size_t eq = item.find('=');
    // An item without "=" has no type part.
    const std::string_view type = eq == std::string::npos ? std::string_view() : std::string_view(item).substr(0, eq);
    const std::string value = eq == std::string::npos ? item : item.substr(eq + 1);
    // Without "=", the empty type matches no letter and the item raises EBridgeArgumentError.
    if (EqualsNoCase(type, "n")) {
        // Any "." makes a float: "n=3.5" gives 3.5 and "n=3" the integer 3.
        if (value.find('.') != std::string::npos) return TVariantValue(ReadFloat(value));
        return TVariantValue(ReadInteger(value));
    }
    if (EqualsNoCase(type, "s")) return TVariantValue(value);
    if (EqualsNoCase(type, "b")) return TVariantValue(ReadBoolean(value));
    throw EBridgeArgumentError();
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the engine writes upper-case digits only
}

bool EngineEscapes(unsigned char b, bool inFragment) {
    // These are the bytes the engine writes as "%XX" anywhere in the address; blanks and double
    // quotes are escaped only after "#".
    if (b < 0x20 || b >= 0x7F || b == '<' || b == '>' || b == '`') return true;
    return inFragment && (b == ' ' || b == '"');
}

std::u16string Wide(std::string_view narrow) {
    // When the text is not UTF-8, each byte becomes one UTF-16 code unit.
    if (auto wide = talvic::text::Utf8ToUtf16(narrow)) return *wide;
    // Text that is not UTF-8 still reaches the page, byte by byte.
    return std::u16string(narrow.begin(), narrow.end());
}

std::u16string Guarded(const std::u16string& body) {
    // The body runs inside a function, so a thrown script error returns false instead of reaching
    // the page.
    return u"(function(){try{" + body + u";return true}catch(e){return false}})()";
}

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    while (p < n && IsBlank(at(p))) ++p;
    while (p < n) {
        std::string item;
        // Quoted item: a doubled quote adds one quote and a single quote ends the item. Text after
        // the closing quote starts the next item, so "a"b gives a and b.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item.push_back(text[p++]);
            }
        } else {
            const size_t start = p;
            while (p < n && !IsBlank(at(p)) && text[p] != ',') ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && IsBlank(at(p))) ++p;
        if (p < n && text[p] == ',') {
            // Only a comma that is the very last character adds an empty item: "a," gives "a" and
            // "", but "a, " gives only "a". In "a,,b" the loop itself produces the empty middle
            // item.
            if (p + 1 == n) items.emplace_back();
            do {
                ++p;
            } while (p < n && IsBlank(at(p)));
        }
    }
    return items;
}

std::optional<TBridgeCall> ParseTriggerText(std::string_view text) {
    std::vector<std::string> items = SplitCommaText(text);
    if (items.empty()) return std::nullopt;
    TBridgeCall call;
    call.Name = items[0];
    // Both "f" and "f," become f with one empty text argument.
    if (items.size() == 1 || Trim(items[1]).empty()) {
        // A call without arguments arrives as one empty text, as from a movie.
        call.Args.emplace_back(std::string());
        return call;
    }
    // Each later item must carry a type, as in "n=1"; the first failure throws and no call is
    // returned.
    for (size_t i = 1; i < items.size(); ++i) call.Args.push_back(ReadArgument(items[i]));
    return call;
}

std::string PageTextOfAddress(std::string_view reported) {
    std::string out;
    out.reserve(reported.size());
    bool inFragment = false;
    for (size_t i = 0; i < reported.size(); ++i) {
        const char c = reported[i];
        if (c == '#') inFragment = true;
        if (c == '%' && i + 2 < reported.size()) {
            const int hi = HexDigit(reported[i + 1]), lo = HexDigit(reported[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const auto byte = static_cast<unsigned char>(hi * 16 + lo);
                // Only escapes the engine would have made are undone. After "#", "%20" becomes a
                // blank; before it, it stays "%20". "%41" is kept, since the engine never escapes
                // "A".
                if (EngineEscapes(byte, inFragment)) {
                    out.push_back(static_cast<char>(byte));
                    i += 2;
                    continue;
                }
            }
        }
        out.push_back(c);
    }
    return out;
}

std::u16string ScriptStringLiteral(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size() + 2);
    out.push_back(u'"');
    for (char16_t c : text) {
        switch (c) {
            case u'\\': out += u"\\\\"; break;
            case u'"': out += u"\\\""; break;
            case u'\r': out += u"\\r"; break;
            case u'\n': out += u"\\n"; break;
            default:
                if (c < 32 || c == 0x2028 || c == 0x2029) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    // snprintf writes six characters plus a NUL into the eight-byte buffer; only
                    // the six are kept.
                    out.append(buf, buf + 6);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back(u'"');
    return out;
}

std::string InvokeArgumentText(const TVarRec& arg) {
    switch (arg.kind()) {
        case TVarRec::Kind::Integer:
        case TVarRec::Kind::Int64:
            return arg.IsUnsigned() ? std::to_string(arg.UnsignedValue()) : std::to_string(arg.SignedValue());
        case TVarRec::Kind::Float: return SysFormat("%g", {arg.FloatValue()});
        // Booleans reach the page as the words "True" and "False", not as 1 and 0.
        case TVarRec::Kind::Boolean: return arg.SignedValue() ? "True" : "False";
        case TVarRec::Kind::Text:
        case TVarRec::Kind::ShortString: return std::string(arg.TextValue());
        case TVarRec::Kind::WideText: return talvic::text::Utf16ToUtf8(arg.WideValue());
        case TVarRec::Kind::Pointer:
            return std::to_string(reinterpret_cast<uintptr_t>(arg.PointerValue()));
        // No class name crosses a library boundary here, so an object reference gives no text.
        case TVarRec::Kind::Object: return std::string();
    }
    return std::string();
}

std::u16string CallScriptLine(std::u16string_view name, std::u16string_view value) {
    return Guarded(std::u16string(name) + u"(" + ScriptStringLiteral(value) + u")");
}

std::u16string InvokeScriptLine(std::string_view name, std::span<const TVarRec> args) {
    std::u16string line = Wide(name) + u"(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += u",";
        // Every argument, numbers included, reaches the page as a string literal, so 5 arrives as
        // "5".
        line += ScriptStringLiteral(Wide(InvokeArgumentText(args[i])));
    }
    return Guarded(line + u")");
}

bool IsFieldCall(std::u16string_view name) { return !name.empty() && name.front() == u'#'; }

std::u16string FieldCallLine(std::u16string_view name, std::u16string_view value) {
    // For "#save", ex.setvalue receives "save"; a name without "#" is passed whole.
    const std::u16string_view function = IsFieldCall(name) ? name.substr(1) : name;
    // The value travels through the field rather than as an argument; if the element is missing,
    // the line returns false before ex.setvalue runs.
    return Guarded(u"var f=document.getElementById(\"_qzr_0\");if(!f)return false;f.value=" +
                   ScriptStringLiteral(value) + u";ex.setvalue(" + ScriptStringLiteral(function) + u")");
}
