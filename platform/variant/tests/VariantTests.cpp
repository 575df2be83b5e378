/*
 * Checks TVariantValue against the contract's TVariant: each constructor's type code, conversions
 * and those that raise EVariantError, equality across number and text types, and the round trip
 * through View() and back. The crossing test reads each view's payload field directly, as a
 * library in C would, so it checks the C layout and not only the class's own accessors.
 * VariantCopies gets runs built by hand, with a null text and an unterminated one.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/text/TextCodec.h"
#include "platform/variant/Variant.h"

// Each row pairs a value with the numeric code the contract gives its type, and SCOPED_TRACE names
// the row that fails. Both narrow-text constructors give the same code.
TEST(Variant, ConstructorsKeepTheTypeCodes) {
    struct Row {
        const char* name;
        TVariantValue value;
        TVarType type;
    } rows[] = {
        {"empty", TVariantValue(), 0},
        {"null", TVariantValue::Null(), 1},
        {"smallint", TVariantValue(short(1)), 2},
        {"integer", TVariantValue(1), 3},
        {"single", TVariantValue(1.5f), 4},
        {"double", TVariantValue(1.5), 5},
        {"currency", TVariantValue::Currency(1.5), 6},
        {"date", TVariantValue::Date(46000.5), 7},
        {"wide text", TVariantValue(u"w"), 8},
        {"boolean", TVariantValue(true), 11},
        {"shortint", TVariantValue(static_cast<signed char>(1)), 16},
        {"byte", TVariantValue(static_cast<unsigned char>(1)), 17},
        {"word", TVariantValue(static_cast<unsigned short>(1)), 18},
        {"longword", TVariantValue(1u), 19},
        {"int64", TVariantValue(int64_t(1)), 20},
        {"narrow text", TVariantValue("n"), 0x100},
        {"std::string", TVariantValue(std::string("n")), 0x100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.value.VType(), r.type);
    }
}

// Text is parsed as a number even with blanks around it (" 7 "). A boolean prints as "True".
// Narrow and wide text convert into each other both ways, and an empty value reads as empty text.
TEST(Variant, Conversions) {
    EXPECT_EQ(TVariantValue("42").AsInteger(), 42);
    EXPECT_EQ(TVariantValue(u" 7 ").AsInt64(), 7);
    EXPECT_EQ(TVariantValue(2.5).AsInteger(), 2);  // halves to even
    EXPECT_DOUBLE_EQ(TVariantValue("2.25").AsDouble(), 2.25);
    EXPECT_TRUE(TVariantValue("True").AsBool());
    EXPECT_FALSE(TVariantValue(0).AsBool());
    EXPECT_EQ(TVariantValue(-3).AsString(), "-3");
    EXPECT_EQ(TVariantValue(true).AsString(), "True");
    EXPECT_EQ(TVariantValue(u"\u4E2D").AsString(), "\xE4\xB8\xAD");
    EXPECT_EQ(TVariantValue("\xE4\xB8\xAD").AsWideString(), u"\u4E2D");
    EXPECT_EQ(TVariantValue().AsString(), "");
    // A value past 32 bits reads back whole through AsInt64, while AsInteger on the same value
    // raises below.
    EXPECT_EQ(TVariantValue(int64_t(1) << 40).AsInt64(), int64_t(1) << 40);
}

// Each case fails for its own reason: text that is no number, a value beyond 32 bits, Null read as
// text, a lone byte that is not UTF-8, and a number too large for a double.
TEST(Variant, ImpossibleConversionsRaise) {
    EXPECT_THROW(TVariantValue("abc").AsInteger(), EVariantError);
    EXPECT_THROW(TVariantValue(int64_t(1) << 40).AsInteger(), EVariantError);
    EXPECT_THROW(TVariantValue::Null().AsString(), EVariantError);
    EXPECT_THROW(TVariantValue("\xFF").AsWideString(), EVariantError);
    EXPECT_THROW(TVariantValue("1e999").AsDouble(), EVariantError);
}

// Equality goes by value across integer types, between int and double, and between narrow and wide
// text. A number never equals its text, and an empty value is not Null.
TEST(Variant, EqualityAndValueSemantics) {
    EXPECT_EQ(TVariantValue(5), TVariantValue(int64_t(5)));
    EXPECT_EQ(TVariantValue("ab"), TVariantValue(u"ab"));
    EXPECT_EQ(TVariantValue(2), TVariantValue(2.0));
    EXPECT_FALSE(TVariantValue(5) == TVariantValue("5"));
    EXPECT_FALSE(TVariantValue() == TVariantValue::Null());
    EXPECT_EQ(TVariantValue(), TVariantValue());

    // Assigning to the original's element leaves the copy's text as it was, so each value owns its
    // string.
    TVariantArray args{1, "file.wav", 3};
    TVariantArray copy = args;
    args[1] = TVariantValue("other");
    EXPECT_EQ(copy[1].AsString(), "file.wav");
}

namespace {

// The payload of a crossing value, read as a library in C would read it.
std::string Payload(const TVariant& v) {
    // Reads only the union member that the code selects. A text is cut at VLength and the unit
    // just past it is checked, so a missing terminator shows as "|?" instead of "|0".
    switch (v.VType) {
        case varEmpty: case varNull: return "-";
        case varSmallint: return std::to_string(v.VSmallint);
        case varInteger: return std::to_string(v.VInteger);
        case varSingle: return std::to_string(v.VSingle);
        case varDouble: return std::to_string(v.VDouble);
        // The currency payload is an integer, the value times ten thousand: Currency(1.2345) reads
        // as 12345.
        case varCurrency: return std::to_string(v.VCurrency);
        case varDate: return std::to_string(v.VDate);
        case varBoolean: return std::to_string(v.VBoolean);
        case varShortInt: return std::to_string(v.VShortInt);
        case varByte: return std::to_string(v.VByte);
        case varWord: return std::to_string(v.VWord);
        case varLongWord: return std::to_string(v.VLongWord);
        case varInt64: return std::to_string(v.VInt64);
        case varUInt64: return std::to_string(v.VUInt64);
        case varString: return std::string(v.VString, v.VLength) + (v.VString[v.VLength] == 0 ? "|0" : "|?");
        case varOleStr: {
            const std::u16string_view text(v.VOleStr, v.VLength);
            return talvic::text::Utf16ToUtf8(text) + (v.VOleStr[v.VLength] == 0 ? "|0" : "|?");
        }
        default: return "?";
    }
}

}  // namespace

// Every type code crosses in the contract's C layout (the payload where the code says, texts
// as pointer and length, zero-terminated) and comes back as the same value.
TEST(Variant, CrossesInTheContractsLayoutAndBack) {
    // std::to_string prints floating payloads with six decimals, hence "1.500000". A true boolean
    // is expected to cross as -1.
    const struct {
        const char* name;
        TVariantValue value;
        std::string payload;
    } rows[] = {
        {"empty", TVariantValue(), "-"},
        {"null", TVariantValue::Null(), "-"},
        {"smallint", TVariantValue(short(-2)), "-2"},
        {"integer", TVariantValue(-7), "-7"},
        {"single", TVariantValue(1.5f), "1.500000"},
        {"double", TVariantValue(2.5), "2.500000"},
        {"currency", TVariantValue::Currency(1.2345), "12345"},
        {"date", TVariantValue::Date(46000.5), "46000.500000"},
        {"wide text", TVariantValue(u"宽 text"), "宽 text|0"},
        {"true", TVariantValue(true), "-1"},
        {"false", TVariantValue(false), "0"},
        {"shortint", TVariantValue(static_cast<signed char>(-3)), "-3"},
        {"byte", TVariantValue(static_cast<unsigned char>(200)), "200"},
        {"word", TVariantValue(static_cast<unsigned short>(60000)), "60000"},
        {"longword", TVariantValue(4000000000u), "4000000000"},
        {"int64", TVariantValue(int64_t(1) << 40), "1099511627776"},
        {"uint64", TVariantValue(~uint64_t(0)), "18446744073709551615"},
        {"narrow text", TVariantValue("go \xE4\xB8\xAD"), "go \xE4\xB8\xAD|0"},
        {"empty text", TVariantValue(""), "|0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TVariant view = r.value.View();
        EXPECT_EQ(view.VType, r.value.VType());
        EXPECT_EQ(Payload(view), r.payload);
        // Copying back from the view must give the same code and an equal value, so every code
        // that View() writes is also read by the crossing constructor.
        const TVariantValue back(view);
        EXPECT_EQ(back.VType(), r.value.VType());
        EXPECT_EQ(back, r.value);
    }
}

// texts[0] keeps the zeroed pointer with length 0 and copies as empty text. texts[1] points into
// `wide`, which is overwritten after the copy, so getting "wi" back shows the copies own their
// characters.
TEST(Variant, CopiesOfCrossedRunsOwnTheirTexts) {
    TVariant texts[2] = {};
    texts[0].VType = varString;  // a null text of length 0, as a library in C may pass it
    texts[1].VType = varOleStr;
    std::u16string wide = u"wide";
    texts[1].VOleStr = wide.data();
    texts[1].VLength = 2;  // only "wi": the length counts, not a terminator
    const TVariantArray copies = VariantCopies(texts, 1);
    wide = u"gone";
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].AsString(), "");
    EXPECT_EQ(copies[1].AsWideString(), u"wi");
    // A null run, or a high index of -1, gives an empty array.
    EXPECT_TRUE(VariantCopies(nullptr, 3).empty());
    EXPECT_TRUE(VariantCopies(texts, -1).empty());

    // A code outside those the class knows makes the crossing constructor raise.
    TVariant unknown = {};
    unknown.VType = 0x4000;
    EXPECT_THROW(TVariantValue{unknown}, EVariantError);
}
