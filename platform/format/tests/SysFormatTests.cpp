/*
 * Table-driven checks of SysFormat. One table pairs format texts with the output they must give,
 * and one lists inputs that must raise EConvertError. Further tests cover width clamping, which
 * TVarRec kind each C++ argument type yields, the fixed type codes and counted short strings. Each
 * row carries its own label, so SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/format/SysFormat.h"

namespace {

// One case: a trace label, the format text, the arguments and the text SysFormat must return. The
// error table leaves expected empty.
struct Row {
    const char* name;
    const char* format;
    std::vector<TVarRec> args;
    std::string expected;
};

}  // namespace

TEST(SysFormat, FormatsDirectives) {
    const std::string text = "abc";
    const std::u16string wide = u"\u4E2D\u6587";
    // Worked rows: "%4.4d" with -5 pads the digits to four, giving "-0005". "%*d" with {4, 7}
    // takes 4 as the width and formats 7. "%1:s %0:s %s" shows a plain directive after "%0:" going
    // on with the argument after index 0, giving "b a b". "%u" of -1 reads the int as 32 bits.
    const Row rows[] = {
        {"plain text", "no directives", {}, "no directives"},
        {"percent", "100%%", {}, "100%"},
        {"string", "[%s]", {"abc"}, "[abc]"},
        {"std::string", "[%s]", {text}, "[abc]"},
        {"string_view", "[%s]", {std::string_view("xy")}, "[xy]"},
        {"wide text as UTF-8", "%s", {wide}, "\xE4\xB8\xAD\xE6\x96\x87"},
        {"wide pointer", "%s", {u"ab"}, "ab"},
        {"null text", "[%s]", {static_cast<const char*>(nullptr)}, "[]"},
        {"decimal", "%d", {42}, "42"},
        {"negative decimal", "%d", {-42}, "-42"},
        {"decimal precision pads with zeros", "%4.4d", {-5}, "-0005"},
        {"int64", "%d", {INT64_MIN}, "-9223372036854775808"},
        {"uint64", "%u", {UINT64_MAX}, "18446744073709551615"},
        {"unsigned of negative int is 32-bit", "%u", {-1}, "4294967295"},
        {"hex upper case", "%x", {0xabcdef}, "ABCDEF"},
        {"hex min digits", "%4.4x", {8}, "0008"},
        {"hex longer than min digits", "%4.4x", {0x1A2B3}, "1A2B3"},
        {"hex of negative int", "%x", {-1}, "FFFFFFFF"},
        {"hex of negative int64", "%x", {int64_t(-1)}, "FFFFFFFFFFFFFFFF"},
        {"width right-justifies", "[%5d]", {42}, "[   42]"},
        {"minus left-justifies", "[%-10s]", {"ab"}, "[ab        ]"},
        {"precision cuts text", "[%.2s]", {"abcdef"}, "[ab]"},
        {"precision never splits a character", "[%.2s]", {"\xE4\xB8\xAD"}, "[]"},
        {"star width", "[%*d]", {4, 7}, "[   7]"},
        {"index", "%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"fixed default two decimals", "%f", {3.14159}, "3.14"},
        {"fixed precision", "%.3f", {2.0}, "2.000"},
        {"fixed zero precision", "%.0f", {2.6}, "3"},
        {"scientific", "%e", {1234.5}, "1.23450000000000E+003"},
        {"scientific precision", "%.3e", {-0.00123}, "-1.23E-003"},
        {"general", "%g", {0.5}, "0.5"},
        {"general large", "%g", {1e20}, "1E+020"},
        {"number thousands", "%n", {1234567.891}, "1,234,567.89"},
        {"boolean as text", "%s", {true}, "True"},
        {"boolean as number", "%d", {false}, "0"},
        {"upper-case type letter", "%D", {7}, "7"},
        {"log line layout", "[%s][%s][Px%4.4x][Tx%4.4x] %s\r\n",
         {"26/02/02-10:04:03 005", "INF", 8u, 0x1A2Bu, "msg"},
         "[26/02/02-10:04:03 005][INF][Px0008][Tx1A2B] msg\r\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The vector is viewed as a span, so the span overload is the one tested rather than the
        // initializer-list one.
        EXPECT_EQ(SysFormat(r.format, std::span<const TVarRec>(r.args)), r.expected);
    }
}

TEST(SysFormat, MismatchRaisesFormattingError) {
    // Every row must throw. In "%*d" the star needs an integer argument, so a text in that place
    // raises the error as well.
    const Row rows[] = {
        {"number for text", "%s", {1}, ""},
        {"text for number", "%d", {"1"}, ""},
        {"integer for float", "%f", {1}, ""},
        {"float for integer", "%x", {1.5}, ""},
        {"missing argument", "%s %s", {"a"}, ""},
        {"unknown directive", "%q", {1}, ""},
        {"format ends in a directive", "abc %", {1}, ""},
        {"format ends after width", "%5", {1}, ""},
        {"bad star argument", "%*d", {"x", 1}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(SysFormat(r.format, std::span<const TVarRec>(r.args)), EConvertError);
    }
}

TEST(SysFormat, HugeWidthIsClampedNotAllocated) {
    // A width far beyond any real need yields exactly 4096 characters, so the output is capped
    // rather than built to the requested width.
    EXPECT_EQ(SysFormat("%999999999999d", {1}).size(), 4096u);
}

// Char arrays and char pointers become Text, short widens to Integer, float to Float, and size_t
// to an unsigned Int64. A pointer to anything else becomes Pointer, not Boolean.
TEST(SysFormat, ArgumentTypesPickTheRightKind) {
    char buffer[] = "buf";
    const char* pointer = buffer;
    EXPECT_EQ(TVarRec(pointer).kind(), TVarRec::Kind::Text);  // a pointer is never a Boolean
    EXPECT_EQ(TVarRec(buffer).kind(), TVarRec::Kind::Text);
    EXPECT_EQ(TVarRec(short(3)).kind(), TVarRec::Kind::Integer);
    EXPECT_EQ(TVarRec(3.5f).kind(), TVarRec::Kind::Float);
    EXPECT_EQ(TVarRec(size_t(3)).kind(), TVarRec::Kind::Int64);
    EXPECT_TRUE(TVarRec(size_t(3)).IsUnsigned());
    EXPECT_EQ(TVarRec(true).kind(), TVarRec::Kind::Boolean);
    int object = 0;
    EXPECT_EQ(TVarRec(&object).kind(), TVarRec::Kind::Pointer);  // nor is any other pointer
}

// Receivers in other libraries read these codes; they must never change.
TEST(SysFormat, TypeCodesAreTheBinaryOnes) {
    // Pairs each kind of argument with the byte code that receivers compare against. The counted
    // array starts with its length byte.
    const std::u16string wide = u"w";
    const unsigned char counted[] = {2, 'o', 'k'};
    int object = 0;
    const struct {
        TVarRec value;
        uint8_t code;
    } rows[] = {
        {7, 0}, {true, 1}, {2.5, 3}, {TVarRec::ShortString(counted), 4}, {&object, 5},
        {TVarRec::Object(&object), 7}, {"n", 11}, {wide, 15}, {int64_t(1) << 40, 16},
    };
    for (const auto& r : rows) EXPECT_EQ(r.value.TypeCode(), r.code);
}

TEST(SysFormat, ShortStringFormatsAsText) {
    const unsigned char counted[] = {3, 'a', 'b', 'c', 'd'};
    // The length byte 3 limits the text to "abc", so the fourth character is outside the count and
    // is not printed. An Object argument has no text form, so %s raises.
    EXPECT_EQ(SysFormat("[%s]", {TVarRec::ShortString(counted)}), "[abc]");
    int object = 0;
    EXPECT_THROW(SysFormat("%s", {TVarRec::Object(&object)}), EConvertError);
}
