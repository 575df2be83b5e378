/*
 * Writes small INI files to the test temp folder and checks lookup, case folding, integer parsing,
 * defaults for missing files and tolerance of binary junk.
 */
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/ini/IniFile.h"

namespace {

std::string WriteIni(const std::string& name, const std::string& text) {
    // The process id in the name keeps parallel runs of the test binary from sharing a file.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

}  // namespace

TEST(IniFile, ReadsValuesTheUsualWay) {
    // The text starts with a byte order mark and uses CRLF endings. "top" comes before any section
    // and must not be found.
    const std::string path = WriteIni("found_ini_values.ini",
                                      "\xEF\xBB\xBF; comment\r\n"
                                      "top=ignored\r\n"
                                      "[Logger_Talvic]\r\n"
                                      "  Flush = 1 \r\n"
                                      "maxsize=0x10\r\n"
                                      "level=15\r\n"
                                      "neg=-7\r\n"
                                      "bad=12abc\r\n"
                                      "huge=99999999999\r\n"
                                      "allbits=0xFFFFFFFF\r\n"
                                      "title=\"  quoted  \"\r\n"
                                      "file=logs\\app.log\r\n"
                                      "empty=\r\n"
                                      "dup=first\r\n"
                                      "dup=second\r\n"
                                      "[other]\r\n"
                                      "level=3\r\n");
    const TIniFile ini(path);
    ASSERT_TRUE(ini.Loaded());
    EXPECT_TRUE(ini.SectionExists("LOGGER_talvic"));
    struct IntRow {
        const char* key;
        int32_t def;
        int32_t expected;
    } ints[] = {
        {"flush", 0, 1},     {"MAXSIZE", 0, 16}, {"level", 7, 15}, {"neg", 0, -7},
        {"bad", 5, 5},       {"huge", 5, 5},     {"allbits", 0, -1}, {"empty", 9, 9},
        {"missing", 11, 11}, {"top", 4, 4},
    };
    for (const auto& r : ints) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(ini.ReadInteger("logger_talvic", r.key, r.def), r.expected);
    }
    EXPECT_EQ(ini.ReadInteger("other", "level", 7), 3);
    EXPECT_TRUE(ini.ReadBool("logger_talvic", "flush", false));
    EXPECT_TRUE(ini.ReadBool("logger_talvic", "neg", false));
    EXPECT_FALSE(ini.ReadBool("other", "missing", false));
    // Inner spaces survive because trimming happens before the quotes are removed. The backslash
    // is kept as it is.
    EXPECT_EQ(ini.ReadString("logger_talvic", "title", "d"), "  quoted  ");
    EXPECT_EQ(ini.ReadString("logger_talvic", "file", "d"), "logs\\app.log");
    EXPECT_EQ(ini.ReadString("logger_talvic", "dup", "d"), "first");
    EXPECT_EQ(ini.ReadString("nosection", "file", "d"), "d");
}

TEST(IniFile, MissingOrUnreadableFileReadsDefaults) {
    // A path in a folder that does not exist and the temp folder itself, which is a directory,
    // both read as empty files.
    for (const std::string& path : {std::string("/nonexistent/found.ini"), ::testing::TempDir()}) {
        SCOPED_TRACE(path);
        const TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("logger", "level", 7), 7);
        EXPECT_EQ(ini.ReadString("logger", "file", "zunt.log"), "zunt.log");
        EXPECT_FALSE(ini.ReadBool("logger", "flush", false));
    }
}

TEST(IniFile, BinaryGarbageDoesNotBreakReading) {
    std::string junk;
    // Junk comes before the real section. Whatever the junk declares, the later "[s]" line makes s
    // current again, so k is found.
    for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) & 0xFF));
    const TIniFile ini(WriteIni("found_ini_junk.ini", junk + "\n[s]\nk=5\n"));
    EXPECT_EQ(ini.ReadInteger("s", "k", 0), 5);
}
