/*
 * Checks the text helpers of uBridgeText through direct checks on return values and thrown errors:
 * comma-text splitting, trigger calls with typed arguments, the escapes undone in a page address,
 * and script lines and literals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/shell/core/uBridgeText.h"

namespace {

using Items = std::vector<std::string>;

struct SplitRow {
    const char* name;
    std::string text;
    Items expected;
};

}  // namespace

TEST(CommaText, SplitsLikeAStringList) {
    // Outside quotes, blanks, tabs, commas and line breaks all end an item, but only commas make
    // empty items. Inside quotes everything is kept, and a doubled quote stands for one.
    const SplitRow rows[] = {
        {"empty", "", {}},
        {"only blanks", "  \t ", {}},
        {"plain items", "a,b,c", {"a", "b", "c"}},
        {"blanks split outside quotes", "a b,c", {"a", "b", "c"}},
        {"blanks around commas", " a , b ", {"a", "b"}},
        {"empty item between commas", "a,,b", {"a", "", "b"}},
        {"comma at the end adds an empty item", "a,", {"a", ""}},
        {"quoted keeps commas and blanks", R"("a, b",c)", {"a, b", "c"}},
        {"doubled quote is one quote", R"("say ""hi""")", {"say \"hi\""}},
        {"unclosed quote runs to the end", R"("abc,d)", {"abc,d"}},
        {"text after a closing quote is an item of its own", R"("ab"cd)", {"ab", "cd"}},
        {"line break kept inside quotes", "\"a\r\nb\",c", {"a\r\nb", "c"}},
        {"line break splits outside quotes", "a\nb", {"a", "b"}},
        {"backslashes unchanged", R"("a\b\\c")", {"a\\b\\\\c"}},
        {"Chinese", "\"中文,字\",词", {"中文,字", "词"}},
        {"empty quoted item", R"("","x")", {"", "x"}},
    };
    for (const auto& row : rows) EXPECT_EQ(SplitCommaText(row.text), row.expected) << row.name;
}

TEST(TriggerText, ReadsTypedArguments) {
    // Each argument is type=value split at the first '=', so "s=x=y" keeps "x=y". n reads a whole
    // or a fractional number, b reads 1 or 0, and the type letter may be upper case.
    auto call = ParseTriggerText(R"("save","n=3","n=2.5","s=a, b ""q""","b=1","B=0","N=-7","s=x=y")");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->Name, "save");
    const TVariantArray expected = {TVariantValue(3),     TVariantValue(2.5),   TVariantValue(std::string("a, b \"q\"")),
                                    TVariantValue(true),  TVariantValue(false), TVariantValue(-7),
                                    TVariantValue(std::string("x=y"))};
    ASSERT_EQ(call->Args.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        // The type is compared apart from equality, so a value that is equal but of another type
        // still fails.
        EXPECT_EQ(call->Args[i].VType(), expected[i].VType()) << i;
        EXPECT_EQ(call->Args[i], expected[i]) << i;
    }
}

TEST(TriggerText, CallWithoutArgumentsGivesOneEmptyText) {
    // A call with no argument, with an empty or blank one, or written without quotes gives the
    // name and one empty text argument. Only empty or blank input gives no call.
    for (const char* text : {R"("go")", R"("go","")", R"("go","  ")", "go"}) {
        auto call = ParseTriggerText(text);
        ASSERT_TRUE(call) << text;
        EXPECT_EQ(call->Name, "go");
        ASSERT_EQ(call->Args.size(), 1u) << text;
        EXPECT_EQ(call->Args[0].VType(), varString);
        EXPECT_EQ(call->Args[0].AsString(), "");
    }
    EXPECT_FALSE(ParseTriggerText(""));
    EXPECT_FALSE(ParseTriggerText("   "));
}

TEST(TriggerText, RejectsUnknownTypesAndUnreadableValues) {
    // Unknown or empty type names and an item without '=' raise EBridgeArgumentError with one
    // fixed message.
    for (const char* text : {R"("f","x=1")", R"("f","s=ok","ss=1")", R"("f","=1")", R"("f","s=a","noequals")"}) {
        try {
            ParseTriggerText(text);
            ADD_FAILURE() << text;
        } catch (const EBridgeArgumentError& e) {
            EXPECT_STREQ(e.what(), "类型不能被解析！");
        }
    }
    // A known type whose value cannot be read raises EConvertError instead.
    for (const char* text : {R"("f","n=abc")", R"("f","n=1.2.3")", R"("f","n=99999999999")", R"("f","b=maybe")"})
        EXPECT_THROW(ParseTriggerText(text), EConvertError) << text;
}

TEST(AddressText, UndoesOnlyTheEnginesEscapes) {
    // Only upper-case escapes of bytes outside printable ASCII, and of <, > and `, are undone.
    // Other printable bytes' escapes, lower-case escapes and a cut escape stay as written, and %20
    // and %22 are undone only after '#'.
    const struct {
        const char* name;
        std::string reported;
        std::string expected;
    } rows[] = {
        {"plain", R"("Save","s=a b, c")", R"("Save","s=a b, c")"},
        {"Chinese", "%E4%B8%AD%E6%96%87", "中文"},
        {"page's own escape of a printable byte stays", "%41%25", "%41%25"},
        {"lower-case escape is the page's own", "%e4%b8%ad", "%e4%b8%ad"},
        {"angle brackets and back quote", "%3Ca%3E%60", "<a>`"},
        {"control byte", "a%01b", "a\x01" "b"},
        {"blank and quote escaped only after #", "%20%22#%20%22", "%20%22# \""},
        {"cut escape at the end", "ab%E", "ab%E"},
    };
    for (const auto& row : rows) EXPECT_EQ(PageTextOfAddress(row.reported), row.expected) << row.name;
}

TEST(ScriptText, LiteralsCarryAnyText) {
    EXPECT_EQ(ScriptStringLiteral(u"a\"b\\c\r\nd\te\u2028中"), u"\"a\\\"b\\\\c\\r\\nd\\u0009e\\u2028中\"");
    EXPECT_EQ(ScriptStringLiteral(u""), u"\"\"");
}

TEST(ScriptText, LinesReportWhetherTheyRan) {
    EXPECT_EQ(CallScriptLine(u"show", u"x"), u"(function(){try{show(\"x\");return true}catch(e){return false}})()");
    // Every argument becomes a quoted string whatever its type, and true is written "True".
    const std::vector<TVarRec> args = {1, true, 2.5, "t\"", u"中", static_cast<unsigned long long>(7), int64_t(-3)};
    EXPECT_EQ(InvokeScriptLine("show", args),
              u"(function(){try{show(\"1\",\"True\",\"2.5\",\"t\\\"\",\"中\",\"7\",\"-3\");return true}"
              u"catch(e){return false}})()");
    EXPECT_EQ(InvokeScriptLine("show", {}), u"(function(){try{show();return true}catch(e){return false}})()");
    // A leading '#' marks a field call; its line hands the name without the '#' to ex.setvalue.
    EXPECT_TRUE(IsFieldCall(u"#fill"));
    EXPECT_FALSE(IsFieldCall(u"fill"));
    EXPECT_NE(FieldCallLine(u"#fill", u"v").find(u"ex.setvalue(\"fill\")"), std::u16string::npos);
}
