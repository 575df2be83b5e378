#pragma once
// A small XML document model: load from a file or a text, then walk nodes. Texts are UTF-8.
// Comments are not kept as nodes, nor is whitespace-only text beside other nodes; an element
// whose only content is blanks or line breaks keeps them as its text. Line ends are read as
// XML reads them (CR LF and a lone CR become LF); a reference "&#13;" stays a CR.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXmlNode {
public:
    enum class Kind { None, Element, Text, CData, Other };

    TXmlNode() = default;
    explicit operator bool() const { return handle_ != nullptr; }

    Kind NodeKind() const;
    // Element name; "#text" / "#cdata-section" for text nodes.
    std::string Name() const;
    // Own value of a text node; empty for others.
    std::string Value() const;
    // First child element of that exact name, or a null node.
    TXmlNode Child(std::string_view name) const;
    std::vector<TXmlNode> Children() const;
    bool HasChildren() const;
    // Attribute value; `found` tells whether the attribute exists.
    std::string Attribute(std::string_view name, bool* found = nullptr) const;

private:
    friend class TXmlDocument;
    explicit TXmlNode(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;  // the parser's node, owned by its document
};

class TXmlDocument {
public:
    TXmlDocument();
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // Replace the content; false (and an empty document) on a read error or a text that is not
    // a well-formed document: also two document elements, text beside the document element, a
    // reference to an entity other than the five predefined ones, a character XML cannot hold
    // (malformed UTF-8 or UTF-16 such as a lone surrogate, a control character other than tab,
    // LF and CR, a zero byte or a zero character in a UTF-16 or UTF-32 file) or a
    // reference to one (NUL, a surrogate, U+FFFE, U+FFFF), a repeated attribute, "<" in an
    // attribute value, "--" in a comment, "]]>" in text, a declaration after the start.
    // References to the other control characters are read, as XML 1.1 reads them: texts that
    // hold such characters travel that way.
    bool LoadFile(const std::string& path);
    bool LoadText(std::string_view text);

    // The document element, or a null node.
    TXmlNode Root() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
