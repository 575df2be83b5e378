#include "app/flash/uGxFlashInvoke.h"

#include "platform/text/TextCodec.h"
#include "shared/foundation/uZuntXml.h"
#include "shared/foundation/zuntLogger.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace {

// Where escaped text goes: element content keeps tab and line feed as they are; an attribute
// value would read them as blanks, so there they are references too.
enum class TEscapeFor { Text, Attribute };

// "&", "<" and ">" as entities (and the double quote in an attribute). A carriage return would
// be read as a line feed and the other control characters cannot stand in XML as they are, so
// they travel as character references, which both sides of the bridge read back. A NUL cannot
// travel at all: it is left out, and `dropped` tells.
std::string Escaped(std::string_view text, TEscapeFor where, bool& dropped) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                out += where == TEscapeFor::Attribute ? "&quot;" : "\"";
                break;
            case '\0': dropped = true; break;
            default:
                if (byte < 0x20 && (where == TEscapeFor::Attribute || (c != '\t' && c != '\n')))
                    out += "&#" + std::to_string(byte) + ";";
                else
                    out += c;
        }
    }
    return out;
}

// Escapes a text of the call to `name`, saying in the log what could not travel.
std::string EscapedFor(std::string_view name, std::string_view text, TEscapeFor where) {
    bool dropped = false;
    std::string out = Escaped(text, where, dropped);
    if (dropped) LogWarning("Flash call [%s]: NUL characters cannot travel and were left out", {name});
    return out;
}

std::string RequestHead(std::string_view name) {
    return "<invoke name=\"" + EscapedFor(name, name, TEscapeFor::Attribute) + "\" returntype=\"xml\"><arguments>";
}

std::string StringElement(std::string_view name, std::string_view text) {
    return "<string>" + EscapedFor(name, text, TEscapeFor::Text) + "</string>";
}

constexpr std::string_view kRequestTail = "</arguments></invoke>";

// The shortest general text of a float, at most 15 significant digits: "2.5", "1E21", "1E-7".
std::string FloatText(double value) {
    std::string text = SysFormat("%g", {value});
    const size_t e = text.find('E');
    if (e == std::string::npos) return text;
    std::string exponent = text.substr(e + 1);
    const bool negative = exponent[0] == '-';
    exponent.erase(0, exponent.find_first_not_of("+-0"));
    return text.substr(0, e + 1) + (negative ? "-" : "") + (exponent.empty() ? "0" : exponent);
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// The whole (trimmed) text as a number of type T; EConvertError naming `what` otherwise.
template <typename T>
T NumberOf(const std::string& text, const char* what) {
    std::string_view s = Trimmed(text);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    T value{};
    const auto result = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || result.ec != std::errc() || result.ptr != s.data() + s.size())
        throw EConvertError("'" + text + "' is not a valid " + what + " value");
    return value;
}

std::string LowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string FlashEscapeText(std::string_view text) {
    bool dropped = false;
    return Escaped(text, TEscapeFor::Text, dropped);
}

std::string FlashEscapeName(std::string_view name) {
    bool dropped = false;
    return Escaped(name, TEscapeFor::Attribute, dropped);
}

std::string FlashTextRequest(std::string_view name, std::string_view text) {
    return RequestHead(name) + StringElement(name, text) + std::string(kRequestTail);
}

std::string FlashTypedRequest(std::string_view name, std::span<const TVarRec> args) {
    std::string request = RequestHead(name);
    for (const TVarRec& v : args) {
        const int64_t whole = v.IsUnsigned() ? static_cast<int64_t>(v.UnsignedValue()) : v.SignedValue();
        switch (v.kind()) {
            case TVarRec::Kind::Integer:
                request += "<number>" + std::to_string(static_cast<int32_t>(whole)) + "</number>";
                break;
            case TVarRec::Kind::Boolean: request += v.SignedValue() != 0 ? "<true/>" : "<false/>"; break;
            case TVarRec::Kind::Float: request += "<number>" + FloatText(v.FloatValue()) + "</number>"; break;
            case TVarRec::Kind::ShortString:
            case TVarRec::Kind::Text: request += StringElement(name, v.TextValue()); break;
            case TVarRec::Kind::WideText: request += StringElement(name, talvic::text::Utf16ToUtf8(v.WideValue())); break;
            case TVarRec::Kind::Int64: request += "<number>" + std::to_string(whole) + "</number>"; break;
            default: break;  // pointers and object references have no element
        }
    }
    return request + std::string(kRequestTail);
}

TFlashCall ParseFlashCall(const std::string& request) {
    TZuntXmlBase xml;
    xml.LoadFromXml(request, false);
    TFlashCall call;
    call.Name = xml.GetValue("invoke@name");
    const std::unique_ptr<TShortDiadicList> list = xml.GetChildList("invoke\\arguments\\");
    if (!list || list->Count == 0) {
        call.Args.emplace_back(std::string());
        return call;
    }
    for (int32_t i = 0; i < list->Count; ++i) {
        const TDiadicItem item = list->GetItem(i);
        const std::string kind = LowerCase(item.Name);
        if (kind == "number") {
            if (item.Value.find('.') != std::string::npos)
                call.Args.emplace_back(NumberOf<double>(item.Value, "floating point"));
            else
                call.Args.emplace_back(NumberOf<int32_t>(item.Value, "integer"));
        } else if (kind == "string") {
            call.Args.emplace_back(item.Value);
        } else if (kind == "false" || kind == "true") {
            call.Args.emplace_back(kind == "true");
        } else {
            throw std::runtime_error("类型不能被解析！");
        }
    }
    return call;
}
