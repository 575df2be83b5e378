/*
 * Tests TXmlDocument against what XML counts as well-formed: which nodes a loaded document keeps
 * and what they report, which inputs load, which are refused, how UTF-16 and UTF-32 files are
 * read, and how repeated attribute names are caught. Most tests are tables of rows, each run under
 * SCOPED_TRACE so a failing row names itself. Inputs come either as text or as files in the test
 * temp folder, whose names carry the process id. A refused load must leave Root null, even after
 * an earlier load that succeeded.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/xml/XmlDocument.h"

TEST(XmlDocument, WalksElementsTextsAndAttributes) {
    TXmlDocument doc;
    // One input mixes a comment, whitespace-only text, an entity reference and CDATA, so the
    // root's child list shows what the model drops.
    ASSERT_TRUE(doc.LoadText("<root a=\"1\">\n  <!-- note -->\n  <item>x &amp; y</item>\n  <data><![CDATA[<raw>]]></data>\n</root>"));
    const TXmlNode root = doc.Root();
    ASSERT_TRUE(root);
    EXPECT_EQ(root.Name(), "root");
    bool found = false;
    EXPECT_EQ(root.Attribute("a", &found), "1");
    EXPECT_TRUE(found);
    EXPECT_EQ(root.Attribute("A", &found), "");  // names keep their case
    EXPECT_FALSE(found);
    const auto children = root.Children();  // no comment, no whitespace-only text
    ASSERT_EQ(children.size(), 2u);
    // children[0] is <item>, and its only child is the text with &amp; already resolved.
    EXPECT_EQ(children[0].Children()[0].Name(), "#text");
    EXPECT_EQ(children[0].Children()[0].Value(), "x & y");
    // CDATA keeps "<raw>" as it stands and reports kind CData rather than Text.
    EXPECT_EQ(children[1].Children()[0].NodeKind(), TXmlNode::Kind::CData);
    EXPECT_EQ(children[1].Children()[0].Value(), "<raw>");
    EXPECT_FALSE(root.Child("missing"));
    // A default-built node has no handle, yet Child on it still gives a null node.
    EXPECT_FALSE(TXmlNode().Child("x"));
}

// Every row must load and is checked by the Value of the root's first child. Rows where that child
// is an element, such as <b/> after a comment, expect "", since Value is empty for anything but
// text.
TEST(XmlDocument, WellFormedDocumentsLoadWithTheirReferences) {
    struct Row {
        const char* name;
        const char* input;
        const char* text;  // of the document element's first child
    } rows[] = {
        {"predefined entities", "<a>&lt;&gt;&amp;&quot;&apos;</a>", "<>&\"'"},
        {"character references", "<a>&#65;&#x4E2D;</a>", "A\xE4\xB8\xAD"},
        {"ampersand in character data", "<a><![CDATA[&nbsp; & more]]></a>", "&nbsp; & more"},
        {"ampersand in a comment", "<a><!-- & --><b/></a>", ""},
        {"declaration, comments and blanks around", "<?xml version=\"1.0\"?>\n<!-- c -->\n<a>x</a>\n<!-- & -->\n", "x"},
        {"blanks alone in an element", "<a>  \t </a>", "  \t "},
        {"a line break alone in an element", "<a>\n</a>", "\n"},
        {"line ends read as LF, a referenced CR kept", "<a>1\r\n2\r3&#13;4&#xD;&#10;</a>", "1\n2\n3\r4\r\n"},
        {"references to control characters", "<a>&#1;&#x1F;&#9;</a>", "\x01\x1F\t"},
        {"a reference with leading zeros", "<a>&#x0000041;&#00066;</a>", "AB"},
        {"single and double dashes apart in a comment", "<a><!-- a - b --><b/></a>", ""},
        {"brackets in text", "<a>]] ]> a[b]</a>", "]] ]> a[b]"},
        {"a byte-order mark", "\xEF\xBB\xBF<a>x</a>", "x"},
    };
    // For example, "1\r\n2\r3&#13;4&#xD;&#10;" becomes "1\n2\n3\r4\r\n": CR LF and the lone CR
    // both read as LF, while the CR references stay CR.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TXmlDocument doc;
        // ASSERT returns from the whole test, so the rows after a failing one go unchecked.
        ASSERT_TRUE(doc.LoadText(r.input));
        const auto children = doc.Root().Children();
        ASSERT_FALSE(children.empty());
        EXPECT_EQ(children[0].Value(), r.text);
    }
}

// Each row starts from a document holding "<ok/>", so a null Root afterwards shows that the failed
// load emptied it rather than leaving it as it was.
TEST(XmlDocument, BadInputGivesFalseAndAnEmptyDocument) {
    const std::string path = ::testing::TempDir() + "found_bad_" + std::to_string(getpid()) + ".xml";
    // The temporary ofstream is closed at the end of the statement, so the file is complete before
    // the "bad file" row reads it.
    std::ofstream(path) << "<a><b></a>";
    struct Row {
        const char* name;
        bool fromFile;
        // This is a std::string so the zero-byte row keeps its embedded NUL:
        // std::string("<a/>\0<b/>", 9) holds all nine bytes, where a C string would stop after
        // four.
        std::string input;
    } rows[] = {
        {"unclosed element", false, "<a><b></a>"},
        {"two document elements", false, "<a/><b/>"},
        {"text after the document element", false, "<a/>text"},
        {"character data after the document element", false, "<a/><![CDATA[x]]>"},
        {"undefined entity in text", false, "<a>&nbsp;</a>"},
        {"undefined entity in an attribute", false, "<a b=\"&bar;\"/>"},
        {"bare ampersand", false, "<a>fish & chips</a>"},
        {"reference without digits", false, "<a>&#;</a>"},
        {"repeated attribute", false, "<a b=\"1\" b=\"2\"/>"},
        {"raw control character", false, "<a>\x01</a>"},
        {"raw control character in an attribute", false, "<a b=\"\x02\"/>"},
        {"byte that is not UTF-8", false, "<a>\xFF</a>"},
        {"U+FFFE as it is", false, "<a>\xEF\xBF\xBE</a>"},
        {"zero byte after the document element", false, std::string("<a/>\0<b/>", 9)},
        {"reference to NUL", false, "<a>&#0;</a>"},
        {"reference to a surrogate", false, "<a>&#xD800;</a>"},
        {"reference to U+FFFF", false, "<a b=\"&#xFFFF;\"/>"},
        {"reference beyond Unicode", false, "<a>&#x110000;</a>"},
        {"reference with a capital X", false, "<a>&#X41;</a>"},
        {"less-than sign in an attribute", false, "<a b=\"<\"/>"},
        {"double dash in a comment", false, "<a><!-- a -- b --></a>"},
        {"comment ending in a dash", false, "<a><!-- a ---></a>"},
        {"end of character data in text", false, "<a>]]></a>"},
        {"declaration inside the document element", false, "<a><?xml version=\"1.0\"?></a>"},
        {"declaration after the document element", false, "<a/><?xml version=\"1.0\"?>"},
        {"empty text", false, ""},
        {"text only", false, "just text"},
        {"bad file", true, path},
        {"missing file", true, "/nonexistent/found.xml"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadText("<ok/>"));
        // A missing file and a malformed one must both give false, just as bad text does.
        EXPECT_FALSE(r.fromFile ? doc.LoadFile(r.input) : doc.LoadText(r.input));
        EXPECT_FALSE(doc.Root());
    }
}

namespace {

// The bytes of a UTF-16 or UTF-32 text, each unit in the given order, after a byte-order mark.
std::string WideBytes(std::u32string_view units, int width, bool bigEndian) {
    std::string bytes;
    // U+FEFF is written first as the byte-order mark. Units are written as given and nothing is
    // split, so a surrogate pair has to be spelled as two units.
    for (char32_t unit : std::u32string(1, U'\xFEFF') + std::u32string(units))
        for (int k = 0; k < width; ++k) {
            // For width 2, unit 0x4E2D gives the bytes 0x2D then 0x4E in little-endian order and
            // 0x4E then 0x2D in big-endian order. Only the low width*8 bits of each unit are
            // written.
            const int shift = 8 * (bigEndian ? width - 1 - k : k);
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    return bytes;
}

std::string WrittenFile(const std::string& bytes) {
    // One path per process, which every row overwrites in turn.
    const std::string path = ::testing::TempDir() + "found_wide_" + std::to_string(getpid()) + ".xml";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

}  // namespace

// Files in UTF-16 or UTF-32 are read when every unit stands for a character a document may
// hold; a character zero or a lone surrogate is refused, as a zero byte or malformed UTF-8 is.
TEST(XmlDocument, WideFilesLoadOnlyWhenEveryCharacterIsWhole) {
    struct Row {
        const char* name;
        std::string bytes;
        // Null means the load must be refused.
        const char* text;  // of the document element's first child; null when refused
    } rows[] = {
        {"UTF-16 little-endian", WideBytes(U"<a>x\x4E2D</a>", 2, false), "x\xE4\xB8\xAD"},
        {"UTF-16 big-endian with a surrogate pair", WideBytes(U"<a>\xD83D\xDE00</a>", 2, true), "\xF0\x9F\x98\x80"},
        {"UTF-32 little-endian", WideBytes(U"<a>y\x1F600</a>", 4, false), "y\xF0\x9F\x98\x80"},
        {"UTF-16 zero before junk and a second root", WideBytes(std::u32string(U"<a>x</a>\0junk<b/>", 17), 2, false),
         nullptr},
        {"UTF-16 zero in text", WideBytes(std::u32string(U"<a>x\0y</a>", 10), 2, true), nullptr},
        {"UTF-16 lone high surrogate", WideBytes(U"<a>x\xD800y</a>", 2, false), nullptr},
        {"UTF-16 lone low surrogate", WideBytes(U"<a>x\xDC00y</a>", 2, true), nullptr},
        {"UTF-16 high surrogate last", WideBytes(U"<a/>\xDBFF", 2, false), nullptr},
        {"UTF-16 low surrogate before a high one", WideBytes(U"<a>\xDC00\xD800</a>", 2, false), nullptr},
        {"UTF-16 cut-off last unit", WideBytes(U"<a/>", 2, false) + '\n', nullptr},
        {"UTF-32 zero before junk", WideBytes(std::u32string(U"<a/>\0junk", 9), 4, false), nullptr},
        {"UTF-32 surrogate", WideBytes(U"<a>\xD800</a>", 4, true), nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = WrittenFile(r.bytes);
        TXmlDocument doc;
        const bool loaded = doc.LoadFile(path);
        // The file is removed before any check, so an ASSERT failure below leaves no file behind.
        std::remove(path.c_str());
        EXPECT_EQ(loaded, r.text != nullptr);
        // The content is checked only when the load succeeded and was expected to succeed.
        if (!loaded || !r.text) continue;
        const auto children = doc.Root().Children();
        // The root must have exactly one child, its text.
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(children[0].Value(), r.text);
    }
}

// Names are compared whether an element holds a few attributes or many: a movie's call may
// hold tens of thousands.
TEST(XmlDocument, RepeatedAttributesAreFoundAmongMany) {
    // For count 3 and repeatedAt 2, i=0 gives n0, i=1 gives n1 and i=2 repeats n0, giving <a
    // n0="v" n1="v" n0="v"/>.
    const auto element = [](int count, int repeatedAt) {
        std::string text = "<a";
        for (int i = 0; i < count; ++i) text += " n" + std::to_string(i == repeatedAt ? 0 : i) + "=\"v\"";
        return text + "/>";
    };
    struct Row {
        const char* name;
        int count;
        int repeatedAt;  // the index whose name repeats the first one's; -1 for none
    } rows[] = {
        {"a few, all different", 8, -1},
        {"a few, the last repeats the first", 8, 7},
        {"many, all different", 1000, -1},
        {"many, the second repeats the first", 1000, 1},
        {"many, the last repeats the first", 1000, 999},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TXmlDocument doc;
        // The load must succeed exactly when no name repeats.
        EXPECT_EQ(doc.LoadText(element(r.count, r.repeatedAt)), r.repeatedAt < 0);
    }
}
