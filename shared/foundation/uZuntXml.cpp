/*
 * Loads an XML document from a file or from text and answers backslash-path queries against its
 * document element. SplitPath turns a path into element names and an optional attribute, and
 * FindNode walks down from Root through the first matching child at each step. ElementText accepts
 * an element only when it holds nothing or a single text or CDATA node. GetValue and GetChildList
 * combine these three steps.
 */
#include "shared/foundation/uZuntXml.h"

#include <sys/stat.h>

int32_t TShortDiadicList::Add(const std::string& name, const std::string& value) {
    // Count is checked against both Capacity and the fixed array of eight, so a larger Capacity
    // cannot write past Items.
    if (Count >= Capacity || Count >= static_cast<int32_t>(Items.size())) return -1;
    Items[static_cast<size_t>(Count)] = TDiadicItem{name, value};
    return Count++;
}

bool TZuntXmlBase::LoadFromFile(const std::string& fileName) {
    struct stat st;
    // Anything other than an existing regular file fails before the current document is touched.
    if (stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!Document) Document = std::make_unique<TXmlDocument>();
    // A failed load leaves no document behind: later reads give empty values.
    Root = TXmlNode();
    if (!Document->LoadFile(fileName)) return false;
    Root = Document->Root();
    FileName = fileName;
    return true;
}

bool TZuntXmlBase::LoadFromXml(const std::string& text, bool whole) {
    if (!Document) Document = std::make_unique<TXmlDocument>();
    Root = TXmlNode();
    if (!Document->LoadText(whole ? text : "<xml>" + text + "</xml>")) return false;
    Root = Document->Root();
    FileName.clear();
    return true;
}

void TZuntXmlBase::SplitPath(const std::string& path, std::vector<std::string>& names, std::string& attribute) {
    names.clear();
    attribute.clear();
    std::string elements = path;
    bool emptyLast = false;
    const size_t lastSlash = path.rfind('\\');
    // The '@' is looked for only in the last part, so "a@b\c" has no attribute and keeps "a@b" as
    // an element name.
    const size_t at = path.find('@', lastSlash == std::string::npos ? 0 : lastSlash + 1);
    if (at != std::string::npos) {
        attribute = path.substr(at + 1);
        elements = path.substr(0, at);
        // A last part that starts with "@" names an element with an empty name.
        emptyLast = at == 0 || path[at - 1] == '\\';
    }
    size_t start = 0;
    while (start < elements.size()) {
        size_t end = elements.find('\\', start);
        if (end == std::string::npos) end = elements.size();
        // Doubled, leading or trailing backslashes give no empty names.
        if (end > start) names.push_back(elements.substr(start, end - start));
        start = end + 1;
    }
    // For "a\@id" the names become "a" and "", so FindNode returns no node instead of reading the
    // attribute of a.
    if (emptyLast) names.emplace_back();
}

TXmlNode TZuntXmlBase::FindNode(const std::vector<std::string>& names, TXmlNode start) {
    TXmlNode node = start;
    for (const std::string& name : names) {
        if (!node || name.empty()) return TXmlNode();
        node = node.Child(name);
    }
    return node;
}

bool TZuntXmlBase::ElementText(const TXmlNode& node, std::string& text) {
    const std::vector<TXmlNode> children = node.Children();
    text.clear();
    if (children.empty()) return true;
    if (children.size() == 1 &&
        (children[0].NodeKind() == TXmlNode::Kind::Text || children[0].NodeKind() == TXmlNode::Kind::CData)) {
        text = children[0].Value();
        return true;
    }
    return false;
}

std::string TZuntXmlBase::GetValue(const std::string& path) {
    if (!Root) return {};
    std::vector<std::string> names;
    std::string attribute;
    SplitPath(path, names, attribute);
    const TXmlNode node = FindNode(names, Root);
    if (!node) return {};
    if (!attribute.empty()) return node.Attribute(attribute);
    std::string text;
    if (!ElementText(node, text)) return {};
    return text;
}

std::unique_ptr<TShortDiadicList> TZuntXmlBase::GetChildList(const std::string& path) {
    if (!Root) return nullptr;
    std::vector<std::string> names;
    std::string attribute;
    SplitPath(path, names, attribute);
    // An '@' in an earlier part, which SplitPath keeps inside an element name, also refuses the
    // list.
    if (!attribute.empty() || path.find('@') != std::string::npos) return nullptr;
    const TXmlNode node = FindNode(names, Root);
    if (!node || !node.HasChildren()) return nullptr;
    auto list = std::make_unique<TShortDiadicList>();
    for (const TXmlNode& child : node.Children()) {
        std::string text;
        if (child.NodeKind() == TXmlNode::Kind::Element) {
            if (!ElementText(child, text)) return nullptr;
        } else {
            // Non-element children give their own value directly.
            text = child.Value();
        }
        // When a ninth child arrives Add fails, so the walk stops and the list keeps the first
        // eight.
        if (list->Add(child.Name(), text) < 0) break;
    }
    return list;
}
