/*
 * Loads an INI file whole at construction into two lists: the lower-cased section names and the
 * section/key/value entries. Every read is answered by a linear scan of those lists. ReadInteger
 * and ReadBool use the same Find lookup as ReadString, then ParseInteger, and fall back to the
 * caller's default when the key is missing or not a number.
 */
#include "platform/ini/IniFile.h"

#include <fstream>
#include <sstream>

namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A line never keeps a newline because the constructor splits on '\n'. '\r' is trimmed so CRLF
// files read the same as LF files.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

TIniFile::TIniFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened leaves loaded_ false and both lists empty, so every read
    // returns its default.
    if (!f) return;
    std::stringstream buffer;
    buffer << f.rdbuf();
    if (f.bad()) return;
    loaded_ = true;
    std::string text = buffer.str();
    // A leading UTF-8 byte order mark is dropped so it does not hide the first line's comment or
    // section marker.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::string current;
    bool inSection = false;
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        std::string_view line = Trim(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            const size_t close = line.find(']');
            // The name runs to the first ']' or, without one, to the end of the line;
            // "[Logger_Talvic]" gives "logger_talvic". A repeated header adds the name again,
            // which SectionExists tolerates.
            current = Lower(Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            inSection = true;
            sections_.push_back(current);
            continue;
        }
        // Pairs before the first header belong to no section and are dropped.
        if (!inSection) continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        // Entries keep file order, so Find returns the first of duplicate keys.
        entries_.push_back({current, Lower(Trim(line.substr(0, eq))), std::string(value)});
    }
}

bool TIniFile::SectionExists(std::string_view section) const {
    const std::string s = Lower(section);
    for (const auto& name : sections_)
        if (name == s) return true;
    return false;
}

const std::string* TIniFile::Find(std::string_view section, std::string_view key) const {
    const std::string s = Lower(section), k = Lower(key);
    for (const auto& e : entries_)
        if (e.section == s && e.key == k) return &e.value;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, const std::string& def) const {
    const std::string* v = Find(section, key);
    return v ? *v : def;
}

bool TIniFile::ParseInteger(std::string_view text, int32_t& out) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    // "0x" alone is not taken as a prefix because the size must exceed 2, so it fails as a decimal
    // at 'x'. A lone "$" fails in the same way.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        // Checking after each digit keeps v below 2^36, so the multiply never overflows.
        // "99999999999" fails here.
        if (v > 0xFFFFFFFFull) return false;
    }
    if (base == 10) {
        // A negative decimal may reach 2147483648, so "-2147483648" is accepted as INT32_MIN.
        if (negative ? v > 0x80000000ull : v > 0x7FFFFFFFull) return false;
        out = negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
    } else {
        // Hexadecimal takes all 32 bits ("0xFFFFFFFF" is -1).
        const int32_t bits = static_cast<int32_t>(static_cast<uint32_t>(v));
        // Example: "-0x10" gives bits 16 and out -16; "0xFFFFFFFF" gives -1.
        out = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
    }
    return true;
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
    const std::string* v = Find(section, key);
    int32_t out;
    if (v && ParseInteger(*v, out)) return out;
    return def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    // The default goes in as 1 or 0, so any non-zero value, "-7" included, reads true.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}
