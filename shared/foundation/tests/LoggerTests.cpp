// std::regex trips a false "may be used uninitialized" warning of GCC 12 in sanitizer builds.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "LogTestSupport.h"
#include "platform/process/Process.h"
#include "shared/foundation/zuntLogger.h"

using logtest::Lines;
using logtest::ReadFile;
using logtest::TempFolder;
using logtest::WriteFile;

namespace {

// The ruler of 61 equals signs that opens and closes every header and footer block. ExpectHeader
// and ExpectFooter compare whole lines against it, and RolloverAtMaximumSize searches for its
// second occurrence to measure a header.
const std::string kRule(61, '=');
// Regex for the time field in the shape FormatTime produces, e.g. "26/02/02-10:04:03 005": a
// two-digit year, month and day, the clock to the second, a space, then three millisecond digits.
const std::string kTime = R"(\d\d/\d\d/\d\d-\d\d:\d\d:\d\d \d\d\d)";

// regex_match succeeds only when the pattern covers the whole text, so a message placed in a
// pattern must have its regex metacharacters escaped, as the SetUnitIndex expectation does with
// its dot and brackets.
bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

// Pads the value to at least four hex digits and lets larger values widen. The line patterns rely
// on this giving the same digits FormatLine writes into the Px and Tx fields.
std::string Hex4(uint32_t v) { return SysFormat("%4.4x", {v}); }

// A log line as the current thread writes it, the time left as a pattern.
std::string LinePattern(const std::string& tag, const std::string& message) {
    // Takes the ids of the calling process and thread, so a line written by any other thread would
    // not match. The message is spliced in as regex text, not as a literal.
    return R"(\[)" + kTime + R"(\]\[)" + tag + R"(\]\[Px)" + Hex4(talvic::process::CurrentProcessId()) +
           R"(\]\[Tx)" + Hex4(talvic::process::CurrentThreadId()) + R"(\] )" + message;
}

// Writes an INI with one section "log" holding `body`; returns its path.
std::string Ini(const TempFolder& dir, const std::string& body) {
    // Always writes the fixed name LogCfg.ini, so a second call in the same folder replaces the
    // first file. Lines end in CR LF, as the logger's INI reader is given them everywhere.
    const std::string path = dir / "LogCfg.ini";
    WriteFile(path, "[log]\r\n" + body);
    return path;
}

// Checks the eight-line header that starts at index `at`. `created` chooses "Created-Time" for a
// file the logger made, or "Continued-Time" for one it appended to or reopened after a roll.
// Without a module handle, Application and Module both name the test program, and both version
// fields are empty.
void ExpectHeader(const std::vector<std::string>& lines, size_t at, bool created) {
    // A failing ASSERT here returns only from this helper, so the calling test goes on with its
    // later checks.
    ASSERT_GE(lines.size(), at + 8);
    const uint32_t pid = talvic::process::CurrentProcessId();
    EXPECT_EQ(lines[at], kRule);
    EXPECT_EQ(lines[at + 1], "\tCorvane log file");
    EXPECT_EQ(lines[at + 2], "\tSubject : Kelm Platform Running Information");
    EXPECT_TRUE(Matches(lines[at + 3], (created ? "\tCreated-Time: " : "\tContinued-Time: ") + kTime))
        << lines[at + 3];
    EXPECT_EQ(lines[at + 4], "\tApplication: " + talvic::process::ProgramPath());
    EXPECT_EQ(lines[at + 5], "\tModule: " + talvic::process::ProgramPath());
    EXPECT_EQ(lines[at + 6], "\tPID: " + std::to_string(pid) + " (0x" + Hex4(pid) + ") App ver: , Module ver: ");
    EXPECT_EQ(lines[at + 7], kRule);
}

// Checks the four-line footer at `at`. `ending` expects "End-Time", written when the file is
// closed; otherwise it expects "Continue-Time", which ends a file that was rolled away.
void ExpectFooter(const std::vector<std::string>& lines, size_t at, bool ending) {
    ASSERT_GE(lines.size(), at + 4);
    const uint32_t pid = talvic::process::CurrentProcessId();
    EXPECT_EQ(lines[at], kRule);
    EXPECT_TRUE(Matches(lines[at + 1], std::string("\tKelm Platform Running Information ") +
                                           (ending ? "End-Time: " : "Continue-Time: ") + kTime))
        << lines[at + 1];
    EXPECT_EQ(lines[at + 2], "\tPID: " + std::to_string(pid) + " (0x" + Hex4(pid) + ")");
    EXPECT_EQ(lines[at + 3], kRule);
}

}  // namespace

TEST(Logger, LineLayout) {
    // The year keeps two digits (2026 gives 26, 1999 gives 99). Every other field is zero-padded,
    // and milliseconds always take three digits.
    EXPECT_EQ(TzuntLogger::FormatTime(2026, 2, 2, 10, 4, 3, 5), "26/02/02-10:04:03 005");
    EXPECT_EQ(TzuntLogger::FormatTime(1999, 12, 31, 23, 59, 59, 999), "99/12/31-23:59:59 999");
    // The ids are padded to four hex digits but widen when needed (0x12345 keeps five). Trailing
    // spaces of the message stay, and every line ends in CR LF.
    EXPECT_EQ(TzuntLogger::FormatLine("26/02/02-10:04:03 005", "INF", 8, 0x1A2B, "text "),
              "[26/02/02-10:04:03 005][INF][Px0008][Tx1A2B] text \r\n");
    EXPECT_EQ(TzuntLogger::FormatLine("t", "ERR", 0x12345, 0, ""), "[t][ERR][Px12345][Tx0000] \r\n");
    struct Row {
        int32_t level;
        const char* tag;
    } tags[] = {{1, "ERR"}, {2, "WAN"}, {4, "INF"}, {8, "VBS"}, {16, "PRF"}, {32, "DBG"}, {0, "UNK"}, {3, "UNK"}, {64, "UNK"}};
    for (const auto& r : tags) EXPECT_EQ(TzuntLogger::LevelTag(r.level), r.tag) << r.level;
}

TEST(Logger, NewFileHasHeaderLinesAndFooter) {
    TempFolder dir("logger_new");
    TzuntLogger logger;
    ASSERT_TRUE(logger.Open(dir / "app.log", false, ""));
    logger.Info("hello %s %d", {"world", 7});
    logger.Error("TDataManager.SetUnitIndex Error[%s]", {"bad unit"});
    logger.Close();
    const auto lines = Lines(ReadFile(dir / "app.log"));
    // 8 header lines + 2 message lines + 4 footer lines = 14. The {…} lists feed the printf-style
    // placeholders.
    ASSERT_EQ(lines.size(), 14u);
    ExpectHeader(lines, 0, true);
    EXPECT_TRUE(Matches(lines[8], LinePattern("INF", "hello world 7"))) << lines[8];
    EXPECT_TRUE(Matches(lines[9], LinePattern("ERR", R"(TDataManager\.SetUnitIndex Error\[bad unit\])"))) << lines[9];
    ExpectFooter(lines, 10, true);
    // The last two bytes are CR LF, so the footer's final line is terminated like every other
    // line.
    EXPECT_EQ(ReadFile(dir / "app.log").substr(ReadFile(dir / "app.log").size() - 2), "\r\n");
}

// An existing file is appended to, never truncated. The header then says Continued-Time even when
// the old file was empty.
TEST(Logger, ReopeningContinuesTheFile) {
    struct Row {
        const char* name;
        std::string existing;
        std::string expectedStart;
    } rows[] = {
        {"non-empty file gets CR LF first", "old", "old\r\n"},
        {"empty file gets the header at once", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir("logger_reopen");
        WriteFile(dir / "app.log", r.existing);
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open(dir / "app.log", false, ""));
        logger.Close();
        const std::string text = ReadFile(dir / "app.log");
        // The old content must come first, unchanged. For "old" the logger adds CR LF so that its
        // header starts on a line of its own; an empty file gets no blank line.
        ASSERT_EQ(text.compare(0, r.expectedStart.size(), r.expectedStart), 0);
        ExpectHeader(Lines(text.substr(r.expectedStart.size())), 0, false);
    }
}

TEST(Logger, SecondOpenEndsTheFirstFileAndRestoresDefaults) {
    TempFolder dir("logger_second_open");
    TzuntLogger logger;
    // level=15 is the mask 1|2|4|8, so Verbose lines would be written to first.log.
    ASSERT_TRUE(logger.Open(Ini(dir, "file=" + (dir / "first.log") + "\r\nlevel=15\r\n"), true, "log"));
    EXPECT_EQ(logger.Cfg.Level, 15);
    // Opening again closes first.log with its End-Time footer. Because this open reads no INI,
    // every setting goes back to its default, so the level drops to 7 and Verbose (8) is filtered
    // out.
    ASSERT_TRUE(logger.Open(dir / "second.log", false, ""));
    EXPECT_EQ(logger.Cfg.Level, 7);
    logger.Verbose("not at the default level");
    logger.Close();
    const auto first = Lines(ReadFile(dir / "first.log"));
    // first.log holds only the 8-line header and the 4-line footer, so the footer starts at index
    // 8.
    ASSERT_EQ(first.size(), 12u);
    ExpectFooter(first, 8, true);
    EXPECT_EQ(ReadFile(dir / "second.log").find("not at the default level"), std::string::npos);
}

TEST(Logger, SettingsFromTheIniFile) {
    TempFolder dir("logger_cfg");
    TzuntLogCfg cfg;
    // A missing INI returns false and leaves the defaults in place: a ten-million-byte maximum and
    // no recorded path.
    EXPECT_FALSE(cfg.LoadFromFile(dir / "missing.ini", "log"));
    EXPECT_EQ(cfg.MaxSize, 10000000);
    EXPECT_EQ(cfg.CfgPath, "");

    // This non-default value shows that a successful load replaces it, not that it survives.
    cfg.MaxSize = 5;
    // The key FLUSH, the section name LOG and the hex value 0x1 all show that key and section
    // names ignore case, and that numbers may be written in hex.
    const std::string ini = Ini(dir, "FLUSH=1\r\noverwrite=0x1\r\nmaxsize=123\r\noutput=5\r\nlevel=15\r\ntitle=T\r\nfile=x.log\r\n");
    ASSERT_TRUE(cfg.LoadFromFile(ini, "LOG"));
    EXPECT_TRUE(cfg.Flush);
    EXPECT_TRUE(cfg.Overwrite);
    EXPECT_EQ(cfg.MaxSize, 123);
    EXPECT_EQ(cfg.Output, 5);
    EXPECT_EQ(cfg.Level, 15);
    EXPECT_EQ(cfg.Title, "T");
    EXPECT_EQ(cfg.FileName, "x.log");
    EXPECT_EQ(cfg.CfgPath, ini);

    // A missing section, or unreadable values, read the defaults, not the current values.
    WriteFile(dir / "other.ini", "[logger]\r\nmaxsize=abc\r\nlevel=3\r\n");
    ASSERT_TRUE(cfg.LoadFromFile(dir / "other.ini", ""));  // empty section means "logger"
    // "abc" cannot be read as a number, so MaxSize gets the default rather than the 123 loaded
    // just before. Flush is absent from this section and so falls back to false.
    EXPECT_EQ(cfg.MaxSize, 10000000);
    EXPECT_EQ(cfg.Level, 3);
    EXPECT_FALSE(cfg.Flush);
    // The file exists, so loading succeeds even though the section does not. Every value then
    // takes its default: level 7, file zunt.log and the default title.
    ASSERT_TRUE(cfg.LoadFromFile(dir / "other.ini", "nosuch"));
    EXPECT_EQ(cfg.Level, 7);
    EXPECT_EQ(cfg.FileName, "zunt.log");
    EXPECT_EQ(cfg.Title, "Kelm Platform Running Information");
}

// Level is a bit mask, not a threshold. The default 7 passes ERR, WAN and INF; 15 adds VBS; 1
// keeps only ERR; and 0x8 passes VBS while dropping all the more severe levels.
TEST(Logger, LevelMaskSelectsLines) {
    struct Row {
        const char* level;
        std::vector<std::string> tags;
    } rows[] = {
        {"", {"ERR", "WAN", "INF"}},
        {"level=15\r\n", {"ERR", "WAN", "INF", "VBS"}},
        {"level=1\r\n", {"ERR"}},
        {"level=0x8\r\n", {"VBS"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.level);
        TempFolder dir("logger_levels");
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open(Ini(dir, std::string("file=") + (dir / "app.log") + "\r\n" + r.level), true, "log"));
        logger.Error("e");
        logger.Warning("w");
        logger.Info("i");
        logger.Verbose("v");
        logger.Close();
        std::vector<std::string> tags;
        for (const auto& line : Lines(ReadFile(dir / "app.log")))
            if (line.size() > 27 && line[0] == '[') tags.push_back(line.substr(24, 3));
        EXPECT_EQ(tags, r.tags);
    }
}

// The output mask sends lines to the file with bit 1 and to the debug output sink with bit 4. With
// bit 1 clear, no file is created at all, yet Open still returns true.
TEST(Logger, OutputMaskSelectsFileAndDebuggerChannel) {
    struct Row {
        const char* output;
        bool file;
        bool debugger;
    } rows[] = {{"0", false, false}, {"1", true, false}, {"4", false, true}, {"5", true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.output);
        TempFolder dir("logger_output");
        std::string seen;
        // The sink collects whatever the logger sends to the debugger channel. It is reset to
        // nullptr after each row so that later tests do not append to a dead local.
        talvic::process::SetDebugOutputSink([&](std::string_view text) { seen.append(text); });
        TzuntLogger logger;
        EXPECT_TRUE(logger.Open(Ini(dir, "file=" + (dir / "app.log") + "\r\noutput=" + r.output + "\r\n"), true, "log"));
        logger.Error("message %d", {1});
        logger.Close();
        talvic::process::SetDebugOutputSink(nullptr);
        struct stat st;
        EXPECT_EQ(stat((dir / "app.log").c_str(), &st) == 0, r.file);
        if (r.file) {
            EXPECT_NE(ReadFile(dir / "app.log").find("][ERR]["), std::string::npos);
        }
        if (r.debugger) {
            // The debugger channel receives the same formatted line as the file, CR LF included.
            EXPECT_TRUE(Matches(seen, LinePattern("ERR", "message 1") + "\r\n")) << seen;
        } else {
            EXPECT_EQ(seen, "");
        }
    }
}

TEST(Logger, RolloverAtMaximumSize) {
    TempFolder dir("logger_roll");
    const std::string log = dir / "app.log";
    // The size of a new file's header, and of one line of this thread.
    {
        // The probe writes only a new file's header, flushes it, and is destroyed at the closing
        // brace before its text is read.
        TzuntLogger probe;
        ASSERT_TRUE(probe.Open(log, false, ""));
        probe.Flush();
    }
    const std::string probeText = ReadFile(log);
    // Searching from offset 1 skips the ruler at offset 0 and finds the header's closing ruler.
    // Adding its 61 characters and 2 for CR LF gives the header's byte count.
    const size_t header = probeText.find(kRule, 1) + kRule.size() + 2;
    std::filesystem::remove(log);
    const size_t line = TzuntLogger::FormatLine("26/02/02-10:04:03 005", "INF", talvic::process::CurrentProcessId(),
                                                talvic::process::CurrentThreadId(), "line 0")
                            .size();

    // After two lines the file holds exactly maxsize bytes: not rolled; the third line rolls it.
    TzuntLogger logger;
    ASSERT_TRUE(logger.Open(Ini(dir, "file=" + log + "\r\nmaxsize=" + std::to_string(header + line) + "\r\n"), true, "log"));
    logger.Info("line 1");
    logger.Info("line 2");
    logger.Flush();
    EXPECT_EQ(std::filesystem::file_size(log), header + 2 * line);
    EXPECT_EQ(dir.Files().size(), 2u);  // the INI and the log
    logger.Info("line 3");
    logger.Close();

    const auto files = dir.Files();  // LogCfg.ini, app.log, the rolled file
    ASSERT_EQ(files.size(), 3u);
    // The rolled file is renamed to the base name plus two groups of digits (6 and 9). This index
    // relies on dir.Files() listing it after LogCfg.ini and app.log.
    EXPECT_TRUE(Matches(files[2], R"(app_\d{6}_\d{9}\.log)")) << files[2];
    const auto rolled = Lines(ReadFile(dir / files[2]));
    ASSERT_EQ(rolled.size(), 14u);
    EXPECT_TRUE(Matches(rolled[9], LinePattern("INF", "line 2")));
    ExpectFooter(rolled, 10, false);
    const auto fresh = Lines(ReadFile(log));
    ASSERT_EQ(fresh.size(), 13u);
    ExpectHeader(fresh, 0, false);
    EXPECT_TRUE(Matches(fresh[8], LinePattern("INF", "line 3")));
    ExpectFooter(fresh, 9, true);
}

TEST(Logger, RolloverVariants) {
    struct Row {
        const char* name;
        const char* settings;
        // Zero marks the row where the count of rolled files is not fixed and the lines are
        // counted instead.
        size_t files;  // INI + logs after many lines
    } rows[] = {
        {"overwrite deletes the full file", "maxsize=600\r\noverwrite=1\r\n", 2},
        {"negative maxsize never rolls", "maxsize=-1\r\n", 2},
        {"rolls keep every file", "maxsize=600\r\n", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TempFolder dir("logger_roll_variants");
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open(Ini(dir, "file=" + (dir / "app.log") + "\r\n" + r.settings), true, "log"));
        // Forty lines of about 40 bytes each, plus headers, exceed 600 bytes several times, so the
        // rows with a limit roll more than once.
        for (int i = 0; i < 40; ++i) logger.Info("line %d", {i});
        logger.Close();
        const auto files = dir.Files();
        if (r.files != 0) {
            EXPECT_EQ(files.size(), r.files);
        } else {
            // Rolled names taken within one millisecond move on; no line is lost.
            int found = 0;
            for (const auto& f : files)
                for (const auto& line : Lines(ReadFile(dir / f)))
                    if (line.find("] line ") != std::string::npos) ++found;
            // The INI and the headers contain no "] line ", so exactly the forty written lines are
            // counted across all the files.
            EXPECT_EQ(found, 40);
            EXPECT_GT(files.size(), 5u);
        }
        // In every variant the last line written stays in the file with the configured name.
        EXPECT_NE(ReadFile(dir / "app.log").find("line 39"), std::string::npos);
    }
}

TEST(Logger, RelativeNamesAreTakenFromTheProgramFolder) {
    const std::string programFolder = talvic::process::FolderOf(talvic::process::ProgramPath());
    // The pid keeps test processes that run at the same time from sharing one folder in the
    // program's directory.
    const std::string sub = "found_rel_" + std::to_string(getpid());
    const std::string iniName = sub + ".ini";
    std::filesystem::create_directories(programFolder + "/" + sub);
    // The file= value uses a backslash separator, which FilePath reports as '/' below.
    WriteFile(programFolder + "/" + iniName, "[logger]\r\nfile=" + sub + "\\app.log\r\n");
    TempFolder elsewhere("logger_cwd");
    const auto cwd = std::filesystem::current_path();
    // The working folder is moved to an empty temporary folder, so nothing can be found relative
    // to it.
    std::filesystem::current_path(elsewhere.path());
    {
        // The INI is not in the working folder, so it is taken from beside the program.
        TzuntLogger logger;
        // The INI was written directly in the program folder, so the conf/ part of the given name
        // is not needed to find it.
        ASSERT_TRUE(logger.Open("conf/" + iniName, true, ""));
        // The relative log name from the INI is also resolved against the program folder, not the
        // working folder.
        EXPECT_EQ(logger.FilePath(), programFolder + "/" + sub + "/app.log");
        logger.Info("relative");
    }
    std::filesystem::current_path(cwd);
    // This runs after the inner block has destroyed the logger and the working folder has been
    // restored.
    EXPECT_NE(ReadFile(programFolder + "/" + sub + "/app.log").find("relative"), std::string::npos);
    std::filesystem::remove_all(programFolder + "/" + sub);
    std::filesystem::remove(programFolder + "/" + iniName);
}

TEST(Logger, ModuleOfALibrary) {
    // A library carrying a version stamp stands in for a plug-in that opens its own logger.
    const std::string library = std::string(TALVIC_BINARY_DIR) + "/bin/process_stamped_fixture.so";
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto moduleOf = reinterpret_cast<TModuleHandle (*)()>(dlsym(handle, "fixture_module"));
    ASSERT_NE(moduleOf, nullptr);
    TempFolder dir("logger_module");
    {
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open("module.log", false, "", moduleOf()));  // relative: beside the library
        ASSERT_NE(logger.Mutex, nullptr);
        // The mutex name ends in the module's file name, so each library and the program each get
        // their own mutex.
        EXPECT_EQ(logger.Mutex->Name(), "ZUNT_Logger_Mutex::process_stamped_fixture.so");
        EXPECT_EQ(logger.FilePath(), talvic::process::FolderOf(library) + "/module.log");
    }
    // The file is read after the block has destroyed the logger, then removed before the library
    // is unloaded.
    const auto lines = Lines(ReadFile(talvic::process::FolderOf(library) + "/module.log"));
    std::filesystem::remove(talvic::process::FolderOf(library) + "/module.log");
    dlclose(handle);
    ASSERT_GE(lines.size(), 8u);
    // Module names the library, while Application, checked by ExpectHeader elsewhere, still names
    // the program.
    EXPECT_EQ(lines[5], "\tModule: " + library);
    EXPECT_TRUE(Matches(lines[6], R"(\tPID: \d+ \(0x[0-9A-F]{4,}\) App ver: , Module ver: 1\.2\.3\.4)")) << lines[6];

    TzuntLogger programLogger;
    ASSERT_TRUE(programLogger.Open(dir / "app.log", false, ""));
    // A logger opened without a module handle names its mutex after the test executable.
    EXPECT_EQ(programLogger.Mutex->Name(), "ZUNT_Logger_Mutex::foundation_tests");
}

TEST(Logger, FailuresLeaveTheFileAlone) {
    TempFolder dir("logger_fail");
    {
        TzuntLogger logger;
        // The folder does not exist. Open fails, and later calls on this logger write nothing.
        EXPECT_FALSE(logger.Open(dir / "no/such/folder/app.log", false, ""));
        EXPECT_FALSE(logger.IsFileOpen());
        logger.Error("goes nowhere");
        logger.Close();
        // A second Close on a logger that never opened is harmless.
        logger.Close();
    }
    TzuntLogger holder;
    ASSERT_TRUE(holder.Open(dir / "app.log", false, ""));
    TzuntLogger second;
    // A log file is held for writing by one logger at a time, even within one process, so this
    // second Open fails.
    EXPECT_FALSE(second.Open(dir / "app.log", false, ""));  // held by another logger
    second.Error("not written");
    holder.Info("written");
    // While the holder keeps the file, plain reads of it still succeed.
    EXPECT_NE(ReadFile(dir / "app.log").find(kRule), std::string::npos);  // others may read it
    holder.Close();
    const std::string text = ReadFile(dir / "app.log");
    EXPECT_EQ(text.find("not written"), std::string::npos);
    EXPECT_NE(text.find("written"), std::string::npos);

    // A format that does not match raises to the caller and writes nothing.
    ASSERT_TRUE(holder.Open(dir / "app.log", false, ""));
    // A %d given a string, or a format with too few arguments, throws EConvertError to the caller.
    EXPECT_THROW(holder.Info("%d", {"text"}), EConvertError);
    EXPECT_THROW(holder.Error("%s %s", {"one"}), EConvertError);
    EXPECT_NO_THROW(holder.Verbose("%d", {"text"}));  // masked out: not even formatted
    holder.Close();
    // Reopening a file that ends in CR LF adds one more CR LF, which shows as an empty line. Then
    // come 8 header lines and 4 footer lines; neither throwing call nor the masked Verbose added a
    // line.
    EXPECT_EQ(Lines(ReadFile(dir / "app.log")).size(), Lines(text).size() + 1 + 8 + 4);
}

TEST(Logger, EveryLineIsInTheFileWhenTheCallReturns) {
    // The flush setting adds only a disk flush: readers see every line at once either way.
    for (const char* settings : {"", "flush=1\r\n"}) {
        SCOPED_TRACE(settings);
        TempFolder dir("logger_flush");
        TzuntLogger logger;
        ASSERT_TRUE(logger.Open(Ini(dir, "file=" + (dir / "app.log") + "\r\n" + settings), true, "log"));
        logger.Info("info line");
        // The line is in the file as soon as Info returns, with no Flush or Close.
        EXPECT_NE(ReadFile(dir / "app.log").find("info line"), std::string::npos);
        logger.Warning("warning line");
        EXPECT_NE(ReadFile(dir / "app.log").find("warning line"), std::string::npos);
    }
}

TEST(Logger, TextsCannotStartALineOfTheirOwn) {
    struct Row {
        const char* name;
        const char* format;
        std::string argument;
        const char* written;
    } rows[] = {
        {"CR LF in an argument", "page [%s]", "a\r\n[26/01/01-00:00:00 000][ERR][Px0001][Tx0001] forged",
         "page [a\\r\\n[26/01/01-00:00:00 000][ERR][Px0001][Tx0001] forged]"},
        {"LF alone, CR alone", "%s", "one\ntwo\rthree", "one\\ntwo\\rthree"},
        {"in the format text", "goto::\r\n%s\n", "x", "goto::\\r\\nx\\n"},
        {"VT and FF", "%s", "a\vb\fc", "a\\x0Bb\\x0Cc"},
        {"NUL, TAB, the file separators, the last C0", "%s", std::string("0\0\t\x1C\x1D\x1E\x1F", 7),
         "0\\x00\\x09\\x1C\\x1D\\x1E\\x1F"},
        {"DEL", "%s", "a\x7F", "a\\x7F"},
        {"an ANSI escape sequence", "goto::%s", "\x1B[2K\x1B[1A\x1B]0;t\x07", "goto::\\x1B[2K\\x1B[1A\\x1B]0;t\\x07"},
        {"NEL and the other C1 controls", "%s", "\xC2\x80\xC2\x85\xC2\x9B\xC2\x9F",
         "\\u0080\\u0085\\u009B\\u009F"},
        {"line and paragraph separators", "%s", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
        {"bidirectional controls and the byte order mark", "%s",
         "\xE2\x80\x8E\xE2\x80\x8F\xE2\x80\xAA\xE2\x80\xAE\xE2\x81\xA6\xE2\x81\xA9\xEF\xBB\xBF",
         "\\u200E\\u200F\\u202A\\u202E\\u2066\\u2069\\uFEFF"},
        {"their neighbours stay", "%s", "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE",
         "\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xEF\xBB\xBE"},
        {"bytes that are not UTF-8", "%s", "\x85|\x9B|\xC2|\xE2\x80|\xC0\x8A|\xED\xA0\x80|\xF4\x90\x80\x80|\xFF",
         "\\x85|\\x9B|\\xC2|\\xE2\\x80|\\xC0\\x8A|\\xED\\xA0\\x80|\\xF4\\x90\\x80\\x80|\\xFF"},
        {"printable UTF-8 stays", "%s", "\xC2\xA0\xE4\xBD\xA0\xE5\xA5\xBD \xE2\x80\xA7\xF0\x9F\x98\x80~",
         "\xC2\xA0\xE4\xBD\xA0\xE5\xA5\xBD \xE2\x80\xA7\xF0\x9F\x98\x80~"},
    };
    TempFolder dir("logger_line_breaks");
    TzuntLogger logger;
    ASSERT_TRUE(logger.Open(dir / "app.log", false, ""));
    // Each text once through a log call and once from a signal handler.
    for (const Row& row : rows) {
        logger.Info(row.format, {row.argument});
        // SysFormat formats first, because the signal-handler path takes a finished text and has
        // no argument list.
        logger.WriteFromSignalHandler(SysFormat(row.format, {row.argument}));
    }
    logger.Close();
    const auto lines = Lines(ReadFile(dir / "app.log"));
    // 8 header lines, two lines per row, and 4 footer lines. Any line break left in a message
    // would add a line and break this count.
    ASSERT_EQ(lines.size(), 8 + 2 * std::size(rows) + 4);
    for (size_t i = 0; i < 2 * std::size(rows); ++i) {
        SCOPED_TRACE(rows[i / 2].name);
        const std::string& line = lines[8 + i];
        EXPECT_EQ(line.substr(line.find("] ") + 2), rows[i / 2].written);
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    // FormatLine itself applies the same escaping, so every path that builds a line is covered.
    EXPECT_EQ(TzuntLogger::FormatLine("t", "INF", 1, 1, "a\r\nb"), "[t][INF][Px0001][Tx0001] a\\r\\nb\r\n");
}

TEST(Logger, TheLineOfASignalHandlerGoesStraightIntoTheFile) {
    TempFolder dir("logger_signal_line");
    TzuntLogger logger;
    ASSERT_TRUE(logger.Open(dir / "app.log", false, ""));
    logger.Info("before");
    // The message contains a CR LF, which must come out escaped like any other text.
    logger.WriteFromSignalHandler("Fatal signal SIGSEGV (11), bound module library: /m/X\r\n.so");
    logger.Info("after");
    const auto lines = Lines(ReadFile(dir / "app.log"));
    // 8 header lines plus before, the handler line and after. There is no footer, since the logger
    // is still open.
    ASSERT_EQ(lines.size(), 11u);
    const std::string& line = lines[9];
    // A handler line is always tagged ERR and carries the same process and thread fields as the
    // thread that wrote it.
    EXPECT_TRUE(Matches(line, LinePattern("ERR", R"(Fatal signal SIGSEGV \(11\), bound module library: /m/X\\r\\n\.so)")))
        << line;
    // Its local time, worked out without the time-zone functions, runs with the other lines'.
    const size_t timeLength = std::string("[26/02/02-10:04:03 005").size();
    // The time field starts with the year, then the month and day, and has a fixed width, so
    // comparing strings orders the times; equal times are allowed.
    EXPECT_LE(lines[8].substr(0, timeLength), line.substr(0, timeLength));
    EXPECT_LE(line.substr(0, timeLength), lines[10].substr(0, timeLength));

    // A message too long for the handler's buffer is cut; its line still ends, and the next
    // line starts on its own.
    logger.WriteFromSignalHandler(std::string(3000, 'x'));
    logger.Info("last");
    const auto more = Lines(ReadFile(dir / "app.log"));
    // The cut 3000-character line and "last" add exactly two lines to the 11.
    ASSERT_EQ(more.size(), 13u);
    // Only the lengths are printed on failure, since the line is thousands of characters long.
    EXPECT_TRUE(Matches(more[11], LinePattern("ERR", "x+"))) << more[11].size();
    EXPECT_TRUE(Matches(more[12], LinePattern("INF", "last"))) << more[12];
}

TEST(Logger, LinesOfAProcessThatAbortsAreKept) {
    TempFolder dir("logger_abort");
    const std::string path = dir / "child.log";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A zero core limit keeps the deliberate abort from leaving a core dump.
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        TzuntLogger logger;
        // _exit ends the child without a signal, which the parent reports as the child failing to
        // open its log.
        if (!logger.Open(path, false, "")) _exit(1);
        for (int i = 1; i <= 5; ++i) logger.Info("step %d", {i});
        // abort ends the child with no Close and no destructor, so only what each Info call had
        // already written can survive.
        std::abort();
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child could not open its log";
    const std::string text = ReadFile(path);
    // Each line is checked with its CR LF, so a line cut short at the abort would not count.
    for (int i = 1; i <= 5; ++i) EXPECT_NE(text.find("step " + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

TEST(Logger, ModuleLoggerFunctions) {
    TempFolder dir("logger_global");
    ASSERT_NE(GlobalLogger(), nullptr);
    CloseLog();  // closing a closed logger is harmless
    // The module-wide logger is not open yet, so this line goes nowhere.
    LogInfo("before open");
    ASSERT_TRUE(OpenLog(dir / "app.log", false, ""));
    LogInfo("info %d", {1});
    LogWarning("warn");
    LogVerbose("verbose");
    LogError("error %s", {std::string("e")});
    // CloseLog returns the module-wide logger to its default settings, which is what the level
    // check at the end relies on.
    CloseLog();
    CloseLog();
    // After CloseLog nothing more is written, even at the ERR level.
    LogError("after close");
    const std::string text = ReadFile(dir / "app.log");
    EXPECT_NE(text.find("][INF][") , std::string::npos);
    EXPECT_NE(text.find("][WAN]["), std::string::npos);
    // Verbose is outside the default mask of 7.
    EXPECT_EQ(text.find("verbose"), std::string::npos);
    EXPECT_EQ(text.find("before open"), std::string::npos);
    EXPECT_EQ(text.find("after close"), std::string::npos);
    EXPECT_EQ(GlobalLogger()->Cfg.Level, 7);  // back to the defaults
}
