/*
 * Checks both conversions against hand-written byte sequences. Well-formed text of each sequence
 * length must convert both ways and count as valid. Each kind of malformed input must be refused
 * by both Utf8ToUtf16 and IsValidUtf8, and a lone surrogate must turn into U+FFFD.
 */
#include <gtest/gtest.h>

#include "platform/text/TextCodec.h"

using namespace talvic::text;

TEST(TextCodec, WellFormedTextRoundTrips) {
    struct Row {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    } rows[] = {
        {"empty", "", u""},
        {"ascii", "abc", u"abc"},
        {"two byte", "\xC3\xA9", u"\u00E9"},
        {"three byte", "\xE4\xB8\xAD", u"\u4E2D"},
        {"four byte becomes a surrogate pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto wide = Utf8ToUtf16(r.utf8);
        ASSERT_TRUE(wide.has_value());
        EXPECT_EQ(*wide, r.utf16);
        // The conversion the other way must give back exactly the same bytes.
        EXPECT_EQ(Utf16ToUtf8(r.utf16), r.utf8);
        EXPECT_TRUE(IsValidUtf8(r.utf8));
    }
}

TEST(TextCodec, MalformedTextIsRefused) {
    struct Row {
        const char* name;
        std::string utf8;
    } rows[] = {
        {"lone continuation", "a\x80"},
        {"cut-off three byte", "\xE4\xB8"},
        {"overlong slash", "\xC0\xAF"},
        {"encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"invalid lead", "\xFF"},
        {"lead then ascii", "\xE4" "ab"},
    };
    // Each row fails a different check in DecodeUtf8: C0 and FF are refused as leads, ED A0 and F4
    // 90 fall outside the narrowed second-byte range, E4 B8 is too short, and in E4 a the byte
    // after the lead is no continuation.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Utf8ToUtf16(r.utf8).has_value());
        EXPECT_FALSE(IsValidUtf8(r.utf8));
    }
}

TEST(TextCodec, UnpairedSurrogateBecomesReplacementCharacter) {
    // The 'a' behind the unpaired 0xD800 is kept as it is.
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
}
