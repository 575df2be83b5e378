/*
 * Tests the exchange text form through JsonToText and JsonParse. Table-driven cases compare each
 * written text or parsed value with the expected one and name the failing row. Round trips check
 * that floats, key order and lone surrogates come back unchanged. Parse tests also pin the
 * refusals: malformed text, numbers past a double's range, and nesting beyond 512 levels all raise
 * EJsonParseError.
 */
#include "platform/json/JsonText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

namespace {

// One expected write: the value, the exact text JsonToText must produce, and a name that is
// streamed into the failure message.
struct WriteCase {
    const char* name;
    TJsonValue value;
    const char* text;
};

TEST(JsonTextWrite, WritesTheExchangeForm) {
    // Each row pins one escaping or number rule. For example, 100.0 must keep its ".0" so it reads
    // back as a float rather than the integer 100, and an apostrophe stays raw even though the
    // parser accepts "\'".
    const WriteCase cases[] = {
        {"quote_backslash_slash", "a\"b\\c/d", R"("a\"b\\c\/d")"},
        {"named_controls", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {"other_controls_upper_hex", std::string("\x01\x1f", 2), R"("\u0001\u001F")"},
        {"angle_brackets", "<b>", R"("\u003Cb\u003E")"},
        {"chinese_bytes_unchanged", "中文\\释义", "\"中文\\\\释义\""},
        {"apostrophe_unescaped", "it's", R"("it's")"},
        {"integer", 42, "42"},
        {"negative_integer", -7, "-7"},
        {"float_with_point", 72.5, "72.5"},
        {"whole_float_keeps_a_point", 100.0, "100.0"},
        {"negative_zero_float", -0.0, "-0.0"},
        {"booleans_null", TJsonValue::array({true, false, nullptr}), "[true,false,null]"},
        {"empty_containers", TJsonValue::array({TJsonValue::object(), TJsonValue::array()}), "[{},[]]"},
    };
    // The row name follows the check, so a failure inside this single loop still identifies its
    // case.
    for (const auto& c : cases) EXPECT_EQ(JsonToText(c.value), c.text) << c.name;
}

TEST(JsonTextWrite, KeepsKeyInsertionOrderAndEscapesKeys) {
    // Keys come out in insertion order, not sorted ("Zeta" before "Alpha"), and a key is escaped
    // like any string value, so "a/b" is written as "a\/b".
    TJsonValue object = TJsonValue::object();
    object["Zeta"] = 1;
    object["Alpha"] = "x";
    object["a/b"] = TJsonValue::array({1, 2});
    EXPECT_EQ(JsonToText(object), R"({"Zeta":1,"Alpha":"x","a\/b":[1,2]})");
}

TEST(JsonTextWrite, FloatsReadBackAsFloats) {
    // The values cover the edges: whole floats that need a point added, 1e21 and 1e300 written
    // with an exponent, -0.0, and a tiny negative value.
    for (double value : {100.0, -0.0, 1e21, 1e300, 123456789.0, 0.1, -2.5e-300}) {
        const std::string text = JsonToText(TJsonValue(value));
        const TJsonValue back = JsonParse(text);
        EXPECT_TRUE(back.is_number_float()) << text;
        EXPECT_EQ(back.get<double>(), value) << text;
        // EXPECT_EQ on doubles counts -0.0 equal to 0.0, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(value)) << text;
        // Writing the parsed value again must give identical text, so the form stays fixed over
        // repeated round trips.
        EXPECT_EQ(JsonToText(back), text);
    }
}

TEST(JsonTextWrite, FloatsUseAPointWhateverTheLocale) {
    // The current locale is saved and restored afterwards so later tests keep it. If "de_DE.UTF-8"
    // is absent, only the numeric category is tried; if neither exists, the test runs under the
    // unchanged locale.
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) std::setlocale(LC_NUMERIC, "de_DE");
    // Under a locale whose decimal separator is a comma, writing must still use a point, and
    // reading must still accept one.
    EXPECT_EQ(JsonToText(TJsonValue(0.25)), "0.25");
    EXPECT_DOUBLE_EQ(JsonParse("3.75").get<double>(), 3.75);
    std::setlocale(LC_ALL, saved.c_str());
}

struct ParseCase {
    const char* name;
    const char* text;
    TJsonValue value;
};

TEST(JsonTextParse, ReadsTheExchangeFormBack) {
    // These rows mirror the write cases and add the parser's leniencies: "\'", leading zeros
    // ("007" reads as 7) and raw control bytes inside strings. -1e-400 underflows to zero instead
    // of being refused.
    const ParseCase cases[] = {
        {"escapes", R"("a\"b\\c\/d\b\t\n\f\r")", "a\"b\\c/d\b\t\n\f\r"},
        {"apostrophe_escape", R"("it\'s")", "it's"},
        {"unicode_escape_to_utf8", R"("\u4E2D\u003c")", "中<"},
        {"surrogate_pair", R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {"raw_utf8", "\"中文\"", "中文"},
        {"integer", " -12 ", -12},
        {"float", "1.5e2", 150.0},
        {"below_the_smallest_double", "-1e-400", -0.0},
        {"leading_zeros_leniently", "007", 7},
        {"raw_control_in_string_leniently", "\"a\tb\x01\"", "a\tb\x01"},
        {"nested", R"({"a":[1,{"b":null}],"c":true})", TJsonValue::parse(R"({"a":[1,{"b":null}],"c":true})")},
    };
    // Float values compare with ==, so the negative-zero row passes for a zero of either sign;
    // only FloatsReadBackAsFloats checks the sign.
    for (const auto& c : cases) EXPECT_EQ(JsonParse(c.text), c.value) << c.name;
}

TEST(JsonTextParse, KeepsKeyOrderOnRoundTrip) {
    // The escaped brackets and slash, and the raw UTF-8 beside an escaped backslash, must come out
    // byte for byte as they went in, with the keys still in the order z, a, m.
    const char* text = R"({"z":1,"a":{"y":"\u003C\/\u003E","b":[]},"m":"释义\\一"})";
    EXPECT_EQ(JsonToText(JsonParse(text)), text);
}

// A lone half of a surrogate pair read from an escape is kept, and goes out as the escape it
// came from: the text written is UTF-8 and reads back to the same value.
TEST(JsonTextParse, LoneSurrogatesTravelAsEscapes) {
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"high_half", R"("x\uD800y")"},
        {"low_half", R"("\uDFFF")"},
        {"high_half_before_another_escape", R"("\uDBFF\u003C")"},
        {"low_half_before_high_half", R"("\uDC00\uD800")"},
        {"in_a_key", R"({"\uD834":"\uD834"})"},
    };
    // Each text is already in the written form, so writing the parsed value must reproduce it
    // exactly, and reading that output must give an equal value.
    for (const auto& c : cases) {
        const TJsonValue value = JsonParse(c.text);
        const std::string written = JsonToText(value);
        EXPECT_EQ(written, c.text) << c.name;
        EXPECT_EQ(JsonParse(written), value) << c.name;
    }
    // A pair and the characters around a lone half stay as they are.
    EXPECT_EQ(JsonToText(JsonParse(R"("\uD83D\uDE00\uD800\u4E2D")")), "\"\xF0\x9F\x98\x80\\uD800\xE4\xB8\xAD\"");
}

TEST(JsonTextParse, RefusesMalformedText) {
    const char* cases[] = {
        "", "{", "[1,]", "{\"a\" 1}", "\"open", "\"bad \\x escape\"", "\"\\u12\"", "tru", "01x", "1 2", "-", "{1:2}",
        "[1.]", "1e400", "-2e606", "1.8e308", "[0.5e99999999999999999999]",
    };
    for (const char* text : cases) EXPECT_THROW(JsonParse(text), EJsonParseError) << text;
}

TEST(JsonTextParse, RefusesNestingBeyondTheLimitWithoutCrashing) {
    // 100000 unclosed brackets must be refused by the depth limit without exhausting the stack;
    // 100 balanced levels lie well inside the limit.
    std::string deep(100000, '[');
    EXPECT_THROW(JsonParse(deep), EJsonParseError);
    std::string fine = std::string(100, '[') + std::string(100, ']');
    EXPECT_NO_THROW(JsonParse(fine));
}

TEST(JsonTextParse, LoadsExactlyTheDepthLimit) {
    // Builds `levels` copies of `open`, then `inner`, then `levels` copies of `close`.
    const auto nested = [](int levels, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += open;
        text += inner;
        for (int i = 0; i < levels; ++i) text += close;
        return text;
    };
    // Each array or object counts as one level. 512 arrays around 1 sit exactly at the limit, and
    // 511 objects plus the inner [] also make 512.
    EXPECT_NO_THROW(JsonParse(nested(512, "[", "1", "]")));
    EXPECT_NO_THROW(JsonParse(nested(511, "{\"a\":", "[]", "}")));
    // 513 arrays is one level over the limit, and so are 512 objects plus the inner {}.
    EXPECT_THROW(JsonParse(nested(513, "[", "", "]")), EJsonParseError);
    EXPECT_THROW(JsonParse(nested(512, "{\"a\":", "{}", "}")), EJsonParseError);
}

}  // namespace
