#include "platform/xml/XmlDocument.h"

#include "platform/text/TextCodec.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace {

pugi::xml_node Node(void* handle) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

// Elements, texts and character data; comments are dropped, and so are whitespace-only texts
// beside other nodes (an element's only text is kept, blanks and line breaks alike).
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol | pugi::parse_ws_pcdata_single;
// The first pass keeps text outside the document element, comments, declarations and processing
// instructions, and leaves references as written, so that the checks below can see them.
constexpr unsigned kCheckOptions = (kParseOptions & ~pugi::parse_escapes) | pugi::parse_fragment |
                                   pugi::parse_comments | pugi::parse_declaration | pugi::parse_pi;

// The characters a reference may stand for: any but NUL, the surrogates, U+FFFE and U+FFFF.
// Control characters are allowed here, as XML 1.1 allows them, so that texts holding them
// travel as references.
bool ReferableCharacter(uint32_t code) {
    return code != 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF) && code != 0xFFFE && code != 0xFFFF;
}

// The number of a character reference ("#65", "#x41"); 0 when it is none.
uint32_t ReferenceCode(std::string_view name) {
    if (name.size() < 2 || name[0] != '#') return 0;
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 8) return 0;
    uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
    return error == std::errc() && end == digits.data() + digits.size() ? code : 0;
}

// Every "&" of a raw text starts one of the five predefined entities or a reference to a
// character a document may hold.
bool ReferencesDefined(std::string_view text) {
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const size_t end = text.find(';', at);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
        if (!ReferableCharacter(ReferenceCode(name))) return false;
    }
    return true;
}

// Characters a document may hold as they are: well-formed UTF-8 without the control characters
// other than tab, line feed and carriage return, and without U+FFFE and U+FFFF.
bool PlainCharacters(std::string_view text) {
    if (!talvic::text::IsValidUtf8(text)) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF: EF BF BE and EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

// No attribute name of the element repeats. Most elements hold a few attributes and are compared
// pairwise; a movie's call may hold tens of thousands, so longer lists go through a set.
bool AttributeNamesDiffer(const pugi::xml_node& n) {
    constexpr int kPairwiseUpTo = 8;
    int count = 0;
    for (pugi::xml_attribute a = n.first_attribute(); a && count <= kPairwiseUpTo; a = a.next_attribute()) ++count;
    if (count <= kPairwiseUpTo) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            for (pugi::xml_attribute b = n.first_attribute(); b != a; b = b.next_attribute())
                if (std::string_view(a.name()) == b.name()) return false;
        return true;
    }
    std::unordered_set<std::string_view> names;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (!names.insert(a.name()).second) return false;
    return true;
}

bool WellFormedNode(const pugi::xml_node& n) {
    const std::string_view value = n.value();
    if (!PlainCharacters(n.name()) || !PlainCharacters(value)) return false;
    switch (n.type()) {
        case pugi::node_pcdata:
            if (value.find("]]>") != std::string_view::npos || !ReferencesDefined(value)) return false;
            break;
        case pugi::node_comment:
            if (value.find("--") != std::string_view::npos || (!value.empty() && value.back() == '-')) return false;
            break;
        case pugi::node_declaration:
            // Only the very first thing in a document.
            if (n.parent() != n.root() || n.previous_sibling()) return false;
            break;
        default: break;
    }
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view text = a.value();
        if (!PlainCharacters(a.name()) || !PlainCharacters(text) || text.find('<') != std::string_view::npos ||
            !ReferencesDefined(text))
            return false;
    }
    return AttributeNamesDiffer(n);
}

// The checks of a well-formed document that the parser leaves out: one document element, no
// text beside it, every character and reference one a document may hold, attribute names that
// differ and values without "<", comments without "--", no "]]>" in text and a declaration
// only at the start.
bool WellFormed(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node top = doc.first_child(); top; top = top.next_sibling()) {
        if (top.type() == pugi::node_element) ++elements;
        if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata) return false;
    }
    if (elements != 1) return false;
    // Depth-first over the whole tree without recursion: documents may nest deeply.
    for (pugi::xml_node n = doc.first_child(); n;) {
        if (!WellFormedNode(n)) return false;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
    return true;
}

// The parser stops at a character zero and drops a lone surrogate without a word, so the bytes
// as read must hold neither: in UTF-16 no zero unit and every surrogate paired, in UTF-32 no zero
// and only Unicode scalar values, in any other encoding no zero byte. A cut-off last unit is
// malformed as well.
bool WholeCharacters(std::string_view bytes, pugi::xml_encoding encoding) {
    const bool wide16 = encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be;
    const bool wide32 = encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be;
    if (!wide16 && !wide32) return bytes.find('\0') == std::string_view::npos;
    const size_t width = wide16 ? 2 : 4;
    const bool bigEndian = encoding == pugi::encoding_utf16_be || encoding == pugi::encoding_utf32_be;
    if (bytes.size() % width != 0) return false;
    const auto unitAt = [&](size_t at) {
        uint32_t unit = 0;
        for (size_t k = 0; k < width; ++k) {
            const auto byte = static_cast<unsigned char>(bytes[at + (bigEndian ? k : width - 1 - k)]);
            unit = unit << 8 | byte;
        }
        return unit;
    };
    for (size_t at = 0; at < bytes.size(); at += width) {
        const uint32_t unit = unitAt(at);
        if (unit == 0 || unit > 0x10FFFF) return false;
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        // A surrogate: in UTF-16 a high half followed by a low half, in UTF-32 never.
        if (wide32 || unit > 0xDBFF || at + width >= bytes.size()) return false;
        const uint32_t low = unitAt(at + width);
        if (low < 0xDC00 || low > 0xDFFF) return false;
        at += width;
    }
    return true;
}

}  // namespace

struct TXmlDocument::Impl {
    pugi::xml_document doc;

    bool Load(std::string_view text, pugi::xml_encoding encoding) {
        const pugi::xml_parse_result checked = doc.load_buffer(text.data(), text.size(), kCheckOptions, encoding);
        const bool ok = checked && WholeCharacters(text, checked.encoding) && WellFormed(doc) &&
                        doc.load_buffer(text.data(), text.size(), kParseOptions, encoding) && doc.document_element();
        if (!ok) doc.reset();
        return ok;
    }
};

TXmlDocument::TXmlDocument() : impl_(std::make_unique<Impl>()) {}
TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::LoadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        impl_->doc.reset();
        return false;
    }
    return impl_->Load(bytes, pugi::encoding_auto);
}

bool TXmlDocument::LoadText(std::string_view text) {
    return impl_->Load(text, pugi::encoding_utf8);
}

TXmlNode TXmlDocument::Root() const {
    pugi::xml_node root = impl_->doc.document_element();
    return root ? TXmlNode(root.internal_object()) : TXmlNode();
}

TXmlNode::Kind TXmlNode::NodeKind() const {
    if (!handle_) return Kind::None;
    switch (Node(handle_).type()) {
        case pugi::node_element: return Kind::Element;
        case pugi::node_pcdata: return Kind::Text;
        case pugi::node_cdata: return Kind::CData;
        default: return Kind::Other;
    }
}

std::string TXmlNode::Name() const {
    switch (NodeKind()) {
        case Kind::Element: return Node(handle_).name();
        case Kind::Text: return "#text";
        case Kind::CData: return "#cdata-section";
        default: return {};
    }
}

std::string TXmlNode::Value() const {
    const Kind k = NodeKind();
    if (k == Kind::Text || k == Kind::CData) return Node(handle_).value();
    return {};
}

TXmlNode TXmlNode::Child(std::string_view name) const {
    if (!handle_) return {};
    for (pugi::xml_node c = Node(handle_).first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name()) return TXmlNode(c.internal_object());
    return {};
}

std::vector<TXmlNode> TXmlNode::Children() const {
    std::vector<TXmlNode> out;
    if (!handle_) return out;
    for (pugi::xml_node c = Node(handle_).first_child(); c; c = c.next_sibling())
        out.push_back(TXmlNode(c.internal_object()));
    return out;
}

bool TXmlNode::HasChildren() const { return handle_ && Node(handle_).first_child(); }

std::string TXmlNode::Attribute(std::string_view name, bool* found) const {
    if (found) *found = false;
    if (!handle_) return {};
    for (pugi::xml_attribute a = Node(handle_).first_attribute(); a; a = a.next_attribute()) {
        if (name == a.name()) {
            if (found) *found = true;
            return a.value();
        }
    }
    return {};
}
