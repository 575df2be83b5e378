/*
 * Reads font family names from a TrueType/OpenType file or font collection without any font
 * library. Bounds-checked big-endian readers return nullopt past the end of the data. The code
 * finds the first face's table directory, follows it to the 'name' table, and collects every
 * family record it can decode. Each name appears once, in file order.
 */
#include "outside/flashplayer/DeviceFont.h"

#include "platform/text/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Big-endian fields of the font format; a read past the end gives nullopt.
std::optional<uint32_t> U32(std::string_view d, size_t at) {
    // When fewer than four bytes remain from at, the reader gives nullopt instead of reading past
    // the end.
    if (at + 4 > d.size()) return std::nullopt;
    return uint32_t(uint8_t(d[at])) << 24 | uint32_t(uint8_t(d[at + 1])) << 16 | uint32_t(uint8_t(d[at + 2])) << 8 |
           uint32_t(uint8_t(d[at + 3]));
}

std::optional<uint16_t> U16(std::string_view d, size_t at) {
    if (at + 2 > d.size()) return std::nullopt;
    return uint16_t(uint8_t(d[at]) << 8 | uint8_t(d[at + 1]));
}

// The 'name' table of the face whose table directory starts at `face`.
std::string_view NameTable(std::string_view data, size_t face) {
    // The face's table count is at offset 4. The table records follow from offset 12, 16 bytes
    // each: tag, checksum, offset, length.
    const auto tables = U16(data, face + 4);
    for (size_t i = 0; tables && i < *tables; ++i) {
        const size_t record = face + 12 + i * 16;
        const auto offset = U32(data, record + 8), length = U32(data, record + 12);
        // A truncated record ends the search.
        if (!offset || !length) return {};
        // A 'name' table that runs past the end of the data is skipped.
        if (data.substr(record, 4) == "name" && size_t(*offset) + *length <= data.size())
            return data.substr(*offset, *length);
    }
    return {};
}

}  // namespace

std::vector<std::string> FontFamilyNames(std::string_view data) {
    size_t face = 0;
    if (data.substr(0, 4) == "ttcf") {  // a collection: its header lists where each face starts
        // A collection header holds its tag, version and face count, then the face offsets, so
        // offset 12 gives the first face.
        const auto first = U32(data, 12);
        if (!first) return {};
        face = *first;
    }
    const std::string_view table = NameTable(data, face);
    // The name table holds its record count at 2 and its string storage start at 4. Records of 12
    // bytes begin at 6: platform, encoding, language, name id, length, offset.
    const auto count = U16(table, 2), strings = U16(table, 4);
    std::vector<std::string> names;
    for (size_t i = 0; count && strings && i < *count; ++i) {
        const size_t record = 6 + i * 12;
        const auto platform = U16(table, record), id = U16(table, record + 6), length = U16(table, record + 8),
                   offset = U16(table, record + 10);
        // A missing offset means the record was cut short, so the other fields read before it are
        // present too.
        if (!offset || *id != 1) continue;  // name 1: the family
        // Example: with strings at 100 and a record offset of 20, the text starts at byte 120 of
        // the table.
        const size_t at = size_t(*strings) + *offset;
        if (at + *length > table.size()) continue;
        const std::string_view text = table.substr(at, *length);
        std::string name;
        if (*platform == 0 || *platform == 3) {  // UTF-16, big-endian
            std::u16string wide;
            // An odd final byte is dropped.
            for (size_t c = 0; c + 1 < text.size(); c += 2) wide.push_back(char16_t(*U16(text, c)));
            name = talvic::text::Utf16ToUtf8(wide);
        } else if (*platform == 1 && std::all_of(text.begin(), text.end(), [](char c) { return c > 0; })) {
            name = std::string(text);  // Macintosh names: ASCII ones only
        }
        // A name already collected is skipped, so the first place it appears decides the order.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    return names;
}
