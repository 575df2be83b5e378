#pragma once
// The machine-wide registry (HKEY_LOCAL_MACHINE) on this platform: one text file in the
// .reg export format, by default /etc/talvic/registry.reg; the environment variable
// TALVIC_REGISTRY_FILE names another file. Example:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Corvane\Talvic\1.0]
//   "resourcepath"="/srv/talvic/textbook"
//
// Values: "name"="text" (escapes \\ and \"), hex(2):.. for expandable text and hex(1):.. for
// text (UTF-16LE bytes), dword:XXXXXXXX, hex:.. and other hex(N):.. types; "name"=- deletes.
// The file may be UTF-8 (with or without a byte-order mark) or UTF-16LE with its mark.
// A missing or unreadable file, a missing key or a missing value read as absent.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TRegistryValueType : std::uint32_t {
    None = 0, Text = 1, ExpandText = 2, Binary = 3, DWord = 4, MultiText = 7, QWord = 11,
};

struct TRegistryValue {
    TRegistryValueType Type = TRegistryValueType::None;
    std::string Text;                 // for Text and ExpandText, as UTF-8
    std::vector<std::uint8_t> Data;   // raw bytes of every other type (a dword little-endian)
};

// The parsed content of one .reg file. Key paths and value names compare without regard to case;
// key paths are held without their "HKEY_LOCAL_MACHINE\" root.
class TRegistryFile {
public:
    // Parses .reg text (bytes as read from the file). Lines that do not parse are skipped;
    // a text without the header line gives an empty registry.
    static TRegistryFile Parse(std::string_view content);
    // Reads the file; an absent, unreadable or oversized file gives an empty registry.
    static TRegistryFile Load(const std::string& path);

    const TRegistryValue* Find(std::string_view key, std::string_view name) const;
    bool HasKey(std::string_view key) const;

private:
    std::map<std::string, std::map<std::string, TRegistryValue>> keys_;
};

// $TALVIC_REGISTRY_FILE when set and not empty, else "/etc/talvic/registry.reg".
std::string MachineRegistryFile();

// A text value under HKEY_LOCAL_MACHINE\key: plain or expandable text, as written (nothing is
// expanded). nullopt when the key or value is missing; ERegistryError when the value exists
// with another type.
std::optional<std::string> ReadMachineText(std::string_view key, std::string_view name);
