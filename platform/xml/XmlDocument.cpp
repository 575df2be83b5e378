#include "platform/xml/XmlDocument.h"

#include <pugixml.hpp>

namespace {

pugi::xml_node Node(void* handle) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(handle));
}

// Elements, texts and character data; comments and whitespace-only texts are dropped.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                   pugi::parse_eol;

}  // namespace

struct TXmlDocument::Impl {
    pugi::xml_document doc;
};

TXmlDocument::TXmlDocument() : impl_(std::make_unique<Impl>()) {}
TXmlDocument::~TXmlDocument() = default;

bool TXmlDocument::LoadFile(const std::string& path) {
    const pugi::xml_parse_result r = impl_->doc.load_file(path.c_str(), kParseOptions);
    if (!r || !impl_->doc.document_element()) {
        impl_->doc.reset();
        return false;
    }
    return true;
}

bool TXmlDocument::LoadText(std::string_view text) {
    const pugi::xml_parse_result r =
        impl_->doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
    if (!r || !impl_->doc.document_element()) {
        impl_->doc.reset();
        return false;
    }
    return true;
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
