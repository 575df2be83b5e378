/*
 * TVariantValue holds its own copy of a TVariant record. Integer kinds live in int_, float kinds
 * (single, double, currency, date) in float_, and narrow and wide text in text_ and wide_, with
 * type_ saying which is live. The constructor copies a record in, and View builds a record whose
 * strings point into the object. The As readers convert between kinds and throw EVariantError
 * through CastError when a value cannot be read. VariantCopies and VariantViews do the same for
 * whole arrays.
 */
#include "platform/variant/Variant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/text/TextCodec.h"

namespace {

// Boolean counts as an integer here, so AsInt64 gives 0 or 1 for it; operator== keeps it apart.
bool IsIntegerType(TVarType t) {
    switch (t) {
        case varSmallint: case varInteger: case varBoolean: case varShortInt: case varByte:
        case varWord: case varLongWord: case varInt64: case varUInt64:
            return true;
        default:
            return false;
    }
}

bool IsFloatType(TVarType t) {
    return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

// Every byte at or below a space is trimmed; bytes of 0x80 and above survive because of the
// unsigned cast.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Reads the whole (trimmed, optionally "+"-signed) text as a number of type T.
template <typename T>
bool ParseWhole(const std::string& text, T& out) {
    std::string_view s = Trimmed(text);
    // from_chars takes a leading '-' but not '+', so a plus is dropped here; "+ 5" still fails on
    // the space.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // The whole trimmed text must be used: " 12 " gives 12, "12abc" fails, and a value out of T's
    // range fails with result_out_of_range.
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

[[noreturn]] void CastError(std::string_view what) {
    throw EVariantError("Value cannot be read as " + std::string(what));
}

}  // namespace

TVariantValue::TVariantValue(const TVariant& Crossed) : type_(Crossed.VType) {
    switch (type_) {
        case varEmpty: case varNull: break;
        case varSmallint: int_ = Crossed.VSmallint; break;
        case varInteger: int_ = Crossed.VInteger; break;
        case varSingle: float_ = Crossed.VSingle; break;
        case varDouble: float_ = Crossed.VDouble; break;
        // The record holds ten-thousandths: 12345 becomes 1.2345.
        case varCurrency: float_ = static_cast<double>(Crossed.VCurrency) / 10000.0; break;
        case varDate: float_ = Crossed.VDate; break;
        // A null VOleStr leaves wide_ empty; VLength gives the length, with no search for a
        // terminator.
        case varOleStr: if (Crossed.VOleStr) wide_.assign(Crossed.VOleStr, Crossed.VLength); break;
        // Any nonzero boolean becomes 1, and View writes it back as -1.
        case varBoolean: int_ = Crossed.VBoolean != 0 ? 1 : 0; break;
        case varShortInt: int_ = Crossed.VShortInt; break;
        case varByte: int_ = Crossed.VByte; break;
        case varWord: int_ = Crossed.VWord; break;
        case varLongWord: int_ = Crossed.VLongWord; break;
        case varInt64: int_ = Crossed.VInt64; break;
        // The bits are kept, so values above INT64_MAX sit negative in int_; readers check
        // varUInt64 before using int_ as signed.
        case varUInt64: int_ = static_cast<int64_t>(Crossed.VUInt64); break;
        case varString: if (Crossed.VString) text_.assign(Crossed.VString, Crossed.VLength); break;
        // An unknown type code throws, so no value holds a kind the readers do not know.
        default: throw EVariantError("Value of type code " + std::to_string(type_) + " cannot be read");
    }
}

// The string fields point into wide_ and text_, so the record is only good while this object lives
// unchanged.
TVariant TVariantValue::View() const {
    TVariant v{};
    v.VType = type_;
    switch (type_) {
        case varSmallint: v.VSmallint = static_cast<int16_t>(int_); break;
        case varInteger: v.VInteger = static_cast<int32_t>(int_); break;
        case varSingle: v.VSingle = static_cast<float>(float_); break;
        case varDouble: v.VDouble = float_; break;
        // 1.2345 goes back as 12345.
        case varCurrency: v.VCurrency = std::llround(float_ * 10000.0); break;
        case varDate: v.VDate = float_; break;
        case varOleStr: v.VOleStr = wide_.c_str(); v.VLength = wide_.size(); break;
        case varBoolean: v.VBoolean = int_ ? -1 : 0; break;
        case varShortInt: v.VShortInt = static_cast<int8_t>(int_); break;
        case varByte: v.VByte = static_cast<uint8_t>(int_); break;
        case varWord: v.VWord = static_cast<uint16_t>(int_); break;
        case varLongWord: v.VLongWord = static_cast<uint32_t>(int_); break;
        case varInt64: v.VInt64 = int_; break;
        case varUInt64: v.VUInt64 = static_cast<uint64_t>(int_); break;
        case varString: v.VString = text_.c_str(); v.VLength = text_.size(); break;
        default: break;  // empty, null: the type code alone
    }
    return v;
}

TVariantValue TVariantValue::Null() {
    TVariantValue v;
    v.type_ = varNull;
    return v;
}

TVariantValue TVariantValue::Currency(double value) {
    TVariantValue v;
    v.type_ = varCurrency;
    // Rounds to four places: 1.23456 becomes 12345.6, then 12346, then 1.2346.
    v.float_ = std::round(value * 10000.0) / 10000.0;
    return v;
}

TVariantValue TVariantValue::Date(double days) {
    TVariantValue v;
    v.type_ = varDate;
    v.float_ = days;
    return v;
}

int64_t TVariantValue::AsInt64() const {
    if (IsIntegerType(type_)) return int_;
    if (IsFloatType(type_)) {
        // 9.2e18 stays below INT64_MAX (about 9.22e18), so the cast cannot overflow.
        if (!std::isfinite(float_) || std::fabs(float_) >= 9.2e18) CastError("Int64");
        // nearbyint uses the current rounding mode; under the default, 2.5 gives 2 and 3.5 gives
        // 4.
        return static_cast<int64_t>(std::nearbyint(float_));
    }
    // Empty reads as 0, while Null falls through to the error.
    if (type_ == varEmpty) return 0;
    if (IsText()) {
        const std::string narrow = AsString();
        int64_t v = 0;
        // Whole numbers are parsed as integers first, so "9007199254740993" keeps its last digit.
        // Only then is text such as "3.7" read as a double, giving 4.
        if (ParseWhole(narrow, v)) return v;
        double d = 0;
        if (ParseWhole(narrow, d) && std::isfinite(d) && std::fabs(d) < 9.2e18)
            return static_cast<int64_t>(std::nearbyint(d));
    }
    CastError("Int64");
}

int32_t TVariantValue::AsInteger() const {
    const int64_t v = AsInt64();
    // LongWord 0xFFFFFFFF gives -1.
    if (type_ == varLongWord || type_ == varUInt64) return static_cast<int32_t>(v);  // keeps the bits
    // Every other kind must fit: an Int64 of 3000000000 throws.
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        CastError("Integer");
    return static_cast<int32_t>(v);
}

double TVariantValue::AsDouble() const {
    if (IsFloatType(type_)) return float_;
    // Read as unsigned, so a value above INT64_MAX stays positive.
    if (type_ == varUInt64) return static_cast<double>(static_cast<uint64_t>(int_));
    if (IsIntegerType(type_)) return static_cast<double>(int_);
    if (type_ == varEmpty) return 0;
    double d = 0;
    if (IsText() && ParseWhole(AsString(), d)) return d;
    CastError("Double");
}

bool TVariantValue::AsBool() const {
    if (IsIntegerType(type_)) return int_ != 0;
    if (IsFloatType(type_)) return float_ != 0;
    if (type_ == varEmpty) return false;
    if (IsText()) {
        const std::string narrow = AsString();
        std::string_view s = Trimmed(narrow);
        auto equalsNoCase = [](std::string_view a, std::string_view b) {
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
            return true;
        };
        // The text is compared without case after trimming, so " TRUE " is true. Any other text
        // must parse as a number: "2" is true, "0.0" is false, and "yes" throws from AsDouble.
        if (equalsNoCase(s, "true")) return true;
        if (equalsNoCase(s, "false")) return false;
        return AsDouble() != 0;
    }
    CastError("Boolean");
}

std::string TVariantValue::AsString() const {
    switch (type_) {
        case varEmpty: return {};
        case varNull: CastError("String");
        case varString: return text_;
        case varOleStr: return talvic::text::Utf16ToUtf8(wide_);
        // AsBool reads these two words back.
        case varBoolean: return int_ ? "True" : "False";
        case varUInt64: return std::to_string(static_cast<uint64_t>(int_));
        default: break;
    }
    if (IsIntegerType(type_)) return std::to_string(int_);
    if (IsFloatType(type_)) {
        char buf[64];
        // to_chars writes the shortest text that reads back the same double. A Single of 0.1 is
        // stored widened, so it prints as 0.10000000149011612.
        auto r = std::to_chars(buf, buf + sizeof buf, float_);
        return std::string(buf, r.ptr);
    }
    CastError("String");
}

std::u16string TVariantValue::AsWideString() const {
    if (type_ == varOleStr) return wide_;
    const std::string narrow = AsString();
    auto wide = talvic::text::Utf8ToUtf16(narrow);
    // Narrow text from text_ need not be valid UTF-8; if it is not, this throws. Numbers and
    // booleans always convert.
    if (!wide) CastError("OleStr");
    return *wide;
}

bool operator==(const TVariantValue& a, const TVariantValue& b) {
    if (a.IsText() && b.IsText()) {
        // Text of the same kind compares exactly; narrow and wide compare after the wide one is
        // turned into UTF-8.
        if (a.type_ == b.type_) return a.type_ == varString ? a.text_ == b.text_ : a.wide_ == b.wide_;
        return a.AsString() == b.AsString();
    }
    // Booleans are kept out of number comparison, so True never equals an Integer 1; a boolean
    // only equals a boolean.
    const bool aInt = IsIntegerType(a.type_) && a.type_ != varBoolean;
    const bool bInt = IsIntegerType(b.type_) && b.type_ != varBoolean;
    if (aInt && bInt) {
        const bool aU = a.type_ == varUInt64, bU = b.type_ == varUInt64;
        // A UInt64 above INT64_MAX is negative in int_, so any negative side with mixed signedness
        // is unequal: UInt64 max (int_ -1) does not equal Int64 -1.
        if (aU != bU && (a.int_ < 0 || b.int_ < 0)) return false;
        return a.int_ == b.int_;
    }
    const bool aNum = aInt || IsFloatType(a.type_);
    const bool bNum = bInt || IsFloatType(b.type_);
    // Mixed integer and float kinds compare as doubles: Integer 2 equals Double 2.0.
    if (aNum && bNum && (IsFloatType(a.type_) || IsFloatType(b.type_))) return a.AsDouble() == b.AsDouble();
    // Text against a number is always unequal: String "1" does not equal Integer 1.
    if (a.type_ != b.type_) return false;
    if (a.type_ == varBoolean) return a.int_ == b.int_;
    // Empty equals Empty and Null equals Null; Empty against Null was already refused above.
    return true;  // empty, null
}

std::vector<TVariant> VariantViews(std::span<const TVariantValue> Values) {
    std::vector<TVariant> views;
    views.reserve(Values.size());
    // Each view points into its element of Values and is only good while Values lives.
    for (const TVariantValue& value : Values) views.push_back(value.View());
    return views;
}

TVariantArray VariantCopies(const TVariant* Args, int32_t ArgsHigh) {
    TVariantArray copies;
    // ArgsHigh is the last index, so -1 means no arguments and gives an empty array, as a null
    // Args does.
    if (!Args || ArgsHigh < 0) return copies;
    copies.reserve(static_cast<size_t>(ArgsHigh) + 1);
    // Each element is built from its record, so an unknown type code throws here.
    for (int32_t i = 0; i <= ArgsHigh; ++i) copies.emplace_back(Args[i]);
    return copies;
}
