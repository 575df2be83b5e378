/*
 * Table-driven checks of the common helpers: reading a UTF-8 text file with or without a
 * byte-order mark, turning text into backslash-joined character codes, replacing every occurrence
 * of a substring, splitting at a separator, and drawing random distinct values or one value from
 * an inclusive range. A failing row is named by SCOPED_TRACE or by the value streamed after its
 * expectation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "LogTestSupport.h"
#include "shared/foundation/uCommonFunction.h"

// The rows show that a present mark is stripped, that an absent mark empties the result only when
// it is required, and that one malformed sequence, even at the very end, empties the whole result
// instead of giving a partial text.
TEST(CommonFunction, ReadUtf8TextFile) {
    logtest::TempFolder dir("common_read");
    struct Row {
        const char* name;
        std::string content;
        bool markRequired;
        std::string expected;
    } rows[] = {
        {"mark only", "\xEF\xBB\xBF", false, ""},
        {"mark and text", "\xEF\xBB\xBF" "abc", true, "abc"},
        {"no mark, not required", "abc", false, "abc"},
        {"no mark, required", "abc", true, ""},
        {"chinese", "\xE4\xB8\xAD\xE6\x96\x87\r\nx", false, "\xE4\xB8\xAD\xE6\x96\x87\r\nx"},
        {"beyond the basic plane", "\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
        {"malformed anywhere empties it", "good\xC3", false, ""},
        {"latin-1 byte", "caf\xE9", false, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Each row rewrites the same file, and WriteFile truncates, so no row sees what the row
        // before it left.
        logtest::WriteFile(dir / "text.txt", r.content);
        EXPECT_EQ(ReadUtf8TextFile(dir / "text.txt", r.markRequired), r.expected);
    }
    // A missing file reads as empty, but a path that exists and cannot be read as a file, here the
    // folder itself, raises.
    EXPECT_EQ(ReadUtf8TextFile(dir / "missing.txt", false), "");
    EXPECT_THROW(ReadUtf8TextFile(dir.path(), false), std::runtime_error);  // exists, cannot be read
}

TEST(CommonFunction, Utf8ToCharCodes) {
    // Codes are joined by a backslash with none trailing; a character beyond the basic plane gives
    // two codes, and an invalid byte empties the result.
    EXPECT_EQ(Utf8ToCharCodes("ab"), "97\\98");
    EXPECT_EQ(Utf8ToCharCodes("\xE4\xB8\xAD"), "20013");
    EXPECT_EQ(Utf8ToCharCodes(""), "");
    EXPECT_EQ(Utf8ToCharCodes("\xF0\x9F\x98\x80"), "55357\\56832");  // a surrogate pair
    EXPECT_EQ(Utf8ToCharCodes("\xFF"), "");
}

TEST(CommonFunction, ReplaceAll) {
    struct Row {
        std::string source, oldText, newText, expected;
    } rows[] = {
        {"it's", "'", "''", "it''s"},
        {"none", "'", "''", "none"},
        {"''", "'", "''", "''''"},
        {"aaa", "aa", "b", "ba"},
        {"abc", "", "x", "abc"},
        {"", "a", "b", ""},
    };
    // Matches do not overlap and the search goes on after each inserted text: "aaa" with "aa"
    // replaced by "b" gives "ba", and doubling quotes in "''" gives four quotes without looping;
    // an empty search text leaves the source as it is.
    for (const auto& r : rows) EXPECT_EQ(ReplaceAll(r.source, r.oldText, r.newText), r.expected) << r.source;
}

TEST(CommonFunction, SplitString) {
    struct Row {
        std::string text;
        std::vector<std::string> pieces;
    } rows[] = {
        {"a\\\\b\\", {"a", "", "b", ""}},
        {"   ", {}},
        {"", {}},
        {"\t\r\n", {}},
        {"\\a", {"", "a"}},
        {" a b ", {" a b "}},
    };
    // Empty pieces are kept between and after separators, yet text that is empty or only
    // whitespace gives no pieces at all.
    for (const auto& r : rows) EXPECT_EQ(SplitString(r.text, '\\'), r.pieces) << r.text;
}

TEST(CommonFunction, RandomPicks) {
    // RandomDistinct gives its count of different values from the inclusive range in any order,
    // and nothing when the count is above the range size or is zero or negative; the full int32
    // range still yields three values.
    auto all = RandomDistinct(1, 4, 4);
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(RandomDistinct(1, 3, 4).empty());
    EXPECT_EQ(RandomDistinct(5, 5, 1), std::vector<int32_t>{5});
    EXPECT_TRUE(RandomDistinct(0, 9, 0).empty());
    EXPECT_TRUE(RandomDistinct(0, 9, -1).empty());
    EXPECT_EQ(RandomDistinct(INT32_MIN, INT32_MAX, 3).size(), 3u);
    EXPECT_EQ(RandomRange(1, 1), 1);
    std::set<int32_t> seen;
    for (int i = 0; i < 500; ++i) {
        const int32_t v = RandomRange(-2, 2);
        EXPECT_TRUE(v >= -2 && v <= 2);
        seen.insert(v);
    }
    // Five hundred draws over five values make a missed end value show up here.
    EXPECT_EQ(seen.size(), 5u);  // both ends are reachable
}
