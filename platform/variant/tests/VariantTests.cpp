#include <gtest/gtest.h>

#include <cstdint>

#include "platform/variant/Variant.h"

TEST(Variant, ConstructorsKeepTheTypeCodes) {
    struct Row {
        const char* name;
        TVariant value;
        TVarType type;
    } rows[] = {
        {"empty", TVariant(), 0},
        {"null", TVariant::Null(), 1},
        {"smallint", TVariant(short(1)), 2},
        {"integer", TVariant(1), 3},
        {"single", TVariant(1.5f), 4},
        {"double", TVariant(1.5), 5},
        {"currency", TVariant::Currency(1.5), 6},
        {"date", TVariant::Date(46000.5), 7},
        {"wide text", TVariant(u"w"), 8},
        {"boolean", TVariant(true), 11},
        {"shortint", TVariant(static_cast<signed char>(1)), 16},
        {"byte", TVariant(static_cast<unsigned char>(1)), 17},
        {"word", TVariant(static_cast<unsigned short>(1)), 18},
        {"longword", TVariant(1u), 19},
        {"int64", TVariant(int64_t(1)), 20},
        {"narrow text", TVariant("n"), 0x100},
        {"std::string", TVariant(std::string("n")), 0x100},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.value.VType(), r.type);
    }
}

TEST(Variant, Conversions) {
    EXPECT_EQ(TVariant("42").AsInteger(), 42);
    EXPECT_EQ(TVariant(u" 7 ").AsInt64(), 7);
    EXPECT_EQ(TVariant(2.5).AsInteger(), 2);  // halves to even
    EXPECT_DOUBLE_EQ(TVariant("2.25").AsDouble(), 2.25);
    EXPECT_TRUE(TVariant("True").AsBool());
    EXPECT_FALSE(TVariant(0).AsBool());
    EXPECT_EQ(TVariant(-3).AsString(), "-3");
    EXPECT_EQ(TVariant(true).AsString(), "True");
    EXPECT_EQ(TVariant(u"\u4E2D").AsString(), "\xE4\xB8\xAD");
    EXPECT_EQ(TVariant("\xE4\xB8\xAD").AsWideString(), u"\u4E2D");
    EXPECT_EQ(TVariant().AsString(), "");
    EXPECT_EQ(TVariant(int64_t(1) << 40).AsInt64(), int64_t(1) << 40);
}

TEST(Variant, ImpossibleConversionsRaise) {
    EXPECT_THROW(TVariant("abc").AsInteger(), EVariantError);
    EXPECT_THROW(TVariant(int64_t(1) << 40).AsInteger(), EVariantError);
    EXPECT_THROW(TVariant::Null().AsString(), EVariantError);
    EXPECT_THROW(TVariant("\xFF").AsWideString(), EVariantError);
    EXPECT_THROW(TVariant("1e999").AsDouble(), EVariantError);
}

TEST(Variant, EqualityAndValueSemantics) {
    EXPECT_EQ(TVariant(5), TVariant(int64_t(5)));
    EXPECT_EQ(TVariant("ab"), TVariant(u"ab"));
    EXPECT_EQ(TVariant(2), TVariant(2.0));
    EXPECT_FALSE(TVariant(5) == TVariant("5"));
    EXPECT_FALSE(TVariant() == TVariant::Null());
    EXPECT_EQ(TVariant(), TVariant());

    TVariantArray args{1, "file.wav", 3};
    TVariantArray copy = args;
    args[1] = TVariant("other");
    EXPECT_EQ(copy[1].AsString(), "file.wav");
}
