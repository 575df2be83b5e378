#pragma once
// Format texts of the system: "%s", "%d", "%u", "%x" (upper-case digits), "%f", "%e", "%g",
// "%n", "%%", each with an optional "<index>:", "-" (left-justify), width and ".precision"
// ("*" takes either from the arguments). Precision on %d/%u/%x is the minimum digit count.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The formatting error: a directive that does not match its argument, a missing argument
// or an unknown directive.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One element of a typed argument list. Holds views: it must not outlive the values
// it was built from (the usual use is a braced list in the call itself).
class TVarRec {
public:
    enum class Kind : uint8_t { Int32, UInt32, Int64, UInt64, Float, Boolean, Text, WideText };

    TVarRec(int v) : kind_(Kind::Int32), int_(v) {}
    TVarRec(unsigned v) : kind_(Kind::UInt32), uint_(v) {}
    TVarRec(long v) : kind_(Kind::Int64), int_(v) {}
    TVarRec(unsigned long v) : kind_(Kind::UInt64), uint_(v) {}
    TVarRec(long long v) : kind_(Kind::Int64), int_(v) {}
    TVarRec(unsigned long long v) : kind_(Kind::UInt64), uint_(v) {}
    TVarRec(double v) : kind_(Kind::Float), float_(v) {}
    TVarRec(bool v) : kind_(Kind::Boolean), int_(v ? 1 : 0) {}
    TVarRec(const char* s) : kind_(Kind::Text), text_(s ? std::string_view(s) : std::string_view()) {}
    TVarRec(const std::string& s) : kind_(Kind::Text), text_(s) {}
    TVarRec(std::string_view s) : kind_(Kind::Text), text_(s) {}
    TVarRec(const char16_t* s)
        : kind_(Kind::WideText), wide_(s ? std::u16string_view(s) : std::u16string_view()) {}
    TVarRec(const std::u16string& s) : kind_(Kind::WideText), wide_(s) {}
    TVarRec(std::u16string_view s) : kind_(Kind::WideText), wide_(s) {}

    Kind kind() const { return kind_; }
    bool IsInteger() const {
        return kind_ == Kind::Int32 || kind_ == Kind::UInt32 || kind_ == Kind::Int64 ||
               kind_ == Kind::UInt64;
    }
    int64_t SignedValue() const { return int_; }      // Int32, Int64, Boolean
    uint64_t UnsignedValue() const { return uint_; }  // UInt32, UInt64
    double FloatValue() const { return float_; }
    std::string_view TextValue() const { return text_; }
    std::u16string_view WideValue() const { return wide_; }

private:
    Kind kind_;
    int64_t int_ = 0;
    uint64_t uint_ = 0;
    double float_ = 0;
    std::string_view text_;
    std::u16string_view wide_;
};

// Formats `format` with `args`; raises EConvertError on a mismatch.
std::string SysFormat(std::string_view format, std::span<const TVarRec> args);
std::string SysFormat(std::string_view format, std::initializer_list<TVarRec> args);

// Appends the formatted text to `out` (the same rules; on error `out` may hold a partial text).
void SysFormatAppend(std::string& out, std::string_view format, std::span<const TVarRec> args);
