/*
 * Checks the systemd unit writer. It covers the quoting of single command words against expected
 * text, the full unit text of a driver service, and the configs that must be refused. When
 * systemd-analyze is installed, it also checks that systemd itself parses written units and finds
 * the quoted program paths. Each table row names its case, so a failure message tells which one
 * broke.
 */
#include "platform/servicemanager/SystemdUnit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace talvic::services;

namespace {

TEST(SystemdUnit, QuotesACommandWordSoItReachesTheCommandUnchanged) {
    const struct {
        const char* name;
        std::string word;
        std::string quoted;
        // Rows that name no kind are quoted as arguments.
        systemd::TCommandWord kind = systemd::TCommandWord::Argument;
    } cases[] = {
        {"plain", "/opt/app/portdrv.ko", "\"/opt/app/portdrv.ko\""},
        {"blanks", "/opt/my app/portdrv.ko", "\"/opt/my app/portdrv.ko\""},
        {"quote", "/opt/a\"b", "\"/opt/a\\\"b\""},
        {"backslash", "/opt/a\\b", "\"/opt/a\\\\b\""},
        {"specifier", "/opt/100%n", "\"/opt/100%%n\""},
        {"variable", "/opt/$HOME/${X}", "\"/opt/$$HOME/$${X}\""},
        {"program_variable", "/opt/$HOME", "\"/opt/$HOME\"", systemd::TCommandWord::Program},
        {"newline_tab", "/opt/a\nb\tc", "\"/opt/a\\nb\\tc\""},
        {"control", std::string("/opt/a\x01" "b\x7f"), "\"/opt/a\\x01b\\x7f\""},
        {"utf8", "/opt/课程/portdrv.ko", "\"/opt/课程/portdrv.ko\""},
        {"empty", "", "\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(systemd::QuoteCommandWord(c.word, c.kind), c.quoted) << c.name;
    }
}

TEST(SystemdUnit, DriverServiceLoadsTheModuleAtStartAndBoot) {
    // Fields in the order Name, DisplayName, DriverFile.
    const auto text = systemd::UnitText({"WINIO", "WINIO", "/opt/my app/portdrv.ko"});
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "[Unit]\n"
              "Description=WINIO\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "RemainAfterExit=yes\n"
              "ExecStart=\"/sbin/insmod\" \"/opt/my app/portdrv.ko\"\n"
              "ExecStop=\"/sbin/rmmod\" \"/opt/my app/portdrv.ko\"\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
    EXPECT_EQ(systemd::UnitName("WINIO"), "WINIO.service");
}

TEST(SystemdUnit, RefusesWhatCannotBeWrittenAsAUnit) {
    const struct {
        const char* name;
        TServiceConfig config;
    } cases[] = {
        {"relative_driver", {"WINIO", "WINIO", "portdrv.ko"}},
        {"empty_driver", {"WINIO", "WINIO", ""}},
        {"zero_in_driver", {"WINIO", "WINIO", std::string("/opt/a\0b", 8)}},
        {"invalid_utf8_driver", {"WINIO", "WINIO", "/opt/\xff/portdrv.ko"}},
        {"empty_name", {"", "WINIO", "/opt/portdrv.ko"}},
        {"slash_in_name", {"a/b", "WINIO", "/opt/portdrv.ko"}},
        {"blank_in_name", {"WIN IO", "WINIO", "/opt/portdrv.ko"}},
        {"template_name", {"WINIO@", "WINIO", "/opt/portdrv.ko"}},
        {"long_name", {std::string(250, 'W'), "WINIO", "/opt/portdrv.ko"}},
        {"empty_display", {"WINIO", "", "/opt/portdrv.ko"}},
        {"newline_display", {"WINIO", "WIN\nExecStart=/bin/sh", "/opt/portdrv.ko"}},
        {"continued_display", {"WINIO", "WINIO\\", "/opt/portdrv.ko"}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(systemd::UnitText(c.config)) << c.name;
    }
}

// The tool's findings; nullopt when systemd-analyze is not installed.
std::optional<std::string> VerifyUnit(const fs::path& file) {
    // Probes for the tool first, so a missing tool returns nullopt instead of showing up as
    // findings.
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") != 0) return std::nullopt;
    // The exit status is appended to the tool's output, so a clean check reads exactly "exit 0\n"
    // and any finding or failure makes the comparison fail.
    const std::string command = "systemd-analyze verify '" + file.string() + "' 2>&1; echo \"exit $?\"";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string output;
    char buffer[512];
    while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
    return output;
}

TEST(SystemdUnit, SystemReadsTheQuotedDriverPathBackExactly) {
    char folder[] = "/tmp/servicemanager-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The check insists that a unit's programs exist. With the driver file itself as the
    // program, a passing check shows that systemd read back the very path that was written.
    // Program names may not hold quotes, backslashes or control characters: with those the
    // check shows only that the driver's word parses cleanly.
    const struct {
        const char* subfolder;
        bool asProgram;
    } cases[] = {
        {"plain", true},      {"my app", true},       {"100%n", true},
        {"$HOME ${X}", true}, {"课程", true},          {"x; sh", true},
        {"\"q\" a'b", false}, {"a\\b", false}, {"a\nb\x01", false},
    };
    // The program used for rows whose path cannot be a program name; the driver word still carries
    // the difficult path.
    const std::string plain = (fs::path(folder) / "plain" / "portdrv.ko").string();
    bool checked = false;
    for (const auto& c : cases) {
        const fs::path driver = fs::path(folder) / c.subfolder / "portdrv.ko";
        fs::create_directories(driver.parent_path());
        // A small shell script with owner permissions, so the file exists and is executable for
        // the check.
        std::ofstream(driver) << "#!/bin/sh\n";
        fs::permissions(driver, fs::perms::owner_all);
        const std::string program = c.asProgram ? driver.string() : plain;
        // Load and Unload are both set to the chosen program, and "WINIO 100%" also runs the
        // Description through '%' doubling.
        const auto text = systemd::UnitText({"WINIO", "WINIO 100%", driver.string()}, {program, program});
        ASSERT_TRUE(text) << c.subfolder;
        // Each row overwrites the same unit file.
        const fs::path file = fs::path(folder) / "WINIO.service";
        std::ofstream(file) << *text;
        const auto findings = VerifyUnit(file);
        // Without the tool, no row can be checked, so the loop stops and checked stays false.
        if (!findings) break;
        checked = true;
        EXPECT_EQ(*findings, "exit 0\n") << c.subfolder;
    }
    fs::remove_all(folder);
    // The skip comes after the cleanup, so the temporary folder is removed in either case.
    if (!checked) GTEST_SKIP() << "systemd-analyze is not installed";
}

}  // namespace
