#pragma once
// A typed value with value semantics, owning its text. Its type codes are those of the
// contract's TVariant (shared/model/uGxPluginContract.h), which is how a value crosses a
// library boundary: View() lends it, and a value made from a TVariant copies it.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shared/model/uGxPluginContract.h"

// A value that cannot be converted to the asked type (text that is not a number, Null ...).
class EVariantError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TVariantValue {
public:
    TVariantValue() = default;  // empty
    TVariantValue(bool v) : type_(varBoolean), int_(v ? 1 : 0) {}
    TVariantValue(signed char v) : type_(varShortInt), int_(v) {}
    TVariantValue(unsigned char v) : type_(varByte), int_(v) {}
    TVariantValue(short v) : type_(varSmallint), int_(v) {}
    TVariantValue(unsigned short v) : type_(varWord), int_(v) {}
    TVariantValue(int v) : type_(varInteger), int_(v) {}
    TVariantValue(unsigned v) : type_(varLongWord), int_(v) {}
    TVariantValue(long v) : type_(varInt64), int_(v) {}
    TVariantValue(long long v) : type_(varInt64), int_(v) {}
    TVariantValue(unsigned long v) : type_(varUInt64), int_(static_cast<int64_t>(v)) {}
    TVariantValue(unsigned long long v) : type_(varUInt64), int_(static_cast<int64_t>(v)) {}
    TVariantValue(float v) : type_(varSingle), float_(v) {}
    TVariantValue(double v) : type_(varDouble), float_(v) {}
    TVariantValue(const char* s) : type_(varString), text_(s ? s : "") {}
    TVariantValue(std::string s) : type_(varString), text_(std::move(s)) {}
    TVariantValue(std::string_view s) : type_(varString), text_(s) {}
    TVariantValue(const char16_t* s) : type_(varOleStr), wide_(s ? s : u"") {}
    TVariantValue(std::u16string s) : type_(varOleStr), wide_(std::move(s)) {}

    // A copy of a value that crossed (every type code above); EVariantError for another code.
    explicit TVariantValue(const TVariant& Crossed);

    static TVariantValue Null();
    static TVariantValue Currency(double v);  // kept to four decimals
    static TVariantValue Date(double days);   // days since 1899-12-30, fraction = time of day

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

    // The value as it crosses: its texts point into this value, so the view is valid while
    // this value lives unchanged. Wide and narrow texts are zero-terminated.
    TVariant View() const;

    // Same type and value; numbers of different integer types compare by value,
    // narrow and wide text by their characters.
    friend bool operator==(const TVariantValue& a, const TVariantValue& b);

private:
    TVarType type_ = varEmpty;
    int64_t int_ = 0;
    double float_ = 0;
    std::string text_;
    std::u16string wide_;
};

using TVariantArray = std::vector<TVariantValue>;

// The run of views that hands Values across (valid while Values live unchanged).
std::vector<TVariant> VariantViews(std::span<const TVariantValue> Values);
// Copies of a run that crossed: Args[0] to Args[ArgsHigh] (none for -1 or a null run).
TVariantArray VariantCopies(const TVariant* Args, int32_t ArgsHigh);
