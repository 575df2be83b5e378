#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

#include <fstream>
#include <iterator>

namespace {

pugi::xml_node Node(void* handle) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

// Elements, texts and character data; comments and whitespace-only texts are dropped.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol;
// The first pass keeps text outside the document element and leaves references as written,
// so that the checks below can see them.
constexpr unsigned kCheckOptions = (kParseOptions & ~pugi::parse_escapes) | pugi::parse_fragment;

bool IsDigits(std::string_view s, bool hex) {
    if (s.empty()) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))) return false;
    return true;
}

// Every "&" of a raw text starts one of the five predefined entities or a character reference.
bool ReferencesDefined(std::string_view text) {
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
        const size_t end = text.find(';', at);
        if (end == std::string_view::npos) return false;
        const std::string_view name = text.substr(at + 1, end - at - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") continue;
        if (name.size() > 1 && name[0] == '#' &&
            (name[1] == 'x' ? IsDigits(name.substr(2), true) : IsDigits(name.substr(1), false)))
            continue;
        return false;
    }
    return true;
}

// The checks of a well-formed document that the parser leaves out: one document element,
// no text beside it, no reference to an undefined entity (nor a bare "&").
bool WellFormed(const pugi::xml_document& doc) {
    int elements = 0;
    for (pugi::xml_node top = doc.first_child(); top; top = top.next_sibling()) {
        if (top.type() == pugi::node_element) ++elements;
        if (top.type() == pugi::node_pcdata || top.type() == pugi::node_cdata) return false;
    }
    if (elements != 1) return false;
    // Depth-first over the whole tree without recursion: documents may nest deeply.
    for (pugi::xml_node n = doc.document_element(); n;) {
        if (n.type() == pugi::node_pcdata && !ReferencesDefined(n.value())) return false;
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
            if (!ReferencesDefined(a.value())) return false;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && !n.next_sibling()) n = n.parent();
        if (n) n = n.next_sibling();
    }
    return true;
}

}  // namespace

struct TXmlDocument::Impl {
    pugi::xml_document doc;

    bool Load(const void* data, size_t size, pugi::xml_encoding encoding) {
        const bool ok = doc.load_buffer(data, size, kCheckOptions, encoding) && WellFormed(doc) &&
                        doc.load_buffer(data, size, kParseOptions, encoding) && doc.document_element();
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
    return impl_->Load(bytes.data(), bytes.size(), pugi::encoding_auto);
}

bool TXmlDocument::LoadText(std::string_view text) {
    return impl_->Load(text.data(), text.size(), pugi::encoding_utf8);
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
