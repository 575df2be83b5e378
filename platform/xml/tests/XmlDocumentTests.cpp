#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/xml/XmlDocument.h"

TEST(XmlDocument, WalksElementsTextsAndAttributes) {
    TXmlDocument doc;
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
    EXPECT_EQ(children[0].Children()[0].Name(), "#text");
    EXPECT_EQ(children[0].Children()[0].Value(), "x & y");
    EXPECT_EQ(children[1].Children()[0].NodeKind(), TXmlNode::Kind::CData);
    EXPECT_EQ(children[1].Children()[0].Value(), "<raw>");
    EXPECT_FALSE(root.Child("missing"));
    EXPECT_FALSE(TXmlNode().Child("x"));
}

TEST(XmlDocument, BadInputGivesFalseAndAnEmptyDocument) {
    const std::string path = ::testing::TempDir() + "found_bad_" + std::to_string(getpid()) + ".xml";
    std::ofstream(path) << "<a><b></a>";
    struct Row {
        const char* name;
        bool fromFile;
        std::string input;
    } rows[] = {
        {"unclosed element", false, "<a><b></a>"},
        {"empty text", false, ""},
        {"text only", false, "just text"},
        {"bad file", true, path},
        {"missing file", true, "/nonexistent/found.xml"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadText("<ok/>"));
        EXPECT_FALSE(r.fromFile ? doc.LoadFile(r.input) : doc.LoadText(r.input));
        EXPECT_FALSE(doc.Root());
    }
}
