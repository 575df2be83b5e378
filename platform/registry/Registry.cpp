/*
 * Reads a registry file in .reg export text format into a map from key paths to named values.
 * Parse decodes the bytes to UTF-8 and joins lines ending in a backslash. It then requires the
 * header line and walks key sections and value lines. Key paths lose their machine root, and keys
 * and names are stored upper-cased, so lookups ignore case. Find and HasKey normalize their
 * arguments the same way. ReadMachineText loads the chosen file again on each call and accepts
 * only the two text types.
 */
#include "platform/registry/Registry.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// Load refuses files over 16 MiB.
constexpr std::size_t kMaxFileSize = 16u << 20;

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A trailing '\r' is stripped as well, so CRLF lines lose their carriage return.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Encodes one code point in 1 to 4 bytes chosen by range. Example: U+00E9 gives 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16LE bytes to UTF-8, up to the first NUL; a lone surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(const std::uint8_t* bytes, std::size_t size) {
    std::string out;
    // An odd trailing byte never forms a unit and is ignored.
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        std::uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
        if (unit == 0) break;
        // A high surrogate followed by a low one forms one code point. Example: 0xD83D with 0xDE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < size) {
            std::uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
        AppendUtf8(out, unit);
    }
    return out;
}

// Parses a quoted string with \\ and \" escapes starting at text[pos] == '"'.
std::optional<std::string> ParseQuoted(std::string_view text, std::size_t& pos) {
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"')) c = text[++pos];
        out += c;
    }
    return std::nullopt;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "aa,bb,cc" (blanks allowed around bytes); nullopt when malformed.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    text = Trim(text);
    // An empty list is valid and gives zero bytes, as in "hex:".
    if (text.empty()) return bytes;
    std::size_t pos = 0;
    for (;;) {
        std::size_t comma = text.find(',', pos);
        std::string_view piece = Trim(text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos));
        // Each byte needs one or two hex digits. "0,,1" and a trailing comma both yield an empty
        // piece and fail.
        if (piece.empty() || piece.size() > 2) return std::nullopt;
        int value = 0;
        for (char c : piece) {
            int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + digit;
        }
        bytes.push_back(static_cast<std::uint8_t>(value));
        if (comma == std::string_view::npos) return bytes;
        pos = comma + 1;
    }
}

std::optional<TRegistryValue> ParseData(std::string_view data) {
    TRegistryValue value;
    data = Trim(data);
    if (!data.empty() && data.front() == '"') {
        std::size_t pos = 0;
        auto text = ParseQuoted(data, pos);
        // Anything but blanks after the closing quote makes the whole value invalid.
        if (!text || !Trim(data.substr(pos)).empty()) return std::nullopt;
        value.Type = TRegistryValueType::Text;
        value.Text = std::move(*text);
        return value;
    }
    // Only the first 8 characters are lowercased, which is enough to test the "dword:" and "hex"
    // prefixes without regard to case.
    std::string lower(data.substr(0, std::min<std::size_t>(data.size(), 8)));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("dword:", 0) == 0) {
        std::string_view digits = Trim(data.substr(6));
        // At most 8 hex digits fit 32 bits, so "123456789" fails. The number is stored
        // little-endian: 0x2a becomes 2a,00,00,00.
        if (digits.empty() || digits.size() > 8) return std::nullopt;
        std::uint32_t number = 0;
        for (char c : digits) {
            int digit = HexDigit(c);
            if (digit < 0) return std::nullopt;
            number = number * 16 + static_cast<std::uint32_t>(digit);
        }
        value.Type = TRegistryValueType::DWord;
        for (int i = 0; i < 4; ++i) value.Data.push_back(static_cast<std::uint8_t>(number >> (8 * i)));
        return value;
    }
    if (lower.rfind("hex", 0) != 0) return std::nullopt;
    std::size_t pos = 3;
    std::uint32_t type = static_cast<std::uint32_t>(TRegistryValueType::Binary);
    if (pos < data.size() && data[pos] == '(') {
        std::size_t close = data.find(')', pos);
        // The type needs 1 to 8 hex digits between the parentheses; "hex()" and a 9-digit type
        // fail.
        if (close == std::string_view::npos || close == pos + 1 || close - pos > 9) return std::nullopt;
        type = 0;
        for (std::size_t i = pos + 1; i < close; ++i) {
            int digit = HexDigit(data[i]);
            if (digit < 0) return std::nullopt;
            type = type * 16 + static_cast<std::uint32_t>(digit);
        }
        pos = close + 1;
    }
    if (pos >= data.size() || data[pos] != ':') return std::nullopt;
    auto bytes = ParseHexBytes(data.substr(pos + 1));
    if (!bytes) return std::nullopt;
    // Any type number is cast into the enum, so types without a named member keep their raw
    // number.
    value.Type = static_cast<TRegistryValueType>(type);
    // hex(1) and hex(2) bytes are decoded into Text and leave Data empty.
    if (value.Type == TRegistryValueType::Text || value.Type == TRegistryValueType::ExpandText)
        value.Text = Utf16LeToUtf8(bytes->data(), bytes->size());
    else
        value.Data = std::move(*bytes);
    return value;
}

// Trims, upper-cases, then strips the full or short machine root; "hklm\\Software" becomes
// "SOFTWARE". Other roots stay in the key.
std::string NormalizeKey(std::string_view key) {
    std::string upper = Upper(Trim(key));
    for (std::string_view root : {"HKEY_LOCAL_MACHINE\\", "HKLM\\"}) {
        if (upper.rfind(root, 0) == 0) return upper.substr(root.size());
    }
    return upper;
}

// The file's text as UTF-8, from UTF-8 (optional mark) or UTF-16LE with its mark.
std::string DecodeFile(std::string_view content) {
    // UTF-16LE is detected only by its FF FE mark; without the mark, the bytes are taken as UTF-8.
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
        static_cast<unsigned char>(content[1]) == 0xFE) {
        // A NUL ends the text: it has no place in a .reg file.
        return Utf16LeToUtf8(reinterpret_cast<const std::uint8_t*>(content.data()) + 2, content.size() - 2);
    }
    if (content.size() >= 3 && content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
    return std::string(content);
}

}  // namespace

TRegistryFile TRegistryFile::Parse(std::string_view content) {
    TRegistryFile registry;
    const std::string text = DecodeFile(content);
    std::vector<std::string> lines;
    std::string pending;
    std::size_t start = 0;
    // The `<=` lets an empty text, or a text ending in '\n', still produce a final empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view raw = std::string_view(text).substr(start, end == std::string::npos ? text.npos : end - start);
        std::string_view line = Trim(raw);
        // A hex value may continue on the next line after a trailing backslash.
        if (!line.empty() && line.back() == '\\' && line.front() != '[') {
            // Both parts are already trimmed, so "2f,00,\\" followed by "  78,00" joins into
            // "2f,00,78,00".
            pending += line.substr(0, line.size() - 1);
        } else {
            pending += line;
            lines.push_back(std::move(pending));
            pending.clear();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // A text ending in a continuation still keeps what was joined so far.
    if (!pending.empty()) lines.push_back(std::move(pending));

    bool headerSeen = false;
    std::map<std::string, TRegistryValue>* current = nullptr;
    for (const std::string& entry : lines) {
        std::string_view line = Trim(entry);
        // Blank lines and ';' comments are skipped, also before the header.
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            // The first other line must be one of the two header forms; otherwise the registry
            // stays empty.
            if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4") return registry;
            headerSeen = true;
            continue;
        }
        if (line.front() == '[') {
            // Reset first, so that value lines after a malformed or deleting section are dropped
            // instead of going into the previous key.
            current = nullptr;
            if (line.back() != ']' || line.size() < 3 || line[1] == '-') continue;  // deletions add nothing
            // Repeated sections for the same key merge into one map.
            current = &registry.keys_[NormalizeKey(line.substr(1, line.size() - 2))];
            continue;
        }
        if (!current) continue;
        std::string name;
        std::size_t pos = 0;
        // '@' is the default value, stored under the empty name.
        if (line.front() == '@') {
            pos = 1;
        } else {
            auto quoted = ParseQuoted(line, pos);
            if (!quoted) continue;
            name = std::move(*quoted);
        }
        std::string_view rest = Trim(line.substr(pos));
        if (rest.empty() || rest.front() != '=') continue;
        rest = Trim(rest.substr(1));
        // "=-" removes a value set earlier in the same key.
        if (rest == "-") {
            current->erase(Upper(name));
            continue;
        }
        // A later line replaces an earlier value of the same name. Data that does not parse skips
        // the line and leaves any earlier value in place.
        if (auto value = ParseData(rest)) (*current)[Upper(name)] = std::move(*value);
    }
    return registry;
}

TRegistryFile TRegistryFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string content;
    char buffer[65536];
    // The loop also runs for the last partial chunk, where read fails but gcount is above zero.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        // Checked as data arrives, so an oversized file is dropped before all of it is read.
        if (content.size() > kMaxFileSize) return {};
    }
    return Parse(content);
}

const TRegistryValue* TRegistryFile::Find(std::string_view key, std::string_view name) const {
    auto k = keys_.find(NormalizeKey(key));
    if (k == keys_.end()) return nullptr;
    auto v = k->second.find(Upper(name));
    return v == k->second.end() ? nullptr : &v->second;
}

bool TRegistryFile::HasKey(std::string_view key) const {
    return keys_.count(NormalizeKey(key)) != 0;
}

std::string MachineRegistryFile() {
    const char* file = std::getenv("TALVIC_REGISTRY_FILE");
    // A variable set to an empty string counts as unset.
    if (file && *file) return file;
    return "/etc/talvic/registry.reg";
}

std::optional<std::string> ReadMachineText(std::string_view key, std::string_view name) {
    // The file is read and parsed on every call, so edits are seen at once and no state is kept.
    TRegistryFile registry = TRegistryFile::Load(MachineRegistryFile());
    const TRegistryValue* value = registry.Find(key, name);
    if (!value) return std::nullopt;
    // An existing value of another type raises instead of returning nullopt, so a wrong type stays
    // distinct from a missing value.
    if (value->Type != TRegistryValueType::Text && value->Type != TRegistryValueType::ExpandText)
        throw ERegistryError("Invalid data type for '" + std::string(name) + "'");
    return value->Text;
}
