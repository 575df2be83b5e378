#pragma once
// Read-only INI file: "[section]" lines, "key=value" lines, ";" or "#" comment lines.
// Sections and keys are found without regard to (ASCII) case; the first of duplicates wins;
// values are trimmed and one pair of enclosing quotes is removed. A missing or unreadable
// file reads like an empty one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const std::string& path);

    bool Loaded() const { return loaded_; }
    bool SectionExists(std::string_view section) const;

    std::string ReadString(std::string_view section, std::string_view key, const std::string& def) const;
    // Decimal, or hexadecimal after "0x" (or "$"); the default when missing or not a 32-bit number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // An integer that is true when non-zero.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Parses an integer the way ReadInteger does; false when the text is not one.
    static bool ParseInteger(std::string_view text, int32_t& out);

private:
    struct Entry {
        std::string section;  // lower-cased
        std::string key;      // lower-cased
        std::string value;
    };
    const std::string* Find(std::string_view section, std::string_view key) const;

    bool loaded_ = false;
    std::vector<std::string> sections_;  // lower-cased
    std::vector<Entry> entries_;
};
