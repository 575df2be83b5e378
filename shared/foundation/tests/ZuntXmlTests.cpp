/*
 * These tests exercise the XML reader that loads a document from a file or from a string. A string
 * can be given whole or as a fragment, which is wrapped in an "<xml>" root element. Values are
 * looked up by a path of element names split by backslashes, with an optional @attribute at the
 * end, which SplitPath breaks apart. GetChildList copies up to eight name/value pairs of an
 * element's children into a TShortDiadicList. Any failed load leaves no root, so later lookups
 * give an empty string or nullptr.
 */
#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "shared/foundation/uZuntXml.h"

namespace {

// Ten has ten children, to hit the list's limit of eight. Mixed has a child with element children
// of its own, and Empty has no content at all.
const char* kConfig =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<config>\n"
    "  <sysparams><Scale>100</Scale></sysparams>\n"
    "  <modules home=\"CourseSelect\">\n"
    "    <A type=\"SWF\">movie</A>\n"
    "    <Empty/>\n"
    "    <Ten><c>0</c><c>1</c><c>2</c><c>3</c><c>4</c><c>5</c><c>6</c><c>7</c><c>8</c><c>9</c></Ten>\n"
    "    <Mixed><c>0</c><d><e/></d></Mixed>\n"
    "  </modules>\n"
    "</config>\n";

}  // namespace

TEST(ZuntXml, ValuesByPath) {
    logtest::TempFolder dir("xml_values");
    logtest::WriteFile(dir / "talvicApp.config", kConfig);
    TZuntXmlBase xml;
    ASSERT_TRUE(xml.LoadFromFile(dir / "talvicApp.config"));
    // FileName records the path given to LoadFromFile.
    EXPECT_EQ(xml.FileName, dir / "talvicApp.config");
    struct Row {
        const char* path;
        const char* value;
    } rows[] = {
        {"modules@home", "CourseSelect"},
        {"modules\\A@type", "SWF"},
        {"modules\\A", "movie"},
        {"sysparams\\Scale", "100"},
        {"\\sysparams\\\\Scale\\", "100"},  // empty names and a trailing backslash are ignored
        {"modules\\B", ""},
        {"modules\\B@type", ""},
        {"modules\\A@missing", ""},
        {"modules", ""},  // has child elements, so no single text
        {"modules\\Empty", ""},
        {"@home", ""},  // an empty element name finds nothing
        {"modules\\@home", ""},
        {"MODULES@home", ""},  // names keep their case
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(xml.GetValue(r.path), r.value);
    }
}

TEST(ZuntXml, ChildLists) {
    TZuntXmlBase xml;
    // Cutting at "<config>" drops the XML declaration, and the rest is loaded as a whole document.
    ASSERT_TRUE(xml.LoadFromXml(std::string(kConfig).substr(std::string(kConfig).find("<config>")), true));
    auto ten = xml.GetChildList("modules\\Ten");
    ASSERT_NE(ten, nullptr);
    // The list holds eight items at most, so children 8 and 9 are dropped without error.
    EXPECT_EQ(ten->Count, 8);  // only the first eight
    EXPECT_EQ(ten->GetItem(7).Name, "c");
    EXPECT_EQ(ten->GetItem(7).Value, "7");
    auto text = xml.GetChildList("modules\\A");
    ASSERT_NE(text, nullptr);
    // An element holding only text gives one child named "#text" whose value is that text.
    EXPECT_EQ(text->GetItem(0).Name, "#text");
    EXPECT_EQ(text->GetItem(0).Value, "movie");
    EXPECT_EQ(xml.GetChildList("modules\\Empty"), nullptr);
    EXPECT_EQ(xml.GetChildList("modules@home"), nullptr);
    EXPECT_EQ(xml.GetChildList("modules\\Missing"), nullptr);
    EXPECT_EQ(xml.GetChildList("modules\\Mixed"), nullptr);  // a child with element children cannot be read
}

TEST(ZuntXml, InvokeFragment) {
    TZuntXmlBase xml;
    ASSERT_TRUE(xml.LoadFromXml(
        "<invoke name=\"getWords\" returntype=\"xml\"><arguments><string>unit1</string><number>3</number>"
        "<true/></arguments></invoke>",
        false));
    // A fragment is loaded inside an "<xml>" root, so paths start at the fragment's own top
    // element, invoke.
    EXPECT_EQ(xml.Root.Name(), "xml");
    EXPECT_EQ(xml.FileName, "");
    EXPECT_EQ(xml.GetValue("invoke@name"), "getWords");
    // The trailing backslash is ignored, as in the value lookups.
    auto args = xml.GetChildList("invoke\\arguments\\");
    ASSERT_NE(args, nullptr);
    ASSERT_EQ(args->Count, 3);
    EXPECT_EQ(args->GetItem(0).Name, "string");
    EXPECT_EQ(args->GetItem(0).Value, "unit1");
    EXPECT_EQ(args->GetItem(1).Value, "3");
    EXPECT_EQ(args->GetItem(2).Name, "true");
    // An empty element's value is an empty string.
    EXPECT_EQ(args->GetItem(2).Value, "");
}

TEST(ZuntXml, BadInputGivesFalseAndEmptyValues) {
    TZuntXmlBase xml;
    EXPECT_EQ(xml.GetValue("modules@home"), "");  // never loaded
    EXPECT_EQ(xml.GetChildList(""), nullptr);
    EXPECT_FALSE(xml.LoadFromFile("/nonexistent/found.config"));
    // A failed file load leaves a never-loaded reader with no document.
    EXPECT_EQ(xml.Document, nullptr);  // nothing changed
    ASSERT_TRUE(xml.LoadFromXml("<a>1</a>", false));
    EXPECT_EQ(xml.GetValue("a"), "1");
    // The last one closes the "<xml>" that wraps a fragment and opens a second document element.
    for (const char* bad : {"<a><b></a>", "<a", "</x>", "<a x=1/>", "<a>&undefined;</a>", "<a>x</a></xml><xml>"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(xml.LoadFromXml(bad, false));
        // A failed load discards the document loaded before it, so "a" no longer gives "1".
        EXPECT_EQ(xml.GetValue("a"), "");
        EXPECT_EQ(xml.GetChildList(""), nullptr);
    }
    // An empty string is not a document, even when loaded whole.
    EXPECT_FALSE(xml.LoadFromXml("", true));
}

// Ill-formed documents are refused as they are and inside the "<xml>" that wraps a fragment.
TEST(ZuntXml, IllFormedDocumentsAreRefusedWholeAndAsFragments) {
    const struct {
        const char* name;
        const char* text;
        bool wholeLoads;
    } rows[] = {
        {"repeated attribute", "<a b=\"1\" b=\"2\"/>", false},
        {"raw 0x01 byte", "<a>\x01</a>", false},
        {"raw 0xFF byte", "<a>\xFF</a>", false},
        {"reference to NUL", "<a>&#0;</a>", false},
        {"reference to a surrogate", "<a>&#xD800;</a>", false},
        {"less-than sign in an attribute", "<a b=\"x<y\"/>", false},
        {"double dash in a comment", "<a><!-- x -- y --></a>", false},
        {"end of character data in text", "<a>x]]>y</a>", false},
        {"declaration", "<?xml version=\"1.0\"?><a/>", true},  // only a fragment has it inside
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TZuntXmlBase xml;
        // Every row except the declaration is ill-formed XML either way. The declaration is
        // accepted only at the start of a whole document.
        EXPECT_EQ(xml.LoadFromXml(r.text, true), r.wholeLoads);
        EXPECT_FALSE(xml.LoadFromXml(r.text, false));
        // Root tests false after every failed load.
        EXPECT_FALSE(xml.Root);
        EXPECT_EQ(xml.GetChildList(""), nullptr);
    }
}

// Blanks, line breaks and referenced carriage returns are an element's text as written.
TEST(ZuntXml, TextsKeepTheirBlanksAndReferencedCarriageReturns) {
    TZuntXmlBase xml;
    // A CR written as the reference &#13; is kept, while the literal CR LF in the text is read as
    // a single LF. This turns "c\r\nd" into "c\nd".
    ASSERT_TRUE(xml.LoadFromXml("<s>   </s><n>\n</n><r>a&#13;b&#13;&#10;c\r\nd</r><e></e>", false));
    EXPECT_EQ(xml.GetValue("s"), "   ");
    EXPECT_EQ(xml.GetValue("n"), "\n");
    EXPECT_EQ(xml.GetValue("r"), "a\rb\r\nc\nd");
    EXPECT_EQ(xml.GetValue("e"), "");
    auto children = xml.GetChildList("");
    ASSERT_NE(children, nullptr);
    // The four fragment elements are the wrapper's children, and their blank text is kept as well.
    EXPECT_EQ(children->Count, 4);
    EXPECT_EQ(children->GetItem(0).Value, "   ");
}

TEST(ZuntXml, ShortDiadicList) {
    TShortDiadicList list;
    EXPECT_EQ(list.Capacity, 8);
    EXPECT_EQ(list.Count, 0);
    // Add returns the index of each new item, from 0 to 7.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list.Add("n" + std::to_string(i), "v"), i);
    // A full list returns -1 and leaves Count unchanged.
    EXPECT_EQ(list.Add("ninth", "v"), -1);
    EXPECT_EQ(list.Count, 8);
    EXPECT_EQ(list.GetItem(3).Name, "n3");
}

TEST(ZuntXml, SplitPath) {
    std::vector<std::string> names;
    std::string attribute;
    // Empty names between doubled backslashes are dropped, and the text after '@' becomes the
    // attribute.
    TZuntXmlBase::SplitPath("a\\\\b\\c@x", names, attribute);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(attribute, "x");
    // The output vector and attribute are refilled on each call, so the a, b, c from the first
    // call are gone. A lone backslash gives no names and no attribute.
    TZuntXmlBase::SplitPath("\\", names, attribute);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(attribute, "");
}
