#pragma once
// A typed value with value semantics. Its type codes are those of the platform variant,
// so a value crossing a library boundary keeps its meaning.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;  // wide text
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;  // narrow text

// A value that cannot be converted to the asked type (text that is not a number, Null ...).
class EVariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVariant {
public:
    TVariant() = default;  // empty
    TVariant(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
    TVariant(signed char v) : type_(varShortInt), int_(v) {}
    TVariant(unsigned char v) : type_(varByte), int_(v) {}
    TVariant(short v) : type_(varSmallint), int_(v) {}
    TVariant(unsigned short v) : type_(varWord), int_(v) {}
    TVariant(int v) : type_(varInteger), int_(v) {}
    TVariant(unsigned v) : type_(varLongWord), int_(v) {}
    TVariant(long v) : type_(varInt64), int_(v) {}
    TVariant(long long v) : type_(varInt64), int_(v) {}
    TVariant(unsigned long v) : type_(varUInt64), int_(static_cast<int64_t>(v)) {}
    TVariant(unsigned long long v) : type_(varUInt64), int_(static_cast<int64_t>(v)) {}
    TVariant(float v) : type_(varSingle), float_(v) {}
    TVariant(double v) : type_(varDouble), float_(v) {}
    TVariant(const char* s) : type_(varString), text_(s ? s : "") {}
    TVariant(std::string s) : type_(varString), text_(std::move(s)) {}
    TVariant(std::string_view s) : type_(varString), text_(s) {}
    TVariant(const char16_t* s) : type_(varOleStr), wide_(s ? s : u"") {}
    TVariant(std::u16string s) : type_(varOleStr), wide_(std::move(s)) {}

    static TVariant Null();
    static TVariant Currency(double v);  // kept to four decimals
    static TVariant Date(double days);   // days since 1899-12-30, fraction = time of day

    TVarType VType() const { return type_; }
    bool IsEmpty() const { return type_ == varEmpty; }
    bool IsNull() const { return type_ == varNull; }
    bool IsText() const { return type_ == varString || type_ == varOleStr; }

    // Conversions; EVariantError when the value cannot be read as the asked type.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBool() const;
    std::string AsString() const;  // narrow UTF-8; empty for an empty value
    std::u16string AsWideString() const;

    // Same type and value; numbers of different integer types compare by value,
    // narrow and wide text by their characters.
    friend bool operator==(const TVariant& a, const TVariant& b);

private:
    TVarType type_ = varEmpty;
    int64_t int_ = 0;
    double float_ = 0;
    std::string text_;
    std::u16string wide_;
};

using TVariantArray = std::vector<TVariant>;
