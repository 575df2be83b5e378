#pragma once
// An XML document read by short backslash paths below its document element:
// "modules\A@type" is the attribute "type" of the first element A inside the first element
// "modules". No operation raises: failures give false, an empty text or no list.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml/XmlDocument.h"

struct TDiadicItem {
    std::string Name;
    std::string Value;
};

using TShortDiadicItemList = std::array<TDiadicItem, 8>;

// At most eight (name, value) pairs, in the order they were added.
class TShortDiadicList {
public:
    TShortDiadicList() = default;
    // Index of the new item, or -1 (nothing changed) when the list is full.
    int32_t Add(const std::string& name, const std::string& value);
    // A copy of the item at index 0..Count-1 (not checked).
    TDiadicItem GetItem(int32_t index) const { return Items[static_cast<size_t>(index)]; }

    int32_t Capacity = 8;
    int32_t Count = 0;
    TShortDiadicItemList Items;
};

class TZuntXmlBase {
public:
    TZuntXmlBase() = default;

    // False, changing nothing, when the file does not exist; false on a read or parse error.
    bool LoadFromFile(const std::string& fileName);
    // Unless whole, the text is wrapped as "<xml>...</xml>" first. False on a parse error.
    bool LoadFromXml(const std::string& text, bool whole);

    // The attribute value (path ending in "@name") or the element's single text; empty when
    // not found, nothing is loaded, or the element holds more than one text.
    std::string GetValue(const std::string& path);
    // (name, text) of the element's child nodes, at most eight; nullptr when the element is
    // missing, the path names an attribute, it has no children or a child cannot be read.
    // The caller owns the list.
    std::unique_ptr<TShortDiadicList> GetChildList(const std::string& path);

    // Element names (empty ones dropped) and the attribute name (empty when none).
    static void SplitPath(const std::string& path, std::vector<std::string>& names, std::string& attribute);
    // Walks down from `start`, taking the first child element of each name.
    static TXmlNode FindNode(const std::vector<std::string>& names, TXmlNode start);

    std::string FileName;
    std::unique_ptr<TXmlDocument> Document;
    TXmlNode Root;

private:
    // The element's own text; false when it has other children than one text node.
    static bool ElementText(const TXmlNode& node, std::string& text);
};
