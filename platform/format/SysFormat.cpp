/*
 * Formats text from a format string and a list of typed arguments, using % directives of the shape
 * %[index:][-][width][.prec]type. Index, width and precision may each be * to take an integer
 * argument, and the type is d, u, x, f, e, g, n or s in either case. SysFormatAppend scans the
 * format once, copying literal text and expanding each directive through the helpers for integers,
 * floats and padding. Arguments are used in order unless an index moves the position. A missing or
 * wrong-kind argument throws EConvertError.
 */
#include "platform/format/SysFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/text/TextCodec.h"
#include "platform/text/Utf8.h"

namespace {

// Widths and precisions beyond this are clamped, so a hostile format cannot ask for gigabytes.
constexpr int kMaxWidth = 4096;

[[noreturn]] void Invalid(std::string_view format) {
    throw EConvertError("Format text \"" + std::string(format) + "\" does not match its arguments");
}

[[noreturn]] void Missing(std::string_view format) {
    throw EConvertError("Format text \"" + std::string(format) + "\" lacks an argument");
}

// Hex digits come out in upper case, and minDigits pads with zeros on the left: 255 in base 16
// with minDigits 4 gives "00FF". A negative minDigits adds nothing.
void AppendUnsignedDigits(std::string& out, uint64_t v, int base, int minDigits) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, base);
    const int len = static_cast<int>(res.ptr - buf);
    if (base == 16) std::transform(buf, res.ptr, buf, [](char c) { return c >= 'a' ? char(c - 32) : c; });
    if (minDigits > len) out.append(static_cast<size_t>(minDigits - len), '0');
    out.append(buf, res.ptr);
}

// Fixed or scientific text of a finite or non-finite double.
std::string FloatText(double v, char type, int prec) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
    char buf[512];
    std::string out;
    switch (type) {
        case 'F':
        case 'N': {
            // Fixed notation keeps 0 to 18 decimals.
            prec = std::clamp(prec, 0, 18);
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, prec);
            out.assign(buf, r.ptr);
            if (type == 'N') {
                // Thousands separators in the integer part.
                size_t start = out[0] == '-' ? 1 : 0;
                size_t dot = out.find('.');
                if (dot == std::string::npos) dot = out.size();
                // Commas go every three digits leftward from the dot, never before the first
                // digit, so -1234567.5 at two decimals becomes "-1,234,567.50".
                for (long i = static_cast<long>(dot) - 3; i > static_cast<long>(start); i -= 3)
                    out.insert(static_cast<size_t>(i), 1, ',');
            }
            return out;
        }
        case 'E': {
            prec = std::clamp(prec, 1, 18);
            // Precision counts significant digits, so one fewer is passed to to_chars. For
            // example, 1234.5 at precision 3 gives "1.23e+03", which becomes "1.23E+003" below.
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
            std::string s(buf, r.ptr);
            // Mantissa, "E", sign, at least three exponent digits.
            size_t e = s.find('e');
            std::string mant = s.substr(0, e);
            char sign = s[e + 1];
            std::string digits = s.substr(e + 2);
            while (digits.size() < 3) digits.insert(digits.begin(), '0');
            return mant + "E" + sign + digits;
        }
        default: {  // 'G': shortest of fixed and scientific with `prec` significant digits
            prec = std::clamp(prec, 1, 18);
            if (v == 0) return "0";
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, prec - 1);
            std::string s(buf, r.ptr);
            size_t e = s.find('e');
            int exponent = 0;
            // A leading '+' is skipped because from_chars does not accept one: "e+05" gives 5 and
            // "e-07" gives -7.
            std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
            std::string mant = s.substr(0, e);
            auto trim = [](std::string t) {
                if (t.find('.') != std::string::npos) {
                    while (!t.empty() && t.back() == '0') t.pop_back();
                    if (!t.empty() && t.back() == '.') t.pop_back();
                }
                return t;
            };
            // Fixed notation is used when the exponent is below the precision and the value is not
            // tiny. For example, 1234.5 at precision 15 has exponent 3, prints 11 decimals and
            // trims to "1234.5", while 0.000001 goes to scientific as "1E-006".
            if (exponent < prec && std::fabs(v) >= 0.00001) {
                int decimals = std::max(0, prec - 1 - exponent);
                auto f = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
                return trim(std::string(buf, f.ptr));
            }
            std::string digits = std::to_string(std::abs(exponent));
            while (digits.size() < 3) digits.insert(digits.begin(), '0');
            return trim(mant) + "E" + (exponent < 0 ? '-' : '+') + digits;
        }
    }
}

void Pad(std::string& out, std::string_view text, int width, bool left) {
    const int len = static_cast<int>(text.size());
    // Width counts bytes of text. Padding goes before the text by default and after it when left
    // is set.
    if (!left && width > len) out.append(static_cast<size_t>(width - len), ' ');
    out.append(text);
    if (left && width > len) out.append(static_cast<size_t>(width - len), ' ');
}

}  // namespace

void SysFormatAppend(std::string& out, std::string_view format, std::span<const TVarRec> args) {
    // An index directive can reset next, so arguments may be reused or skipped.
    size_t next = 0;  // index of the next argument
    size_t i = 0;
    const size_t n = format.size();
    auto takeArg = [&](size_t directiveStart) -> const TVarRec& {
        // The error message quotes the format from this directive onward.
        if (next >= args.size()) Missing(format.substr(directiveStart));
        return args[next++];
    };
    while (i < n) {
        const size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        out.append(format.substr(i, pct - i));
        i = pct + 1;
        // "%%" is a literal percent sign and takes no argument.
        if (i < n && format[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        const size_t start = pct;
        // Reads digits or "*"; -1 when neither is present.
        auto readNumber = [&]() -> long {
            if (i < n && format[i] == '*') {
                ++i;
                const TVarRec& a = takeArg(start);
                if (!a.IsInteger() || a.IsUnsigned()) Invalid(format);
                // A * value must come from a signed integer argument. Negative values become 0 and
                // large ones become 4096.
                return std::clamp<long>(a.SignedValue(), 0, kMaxWidth);
            }
            if (i >= n || format[i] < '0' || format[i] > '9') return -1;
            long v = 0;
            while (i < n && format[i] >= '0' && format[i] <= '9') {
                // Clamping at each step keeps a long run of digits from overflowing v.
                v = std::min<long>(v * 10 + (format[i] - '0'), kMaxWidth);
                ++i;
            }
            return v;
        };
        long number = readNumber();
        // A number followed by ':' is an argument index, not a width, so the width is read afresh.
        if (i < n && format[i] == ':') {
            if (number < 0) Invalid(format);
            next = static_cast<size_t>(number);
            ++i;
            number = -1;
        }
        bool left = false;
        // The '-' flag may come first or follow an index, but not follow a width: in "%5-d" the
        // '-' is taken as the type and refused.
        if (number < 0 && i < n && format[i] == '-') {
            left = true;
            ++i;
        }
        const long width = number >= 0 ? number : readNumber();
        long prec = -1;
        if (i < n && format[i] == '.') {
            ++i;
            prec = readNumber();
            // A '.' with no digits after it means precision 0.
            if (prec < 0) prec = 0;
        }
        if (i >= n) Invalid(format);
        char type = format[i++];
        // Lower-case types are shifted to upper case, so "%d" and "%D" are the same.
        if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 32);
        const TVarRec& arg = takeArg(start);
        std::string text;
        switch (type) {
            case 'D':
            case 'U':
            case 'X': {
                if (!arg.IsInteger() && arg.kind() != TVarRec::Kind::Boolean) Invalid(format);
                uint64_t magnitude;
                bool negative = false;
                const bool isSigned = !arg.IsUnsigned();
                if (isSigned) {
                    const int64_t v = arg.SignedValue();
                    if (type == 'D') {
                        negative = v < 0;
                        // Negation is done in unsigned arithmetic, so the most negative 64-bit
                        // value does not overflow.
                        magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                    } else if (arg.kind() == TVarRec::Kind::Integer) {
                        // %u and %x of a 32-bit Integer show its two's-complement bits, so -1
                        // gives 4294967295 or FFFFFFFF.
                        magnitude = static_cast<uint32_t>(static_cast<int32_t>(v));  // as unsigned 32-bit
                    } else {
                        magnitude = static_cast<uint64_t>(v);
                    }
                } else {
                    magnitude = arg.UnsignedValue();
                }
                if (negative) text.push_back('-');
                // Precision is a minimum digit count that leaves out the sign: %.4d of -7 gives
                // "-0007".
                AppendUnsignedDigits(text, magnitude, type == 'X' ? 16 : 10, static_cast<int>(prec));
                break;
            }
            case 'F':
            case 'E':
            case 'G':
            case 'N': {
                if (arg.kind() != TVarRec::Kind::Float) Invalid(format);
                // The default is two decimals for F and N, and fifteen significant digits for E
                // and G.
                const int defaultPrec = (type == 'F' || type == 'N') ? 2 : 15;
                text = FloatText(arg.FloatValue(), type, prec < 0 ? defaultPrec : static_cast<int>(prec));
                break;
            }
            case 'S': {
                std::string wide;
                std::string_view s;
                if (arg.IsText()) {
                    s = arg.TextValue();
                } else if (arg.kind() == TVarRec::Kind::WideText) {
                    wide = talvic::text::Utf16ToUtf8(arg.WideValue());
                    s = wide;
                } else if (arg.kind() == TVarRec::Kind::Boolean) {
                    s = arg.SignedValue() ? "True" : "False";
                } else {
                    Invalid(format);
                }
                // A precision limits the string to the length Utf8CutLength gives for that count.
                if (prec >= 0) s = s.substr(0, talvic::text::Utf8CutLength(s, static_cast<size_t>(prec)));
                Pad(out, s, static_cast<int>(width), left);
                // continue skips the shared Pad below, since this string has already been padded
                // into out.
                continue;
            }
            default:
                Invalid(format);
        }
        Pad(out, text, static_cast<int>(width), left);
    }
}

std::string SysFormat(std::string_view format, std::span<const TVarRec> args) {
    std::string out;
    // Reserves room for the format plus 16 bytes per argument; this only affects how often out
    // reallocates.
    out.reserve(format.size() + 16 * args.size());
    SysFormatAppend(out, format, args);
    return out;
}

std::string SysFormat(std::string_view format, std::initializer_list<TVarRec> args) {
    return SysFormat(format, std::span<const TVarRec>(args.begin(), args.size()));
}
