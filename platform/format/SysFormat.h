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

// One element of a typed argument list: a value (or a view of text) and its type code.
// Holds views: it must not outlive the values it was built from (the usual use is a braced
// list in the call itself). Runs of these cross library boundaries (the model's log
// operations, the host's invoke-script callback), and a receiver renders or skips a value by
// its type code alone, so the codes below never change:
//   0 32-bit integer, 1 Boolean, 3 floating point, 4 short string (length byte, then the
//   characters), 5 untyped pointer, 7 object reference, 11 narrow text, 15 wide text,
//   16 64-bit integer.
class TVarRec {
public:
    enum class Kind : uint8_t {
        Integer = 0,
        Boolean = 1,
        Float = 3,
        ShortString = 4,
        Pointer = 5,
        Object = 7,
        Text = 11,
        WideText = 15,
        Int64 = 16,
    };

    TVarRec(int v) : int_(v), kind_(Kind::Integer) {}
    TVarRec(unsigned v) : uint_(v), kind_(Kind::Integer), unsigned_(true) {}
    TVarRec(long v) : int_(v), kind_(Kind::Int64) {}
    TVarRec(unsigned long v) : uint_(v), kind_(Kind::Int64), unsigned_(true) {}
    TVarRec(long long v) : int_(v), kind_(Kind::Int64) {}
    TVarRec(unsigned long long v) : uint_(v), kind_(Kind::Int64), unsigned_(true) {}
    TVarRec(double v) : float_(v), kind_(Kind::Float) {}
    TVarRec(bool v) : int_(v ? 1 : 0), kind_(Kind::Boolean) {}
    TVarRec(const char* s) : text_(s), length_(s ? std::char_traits<char>::length(s) : 0), kind_(Kind::Text) {}
    TVarRec(const std::string& s) : text_(s.data()), length_(s.size()), kind_(Kind::Text) {}
    TVarRec(std::string_view s) : text_(s.data()), length_(s.size()), kind_(Kind::Text) {}
    TVarRec(const char16_t* s)
        : wide_(s), length_(s ? std::char_traits<char16_t>::length(s) : 0), kind_(Kind::WideText) {}
    TVarRec(const std::u16string& s) : wide_(s.data()), length_(s.size()), kind_(Kind::WideText) {}
    TVarRec(std::u16string_view s) : wide_(s.data()), length_(s.size()), kind_(Kind::WideText) {}
    // Any other pointer is an untyped pointer, never a Boolean.
    TVarRec(const void* p) : pointer_(p), kind_(Kind::Pointer) {}

    // An object reference (code 7).
    static TVarRec Object(const void* object) {
        TVarRec r(object);
        r.kind_ = Kind::Object;
        return r;
    }
    // A short string: `counted` points at the length byte, the characters follow.
    static TVarRec ShortString(const unsigned char* counted) {
        TVarRec r(static_cast<const void*>(counted));
        r.kind_ = Kind::ShortString;
        return r;
    }

    Kind kind() const { return kind_; }
    uint8_t TypeCode() const { return static_cast<uint8_t>(kind_); }
    bool IsInteger() const { return kind_ == Kind::Integer || kind_ == Kind::Int64; }
    bool IsUnsigned() const { return unsigned_; }  // of an integer
    bool IsText() const { return kind_ == Kind::Text || kind_ == Kind::ShortString; }
    int64_t SignedValue() const { return int_; }      // signed integers, Boolean (0 or 1)
    uint64_t UnsignedValue() const { return uint_; }  // unsigned integers
    double FloatValue() const { return float_; }
    const void* PointerValue() const { return pointer_; }  // pointer, object, short string
    // Narrow text or a short string's characters.
    std::string_view TextValue() const;
    std::u16string_view WideValue() const {
        return kind_ == Kind::WideText && wide_ ? std::u16string_view(wide_, length_) : std::u16string_view();
    }

private:
    union {
        int64_t int_;
        uint64_t uint_;
        double float_;
        const void* pointer_;
        const char* text_;
        const char16_t* wide_;
    };
    size_t length_ = 0;  // characters of a narrow or wide text
    Kind kind_;
    bool unsigned_ = false;
};

inline std::string_view TVarRec::TextValue() const {
    if (kind_ == Kind::Text) return text_ ? std::string_view(text_, length_) : std::string_view();
    if (kind_ == Kind::ShortString && pointer_) {
        const auto* counted = static_cast<const unsigned char*>(pointer_);
        return std::string_view(reinterpret_cast<const char*>(counted + 1), counted[0]);
    }
    return std::string_view();
}

// Formats `format` with `args`; raises EConvertError on a mismatch.
std::string SysFormat(std::string_view format, std::span<const TVarRec> args);
std::string SysFormat(std::string_view format, std::initializer_list<TVarRec> args);

// Appends the formatted text to `out` (the same rules; on error `out` may hold a partial text).
void SysFormatAppend(std::string& out, std::string_view format, std::span<const TVarRec> args);
