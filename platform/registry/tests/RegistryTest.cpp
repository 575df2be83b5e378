/*
 * Tests the .reg parser on in-memory texts: every value form, UTF-16 input with its mark, hostile
 * input, and the environment-chosen machine file read from a temporary file.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Written without the machine root; Find and ReadMachineText match it against keys stored with
// their root stripped.
constexpr const char* kKey = "SOFTWARE\\Corvane\\Talvic\\1.0";

struct TextCase {
    const char* name;
    std::string content;
    std::optional<std::string> expected;
};

// Each case parses its own text and looks up the same value; an expected nullopt means Find must
// return null.
TEST(RegistryFile, ReadsTextValuesOfEveryForm) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Talvic\\1.0]\r\n";
    // continued_hex joins two lines at the trailing backslash. deleted sets a value and then
    // removes it. no_header lacks the header, so nothing is read. unterminated has no closing
    // quote. bad_hex fails on its digits.
    const TextCase cases[] = {
        {"plain", header + "\"resourcepath\"=\"/srv/books\"\r\n", "/srv/books"},
        {"escapes", header + "\"resourcepath\"=\"E:\\\\Books\\\\ \\\"x\\\"\"\r\n", "E:\\Books\\ \"x\""},
        {"name_case", header + "\"ResourcePath\"=\"a\"\r\n", "a"},
        {"expandable_hex", header + "\"resourcepath\"=hex(2):25,00,41,00,25,00,00,00\r\n", "%A%"},
        {"continued_hex", header + "\"resourcepath\"=hex(2):2f,00,\\\r\n  78,00,00,00\r\n", "/x"},
        {"chinese_hex", header + "\"resourcepath\"=hex(1):2d,4e,87,65,00,00\r\n", "中文"},
        {"deleted", header + "\"resourcepath\"=\"a\"\r\n\"resourcepath\"=-\r\n", std::nullopt},
        {"missing_value", header + "\"other\"=\"a\"\r\n", std::nullopt},
        {"other_key", "REGEDIT4\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\n\"resourcepath\"=\"a\"\n", std::nullopt},
        {"no_header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Corvane\\Talvic\\1.0]\n\"resourcepath\"=\"a\"\n", std::nullopt},
        {"unterminated", header + "\"resourcepath\"=\"a\r\n", std::nullopt},
        {"bad_hex", header + "\"resourcepath\"=hex(2):zz,00\r\n", std::nullopt},
        {"utf8_mark", "\xEF\xBB\xBF" + header + "\"resourcepath\"=\"/m\"\n", "/m"},
    };
    for (const auto& c : cases) {
        TRegistryFile registry = TRegistryFile::Parse(c.content);
        const TRegistryValue* value = registry.Find(kKey, "resourcepath");
        if (!c.expected) {
            EXPECT_TRUE(value == nullptr) << c.name;
        } else {
            // ASSERT ends the test at the first missing value, so the dereference below never
            // meets null.
            ASSERT_TRUE(value != nullptr) << c.name;
            EXPECT_EQ(value->Text, *c.expected) << c.name;
        }
    }
}

TEST(RegistryFile, ReadsUtf16FilesAndOtherTypes) {
    // The key is written in another case than kKey, which checks that key lookup ignores case.
    std::string utf8 = "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\corvane\\TALVIC\\1.0]\r\n"
                       "\"n\"=dword:0000002a\r\n\"b\"=hex:01,02\r\n@=\"default\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // Each ASCII byte becomes one UTF-16LE unit with a zero high byte, after the FF FE mark.
    for (char c : utf8) {
        utf16 += c;
        utf16 += '\0';
    }
    TRegistryFile registry = TRegistryFile::Parse(utf16);
    // HasKey accepts the form with the root as well.
    ASSERT_TRUE(registry.HasKey(std::string("HKEY_LOCAL_MACHINE\\") + kKey));
    const TRegistryValue* number = registry.Find(kKey, "N");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->Type, TRegistryValueType::DWord);
    // 0x2a stored little-endian over four bytes.
    EXPECT_EQ(number->Data, (std::vector<std::uint8_t>{0x2a, 0, 0, 0}));
    ASSERT_TRUE(registry.Find(kKey, "b"));
    EXPECT_EQ(registry.Find(kKey, "b")->Type, TRegistryValueType::Binary);
    // The '@' default value is reached through the empty name.
    ASSERT_TRUE(registry.Find(kKey, ""));
    EXPECT_EQ(registry.Find(kKey, "")->Text, "default");
}

TEST(RegistryFile, SurvivesHostileInput) {
    // Each line breaks a parser rule: an empty or unclosed bracket, a quote with no name, an
    // unclosed type, an overlong type, a 9-digit dword, an empty byte, long runs of backslashes
    // taken as continuations, and a final unclosed string.
    std::string junk = "Windows Registry Editor Version 5.00\n[\n]\n[]\n\"=\n\"a\"=hex(:\n\"a\"=hex(ffffffffff):00\n"
                       "\"a\"=dword:123456789\n\"a\"=hex:0,,1\n\\\\\\\n" + std::string(1000, '\\') + "\n\"a\"=\"\\";
    TRegistryFile registry = TRegistryFile::Parse(junk);
    // No bracket line forms a valid key, so every value line is skipped; the test asks only for no
    // crash and nothing stored.
    EXPECT_FALSE(registry.Find("", "a"));
}

TEST(MachineRegistry, EnvironmentVariableNamesTheFileAndNonTextRaises) {
    // The pid in the name keeps parallel runs from sharing a file.
    fs::path file = fs::temp_directory_path() / ("registry_test_" + std::to_string(::getpid()) + ".reg");
    {
        std::ofstream out(file);
        out << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\" << kKey << "]\n"
            << "\"resourcepath\"=\"/srv/x\"\n\"number\"=dword:00000001\n";
    }
    ::setenv("TALVIC_REGISTRY_FILE", file.c_str(), 1);
    EXPECT_EQ(MachineRegistryFile(), file.string());
    // Each call reads the file again, so the lookups below see its current state.
    EXPECT_EQ(ReadMachineText(kKey, "resourcepath"), "/srv/x");
    EXPECT_EQ(ReadMachineText(kKey, "absent"), std::nullopt);
    EXPECT_EQ(ReadMachineText("SOFTWARE\\Nowhere", "resourcepath"), std::nullopt);
    // The dword value exists, so asking for it as text raises.
    EXPECT_THROW(ReadMachineText(kKey, "number"), ERegistryError);
    fs::remove(file);
    // Once the file is removed, the lookup reads as absent and raises nothing.
    EXPECT_EQ(ReadMachineText(kKey, "resourcepath"), std::nullopt);
    ::unsetenv("TALVIC_REGISTRY_FILE");
    // With the variable unset, the default path returns.
    EXPECT_EQ(MachineRegistryFile(), "/etc/talvic/registry.reg");
}

}  // namespace
