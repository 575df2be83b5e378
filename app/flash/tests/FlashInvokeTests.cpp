// The invoke requests without a movie: what a movie cannot show from its side.
#include "app/flash/uGxFlashInvoke.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The exact envelope of a request to "f", so that expected strings spell out only the argument
// elements.
const std::string kHead = "<invoke name=\"f\" returntype=\"xml\"><arguments>";
const std::string kTail = "</arguments></invoke>";

// In the name attribute the double quote becomes &quot; because it delimits the value. Inside the
// string element both quote kinds stay literal. The apostrophe is never escaped; &, < and > always
// are.
TEST(FlashInvokeTest, TextRequestEscapesTheTextAndTheName) {
    EXPECT_EQ(FlashTextRequest("a\"<&>'", "x < y & \"z\" > 'w'"),
              "<invoke name=\"a&quot;&lt;&amp;&gt;'\" returntype=\"xml\"><arguments>"
              "<string>x &lt; y &amp; \"z\" &gt; 'w'</string></arguments></invoke>");
}

// What the host writes, its own reader reads back exactly: the texts that XML would change on
// the way (line ends, blanks alone, control characters) travel as references.
TEST(FlashInvokeTest, TextsComeBackFromTheirRequestsAsTheyWere) {
    // Each row makes two round trips: through the plain text request and through a typed request
    // holding the text as one narrow argument.
    const struct {
        const char* name;
        std::string text;
    } rows[] = {
        {"CR LF", "a\r\nb"},
        {"a lone CR", "a\rb\r"},
        {"LF and tab", "\ta\nb\t"},
        {"blanks only", "   "},
        {"a line break only", "\n"},
        {"control characters", "\x01a\x08\x0B\x0C\x1B\x1F"},
        {"quotes, ampersands, angle brackets", "\"a\" & 'b' <c> &amp;"},
        {"Chinese and U+2028", "汉字\u2028行"},
        {"64 KB", std::string(64 * 1024 - 3, 'x') + "字"},
    };
    // The 64 KB row is 65533 'x' plus a three-byte character, exactly 65536 bytes, with the
    // multibyte character at the very end.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const TFlashCall call = ParseFlashCall(FlashTextRequest("f", r.text));
        EXPECT_EQ(call.Name, "f");
        EXPECT_EQ(call.Args, TVariantArray{TVariantValue(r.text)});
        // The narrow argument is a C string, so it carries the text only up to its first NUL; none
        // of these rows holds one.
        const std::vector<TVarRec> typed = {r.text.c_str()};
        EXPECT_EQ(ParseFlashCall(FlashTypedRequest("f", typed)).Args, TVariantArray{TVariantValue(r.text)});
    }
    // In element text, CR and control characters become numeric references while tab and LF stay
    // literal: "a\rb\x01\t\n" gives "a&#13;b&#1;\t\n".
    EXPECT_EQ(FlashEscapeText("a\rb\x01\t\n"), "a&#13;b&#1;\t\n");
    // A name is an attribute value: its line breaks and tabs are references too.
    EXPECT_EQ(ParseFlashCall(FlashTextRequest("a\"\tb\r\nc", "")).Name, "a\"\tb\r\nc");
    // A NUL cannot travel; only it is left out.
    EXPECT_EQ(ParseFlashCall(FlashTextRequest("f", std::string("a\0b", 3))).Args, TVariantArray{TVariantValue(std::string("ab"))});
}

// The expected elements show each type code's rendering. 4294967295u prints as -1, the same 32
// bits read as signed. Floats keep at most 15 significant digits with an uppercase E exponent.
// 9007199254740993, which is 2^53+1, keeps every digit.
TEST(FlashInvokeTest, TypedArgumentsBecomeElementsByTheirTypeCode) {
    const std::u16string wide = u"汉<字>";
    // The first byte is the length, so the short string is "a&b".
    const unsigned char counted[] = {3, 'a', '&', 'b'};
    const int object = 0;
    struct Row {
        const char* what;
        std::vector<TVarRec> args;
        std::string elements;
    };
    const std::vector<Row> rows = {
        {"integer", {-5}, "<number>-5</number>"},
        {"unsigned integer keeps its bits", {4294967295u}, "<number>-1</number>"},
        {"Booleans", {true, false}, "<true/><false/>"},
        {"floats, at most 15 digits", {2.5, 1.0 / 3, 1e21, -1e-7, 100.0},
         "<number>2.5</number><number>0.333333333333333</number><number>1E21</number>"
         "<number>-1E-7</number><number>100</number>"},
        {"short string and narrow text", {TVarRec::ShortString(counted), "<c>"},
         "<string>a&amp;b</string><string>&lt;c&gt;</string>"},
        {"wide text", {wide}, "<string>汉&lt;字&gt;</string>"},
        {"64-bit integer", {9007199254740993LL}, "<number>9007199254740993</number>"},
        {"7 and an object reference: only the number", {7, TVarRec::Object(&object)}, "<number>7</number>"},
        {"a pointer has no element", {static_cast<const void*>(&object)}, ""},
    };
    // An object reference and a raw pointer add no element, so only the other arguments appear.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FlashTypedRequest("f", row.args), kHead + row.elements + kTail);
    }
}

// A request without readable argument elements yields one empty string argument, not an empty
// list. An array element with children is skipped, not read.
TEST(FlashInvokeTest, RequestsThatYieldOneEmptyText) {
    for (const std::string request : {
             "<invoke name=\"f\" returntype=\"xml\"><arguments></arguments></invoke>",
             "<invoke name=\"f\" returntype=\"xml\"></invoke>",
             "<invoke name=\"f\" returntype=\"xml\"><arguments><array><property id=\"0\"><number>1</number>"
             "</property></array></arguments></invoke>",  // an element with elements inside is not read
         }) {
        SCOPED_TRACE(request);
        const TFlashCall call = ParseFlashCall(request);
        EXPECT_EQ(call.Name, "f");
        ASSERT_EQ(call.Args.size(), 1u);
        EXPECT_EQ(call.Args[0].VType(), varString);
        EXPECT_EQ(call.Args[0].AsString(), "");
    }
    // Without a closing invoke the parse still returns without throwing: an empty name and one
    // empty text argument.
    const TFlashCall broken = ParseFlashCall("<invoke name=\"f\"><arguments><number>1</number>");
    EXPECT_EQ(broken.Name, "");
    EXPECT_EQ(broken.Args, TVariantArray{TVariantValue(std::string())});
}

// Element names match in any case. A number with a point becomes a double; one without becomes an
// integer, even with blanks around it (" 7 " gives 7). Entities in the name are decoded.
TEST(FlashInvokeTest, ElementNamesAnyCaseAndNumbersByTheirPoint) {
    const TFlashCall call = ParseFlashCall(
        "<invoke name=\"a&amp;b\" returntype=\"xml\"><arguments><NUMBER>-12</NUMBER><Number>1.50</Number>"
        "<number> 7 </number><STRING>&lt;x&gt;</STRING><True/><FALSE/></arguments></invoke>");
    EXPECT_EQ(call.Name, "a&b");
    ASSERT_EQ(call.Args.size(), 6u);
    const std::vector<TVarType> types = {varInteger, varDouble, varInteger, varString, varBoolean, varBoolean};
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(call.Args[i].VType(), types[i]) << i;
    EXPECT_EQ(call.Args[0].AsInteger(), -12);
    EXPECT_EQ(call.Args[1].AsDouble(), 1.5);
    EXPECT_EQ(call.Args[2].AsInteger(), 7);
    EXPECT_EQ(call.Args[3].AsString(), "<x>");
    EXPECT_TRUE(call.Args[4].AsBool());
    EXPECT_FALSE(call.Args[5].AsBool());
}

// Letters, exponent form, 99999999999 (above 2147483647), empty text, two points and NaN each
// raise EConvertError rather than yielding a value.
TEST(FlashInvokeTest, NumbersThatAreNoneRaiseAConversionError) {
    for (const std::string number : {"abc", "1e+21", "99999999999", "", "1.2.3", "NaN"}) {
        SCOPED_TRACE(number);
        EXPECT_THROW(ParseFlashCall(kHead + "<number>" + number + "</number>" + kTail), EConvertError);
    }
}

// The number parses, then the undefined element raises a runtime_error carrying the fixed
// type-error message. The test compares that exact text, so changing the message breaks it.
TEST(FlashInvokeTest, AnArgumentOfAnotherKindRaisesTheTypeError) {
    try {
        ParseFlashCall(kHead + "<number>1</number><undefined/>" + kTail);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "类型不能被解析！");
    }
}

}  // namespace
