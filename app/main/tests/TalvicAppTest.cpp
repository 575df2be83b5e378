// talvicApp itself, started offscreen on private copies of the demo installation and driven
// through its pages and its quit message; its message boxes are answered and recorded
// (TALVIC_MESSAGE_BOX_FILE). Each test starts as few programs as it can: every start brings
// up the web engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "app/main/testing/ProgramRun.h"
#include "app/model/tests/ModelFixture.h"
#include "platform/headlessqt/HeadlessQt.h"
#include "content/DemoTree.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/json/JsonText.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/uGlobvar.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using model_test::ReadFile;
using talvic::apptest::Occurrences;
using talvic::apptest::TProgramRun;

// Generous: the sanitizer builds start the web engine slowly on a busy machine.
constexpr auto kPatience = 90s;

class TalvicAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = talvic::demo::CopyDemoTree(std::string("app_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Verbose lines too: the preview's document is one.
        const fs::path logSettings = root_ / "bin" / "LogCfg.ini";
        std::string settings = ReadFile(logSettings.string());
        settings.replace(settings.find("level=7"), 7, "level=15");
        std::ofstream(logSettings, std::ios::trunc) << settings;
        // Short: the quit message's socket lies in the runtime folder.
        char scratch[] = "/tmp/talvic-app-XXXXXX";
        ASSERT_TRUE(mkdtemp(scratch));
        scratch_ = scratch;
        settings_ = HeadlessQtEnvironment(scratch_.string());
        settings_.emplace_back("TALVIC_AUDIO_DEVICE", "virtual");
        settings_.emplace_back("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-app-test.reg");
        settings_.emplace_back("TALVIC_MESSAGE_BOX_FILE", BoxFile().string());
        // The quit message is sent to the program's runtime folder.
        for (const auto& [name, value] : settings_)
            if (name == "XDG_RUNTIME_DIR") ::setenv(name.c_str(), value.c_str(), 1);
    }
    void TearDown() override {
        fs::remove_all(root_);
        fs::remove_all(scratch_);
    }

    // Settings in `extra` replace those of the same name.
    std::unique_ptr<TProgramRun> Start(const TEnvironment& extra = {}, TProgramRun::TOutput output = TProgramRun::TOutput::Inherit) {
        TEnvironment settings;
        for (const auto& setting : settings_)
            if (std::none_of(extra.begin(), extra.end(), [&](const auto& e) { return e.first == setting.first; }))
                settings.push_back(setting);
        settings.insert(settings.end(), extra.begin(), extra.end());
        auto run = std::make_unique<TProgramRun>((root_ / "bin" / "talvicApp").string(), std::vector<std::string>{}, settings, output);
        EXPECT_GT(run->Pid(), 0);
        return run;
    }

    fs::path BoxFile() const { return root_ / "boxes.jsonl"; }
    std::string LogText() const { return ReadFile((root_ / "log" / "talvic.log").string()); }
    std::vector<TJsonValue> Boxes() const {
        std::vector<TJsonValue> boxes;
        std::istringstream lines(ReadFile(BoxFile().string()));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) boxes.push_back(JsonParse(line));
        return boxes;
    }

    // Waits until `done` holds; false when the program ended first or the time ran out.
    bool WaitWhileRunning(TProgramRun& run, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            if (!run.Running()) return done();
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool WaitForLog(TProgramRun& run, const std::string& line) {
        return WaitWhileRunning(run, [&] { return LogText().find(line) != std::string::npos; });
    }
    // The same for a line that `run` itself logged (the log may hold earlier runs' lines).
    bool WaitForLogOf(TProgramRun& run, const std::string& line) {
        return WaitWhileRunning(run, [&] {
            const std::string log = LogText();
            const size_t own = log.find(PidTag(run));
            return own != std::string::npos && log.find(line, own) != std::string::npos;
        });
    }
    // Sends the quit message and gives the exit code.
    std::optional<int> Quit(TProgramRun& run) {
        if (!talvic::appmessage::SendAppMessage("talvic_app_msg", "1")) return std::nullopt;
        return run.WaitForExit(kPatience);
    }
    // A private runtime folder other than the one the programs get by default.
    std::string OtherRuntimeFolder() {
        const fs::path folder = scratch_ / "other-runtime";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all);
        return folder.string();
    }
    static std::string PidTag(const TProgramRun& run) {
        char tag[32];
        std::snprintf(tag, sizeof tag, "[Px%04X]", static_cast<unsigned>(run.Pid()));
        return tag;
    }

    void ExecStudyRecords(const std::string& sql) { model_test::ExecScript(root_ / "studyrecord" / StudyRecordDBName, sql); }
    std::string StudyRecordValue(const std::string& sql) {
        TSQLiteDatabase db((root_ / "studyrecord" / StudyRecordDBName).string());
        auto table = db.GetTable(sql);
        return table->RowCount() > 0 ? table->FieldAsString(0) : std::string();
    }

    // A web-page module of the test: its page, a copy of the demo's page-module library, and
    // its entry in the program's configuration.
    void AddPageModule(const std::string& name, const std::string& page) {
        fs::create_directories(root_ / "modules" / name);
        std::ofstream(root_ / "modules" / name / (name + ".htm")) << page;
        if (name != "CourseSelect")
            fs::copy_file(root_ / "modules" / "CourseSelect" / "CourseSelect.so", root_ / "modules" / name / (name + ".so"),
                          fs::copy_options::overwrite_existing);
        AddToConfiguration(name, "htm");
    }
    void AddToConfiguration(const std::string& name, const std::string& type) {
        const fs::path config = root_ / "bin" / "talvicApp.config";
        std::string text = ReadFile(config.string());
        text.replace(text.find("</modules>"), 0, "<" + name + " type=\"" + type + "\"/>");
        std::ofstream(config, std::ios::trunc) << text;
    }

    fs::path root_;
    fs::path scratch_;
    TEnvironment settings_;
};

void ExpectEndsWithFooter(const std::string& log) { EXPECT_TRUE(talvic::apptest::EndsWithFooter(log)) << log; }

// The movie control names each movie it starts ("playing <movie>") at the information level.
const TEnvironment kMovieStarts = {{"QT_LOGGING_RULES", "qt.webenginecontext.info=false;talvic.flashplayer.info=true"}};
bool RankMoviePlays(const std::string& line) {
    return line.find("playing") != std::string::npos && line.find("Rank.swf") != std::string::npos;
}

TEST_F(TalvicAppTest, FirstRunSecondInstanceQuitMessageAndSecondRun) {
    // A learner whose character is unset: the start-up gives the theme's first one (Lily).
    ExecStudyRecords("insert into virtualcharacters (BookId, VirtualCharactersId, LastScore, TotalScore) "
                     "values (1, -1, 0, 0)");
    auto first = Start(kMovieStarts, TProgramRun::TOutput::CaptureAll);
    ASSERT_TRUE(WaitForLog(*first, "TGxModel.GetCourseSelectContent")) << LogText();

    // A second start ends at once, without a box and without a log line of its own.
    auto second = Start();
    EXPECT_EQ(second->WaitForExit(kPatience), 0);
    EXPECT_EQ(LogText().find(PidTag(*second)), std::string::npos);
    EXPECT_EQ(Occurrences(LogText(), "Subject : Talvic Running Information"), 1);

    // The quit message: 0 does nothing (the program goes on to start the rank movie, which
    // starts after the page's load), 1 closes without asking.
    ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "0"));
    EXPECT_TRUE(first->WaitForOutput(RankMoviePlays, kPatience)) << LogText();
    EXPECT_TRUE(first->Running());
    EXPECT_EQ(Quit(*first), 0);

    std::string log = LogText();
    EXPECT_NE(log.find("Register Font: True"), std::string::npos);
    EXPECT_EQ(log.find("TSpeechMgr.Stop"), std::string::npos) << "logged after the log was closed";
    ExpectEndsWithFooter(log);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StudyRecordValue("select VirtualCharactersId from virtualcharacters where BookId = 1"), "1");

    // With a stored course position the program starts with the preview, and logs on; asked
    // to, it saves a picture of its window once the page has loaded. No microphone volume is
    // stored: the preview opens the device test, whose modal form holds back neither the page's
    // load nor the rank movie.
    ExecStudyRecords(ReadFile(talvic::demo::DemoLearnerSql().string()));
    const fs::path picture = root_ / "window.png";
    TEnvironment pictured = kMovieStarts;
    pictured.emplace_back("TALVIC_WINDOW_PICTURE", picture.string());
    auto again = Start(pictured, TProgramRun::TOutput::CaptureAll);
    ASSERT_TRUE(WaitForLog(*again, "TGxModel.GetCoursePreviewContent Content[")) << LogText();
    ASSERT_TRUE(WaitForLog(*again, "Window picture: " + picture.string())) << LogText();
    EXPECT_TRUE(again->WaitForOutput(RankMoviePlays, kPatience)) << again->Output();
    const std::string png = ReadFile(picture.string());
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The whole window: offscreen, the program takes a screen of its own size.
    const auto bigEndian = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(bigEndian(16), 1024u);
    EXPECT_EQ(bigEndian(20), 768u);
    EXPECT_EQ(Quit(*again), 0);
    log = LogText();
    EXPECT_EQ(Occurrences(log, "Subject : Talvic Running Information"), 2);
    EXPECT_EQ(log.find("TGxModel.GetCourseSelectContent", log.rfind("Subject :")), std::string::npos);
    EXPECT_NE(log.find("AEventArgs=[micprobe]", log.rfind("Subject :")), std::string::npos) << "no device test";
    ExpectEndsWithFooter(log);
    EXPECT_TRUE(Boxes().empty());
}

// The quit message or a stop signal that comes while the start page fills itself and the
// movies' pages start ends the program in its own order.
TEST_F(TalvicAppTest, TheProgramStoppedWhileItsMoviePagesStartEndsInItsOwnOrder) {
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "stop signal" : "quit message");
        auto run = Start(kMovieStarts, TProgramRun::TOutput::CaptureAll);
        ASSERT_TRUE(WaitForLogOf(*run, "TGxModel.GetCourseSelectContent")) << LogText();
        if (bySignal) {
            ASSERT_EQ(kill(run->Pid(), SIGTERM), 0);
            EXPECT_EQ(run->WaitForExit(kPatience), 0) << run->Output();
        } else {
            EXPECT_EQ(Quit(*run), 0) << run->Output();
        }
        ExpectEndsWithFooter(LogText());
        EXPECT_FALSE(fs::exists(talvic::appmessage::SocketPath("talvic_app_msg")));
    }
    EXPECT_EQ(StudyRecordValue("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(Boxes().empty());
}

// A start page that asks for the device test while it loads: the test's form is modal, and
// what the program does on the page's load (the window picture, the movies' pages and the rank
// movie) must not wait for it to close.
TEST_F(TalvicAppTest, TheDeviceTestAskedForWhileThePageLoadsHoldsNothingBack) {
    AddPageModule("CourseSelect", R"(<!DOCTYPE html><html><head><script>ex.call("post::", "1");</script></head>
<body><p>start</p></body></html>)");
    const fs::path picture = root_ / "window.png";
    TEnvironment pictured = kMovieStarts;
    pictured.emplace_back("TALVIC_WINDOW_PICTURE", picture.string());
    auto run = Start(pictured, TProgramRun::TOutput::CaptureAll);
    ASSERT_TRUE(WaitForLog(*run, "AEventArgs=[micprobe]")) << LogText();
    EXPECT_TRUE(WaitForLog(*run, "Window picture: " + picture.string())) << LogText();
    EXPECT_TRUE(run->WaitForOutput(RankMoviePlays, kPatience)) << run->Output();
    EXPECT_EQ(Quit(*run), 0);
    ExpectEndsWithFooter(LogText());
    EXPECT_TRUE(Boxes().empty());
}

// The start page of a learner whose unit has no stored word rows yet: it saves the unit's words.
const char kSavingPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
ex.call("SaveWordStudyResult", JSON.stringify({Score: 0, ResultDetail: []}), 2);
ex.call("LogInfo", "probe saved");
</script></body></html>)";

TEST_F(TalvicAppTest, OneProgramPerInstallationWhateverItsRuntimeFolder) {
    ExecStudyRecords("insert into Progress values (2, 2, 3, 301, '2024-03-18 19:42:07')");
    AddPageModule("CoursePreview", kSavingPage);
    const auto duplicates = [&] {
        return StudyRecordValue("select count(*) from (select 1 from Word group by BookId, UnitId, WordId "
                                "having count(*) > 1)");
    };
    // Started together, each would read the unit's records before the other saved them, and
    // both would insert every word.
    const std::string runtimes[] = {::getenv("XDG_RUNTIME_DIR"), OtherRuntimeFolder()};
    std::unique_ptr<TProgramRun> runs[] = {Start(), Start({{"XDG_RUNTIME_DIR", runtimes[1]}})};
    const auto oneEnded = [&] { return !runs[0]->Running() || !runs[1]->Running(); };
    for (auto end = std::chrono::steady_clock::now() + kPatience; !oneEnded() && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(oneEnded()) << "both run; duplicated word rows: " << duplicates();
    const int ended = runs[0]->Running() ? 1 : 0, running = 1 - ended;

    // The one that ended did so as a second instance does: no box, no log line.
    EXPECT_EQ(runs[ended]->WaitForExit(0ms), 0);
    ASSERT_TRUE(WaitForLog(*runs[running], "probe saved")) << LogText();
    EXPECT_EQ(LogText().find(PidTag(*runs[ended])), std::string::npos);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(StudyRecordValue("select count(*) from Word where UnitId = 301"), "8");
    EXPECT_EQ(duplicates(), "0");
    ::setenv("XDG_RUNTIME_DIR", runtimes[running].c_str(), 1);  // where its quit socket is
    EXPECT_EQ(Quit(*runs[running]), 0);
    ::setenv("XDG_RUNTIME_DIR", runtimes[0].c_str(), 1);
}

// A page whose module library writes through a null pointer when the page calls it.
const char kCrashingPage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body><script>
ex.call("LogInfo", "probe crashing");
</script></body></html>)";

TEST_F(TalvicAppTest, ACrashInAModuleLibraryLeavesALastLogLineNamingIt) {
    AddPageModule("CourseSelect", kCrashingPage);
    const fs::path library = root_ / "modules" / "CourseSelect" / "CourseSelect.so";
    fs::copy_file(fs::path(TALVIC_BINARY_DIR) / "bin" / "talvic_crashing_module.so", library,
                  fs::copy_options::overwrite_existing);
    const struct rlimit noCore{0, 0};  // a dump of the web engine's process would take long
    setrlimit(RLIMIT_CORE, &noCore);

    auto run = Start();
    const std::optional<int> code = run->WaitForExit(kPatience);
    ASSERT_TRUE(code) << LogText();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_NE(*code, 0);  // the sanitizer reports the fault after our line, and exits
#else
    EXPECT_EQ(*code, 128 + SIGSEGV);  // ends as it did without the line
#endif
    // The log's last line: the time, the error tag, this process and the failing thread.
    const std::string log = LogText();
    const size_t lineStart = log.rfind('\n', log.size() - 2) + 1;
    const std::string line = log.substr(lineStart);
    const size_t message = line.find("] ") + 2;
    EXPECT_TRUE(std::regex_match(line.substr(0, message),
                                 std::regex(R"(\[\d\d/\d\d/\d\d-\d\d:\d\d:\d\d \d{3}\]\[ERR\])" +
                                            std::regex_replace(PidTag(*run), std::regex(R"([\[\]])"), R"(\$&)") +
                                            R"(\[Tx[0-9A-F]{4,}\] )")))
        << line;
    EXPECT_EQ(line.substr(message), "Fatal signal SIGSEGV (11), bound module library: " + library.string() + "\r\n");
}

// The system's stop signal ends the program as the quit message "1" does: every shutdown
// step, exit code 0, the log's footer, the message socket gone, the records whole.
TEST_F(TalvicAppTest, AStopSignalEndsTheProgramInItsOwnOrder) {
    ExecStudyRecords(ReadFile(talvic::demo::DemoLearnerSql().string()));
    auto run = Start();
    ASSERT_TRUE(WaitForLog(*run, "TGxModel.GetCoursePreviewContent Content[")) << LogText();
    const std::string socket = talvic::appmessage::SocketPath("talvic_app_msg");
    ASSERT_TRUE(fs::exists(socket));
    ASSERT_EQ(kill(run->Pid(), SIGTERM), 0);
    EXPECT_EQ(run->WaitForExit(kPatience), 0);
    const std::string log = LogText();
    EXPECT_NE(log.find("Stop signal SIGTERM: closing as the quit message does"), std::string::npos) << log;
    ExpectEndsWithFooter(log);
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(StudyRecordValue("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(Boxes().empty());
}

// Whether `signal`, sent to the process `pid`, still waits to be handled.
bool SignalPending(pid_t pid, int signal) {
    std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A program that hangs, here in its module's call, cannot serve a stop signal; a second one
// ends it at once, after a last log line that says so.
TEST_F(TalvicAppTest, ASecondStopSignalEndsAProgramThatHangs) {
    AddPageModule("CourseSelect", R"(<!DOCTYPE html><html><body><script>ex.call("Hang");</script></body></html>)");
    fs::copy_file(fs::path(TALVIC_BINARY_DIR) / "bin" / "talvic_hanging_module.so",
                  root_ / "modules" / "CourseSelect" / "CourseSelect.so", fs::copy_options::overwrite_existing);
    auto run = Start();
    ASSERT_TRUE(WaitForLog(*run, "probe hanging")) << LogText();
    ASSERT_EQ(kill(run->Pid(), SIGTERM), 0);
    ASSERT_TRUE(WaitWhileRunning(*run, [&] { return !SignalPending(run->Pid(), SIGTERM); }));
    ASSERT_TRUE(run->Running()) << "the first stop signal was not caught";
    ASSERT_EQ(kill(run->Pid(), SIGINT), 0);
    EXPECT_EQ(run->WaitForExit(kPatience), 128 + SIGINT);
    const std::string log = LogText();
    const size_t lastLine = log.rfind('\n', log.size() - 2) + 1;
    EXPECT_NE(log.find("[ERR]" + PidTag(*run), lastLine), std::string::npos) << log.substr(lastLine);
    EXPECT_TRUE(log.ends_with("] Stop signal SIGINT while the program stops: ending at once\r\n")) << log.substr(lastLine);
}

// Nothing a movie tries in its page (script addresses, dialogs, windows, leaving the page; here
// the rank movie, which plays from the start) keeps the program from ending, on the stop signal
// or on the quit message.
TEST_F(TalvicAppTest, NothingAMovieTriesInItsPageKeepsTheProgramFromEnding) {
    fs::copy_file(TALVIC_HOSTILE_MOVIE, root_ / "modules" / "Rank" / "Rank.swf", fs::copy_options::overwrite_existing);
    for (const bool bySignal : {true, false}) {
        SCOPED_TRACE(bySignal ? "stop signal" : "quit message");
        // The movie has tried it all once it asks for this file, which is of no kind a movie reads:
        // its refusal is logged, once per run.
        const int refusedBefore = Occurrences(LogText(), "hostile-done]");
        auto run = Start();
        ASSERT_TRUE(WaitWhileRunning(*run, [&] { return Occurrences(LogText(), "hostile-done]") > refusedBefore; }))
            << LogText();
        if (bySignal) {
            ASSERT_EQ(kill(run->Pid(), SIGTERM), 0);
            EXPECT_EQ(run->WaitForExit(kPatience), 0);
        } else {
            EXPECT_EQ(Quit(*run), 0);
        }
        ExpectEndsWithFooter(LogText());
    }
    EXPECT_TRUE(Boxes().empty());
}

// A page that follows a plan, one list of navigation targets per visit; each visit is logged
// through the page's module library, and so is a text that tries to start a line of its own.
// Pages of two modules share no storage: the page tells its visit by the browser's history, where
// the first page follows the blank page the browser starts on.
const char kProbePage[] = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>%s</title></head><body><script>
var plan = {CourseSelect: [["NavA"], ["Broken"]], NavA: [["NavB"]], NavB: [["_kill", "_back"]]};
var name = document.title, visit = history.length > 2 && name == "CourseSelect" ? 1 : 0;
ex.call("LogInfo", "probe " + name + " " + visit);
ex.call("LogInfo", "page text\r\n[26/01/01-00:00:00 000][ERR][Px0001][Tx0001] forged");
((plan[name] || [])[visit] || []).forEach(function (target) { ex.call("goto::", target); });
</script></body></html>)";

TEST_F(TalvicAppTest, NavigationForwardKillBackAndAFailingModuleLibrary) {
    for (const std::string name : {"CourseSelect", "NavA", "NavB"}) {
        std::string page = kProbePage;
        page.replace(page.find("%s"), 2, name);
        AddPageModule(name, page);
    }
    // A module whose library cannot be loaded.
    fs::create_directories(root_ / "modules" / "Broken");
    std::ofstream(root_ / "modules" / "Broken" / "Broken.so") << "not a library";
    AddToConfiguration("Broken", "htm");

    auto run = Start();
    ASSERT_TRUE(WaitWhileRunning(*run, [&] { return !Boxes().empty(); })) << LogText();
    const std::vector<TJsonValue> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]["text"], "Assertion failure (uGxController, line 125)");
    EXPECT_EQ(boxes[0]["caption"], "Pelorin");
    EXPECT_EQ(boxes[0]["icon"], "error");

    // Home, NavA, NavB; "_kill" drops NavB from the history without loading anything, so
    // "_back" drops NavA and returns home; the broken module leaves home on screen.
    const std::string log = LogText();
    std::vector<std::string> visits;
    for (size_t at = log.find("probe "); at != std::string::npos; at = log.find("probe ", at + 1))
        visits.push_back(log.substr(at, log.find_first_of("\r\n", at) - at));
    EXPECT_EQ(visits, (std::vector<std::string>{"probe CourseSelect 0", "probe NavA 0", "probe NavB 0",
                                                "probe CourseSelect 1"}));
    EXPECT_EQ(Occurrences(log, "] page text\\r\\n[26/01/01-00:00:00 000][ERR][Px0001][Tx0001] forged\r\n"), 4);
    EXPECT_EQ(log.find("\n[26/01/01"), std::string::npos);
    EXPECT_TRUE(run->Running());
    EXPECT_EQ(Quit(*run), 0);
}

// A damaged study-record database ends the start as a missing one does; the log names the
// file for whoever restores it, and the file is left as it was.
TEST_F(TalvicAppTest, MissingOrDamagedStudyRecordsEndWithTheResourceBox) {
    const fs::path db = root_ / "studyrecord" / StudyRecordDBName;
    const struct {
        const char* Name;
        std::optional<std::string> Bytes;  // nullopt: no file
        const char* Logged;
        bool NoFolder = false;  // the study-record folder goes too: there is no lock to take
    } rows[] = {
        {"missing", std::nullopt, nullptr},
        {"not a database", std::string(2048, 'x'), "TStudyRecordManager.Create StudyRecordDBFile Damaged["},
        {"no study-record folder", std::nullopt, nullptr, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        fs::remove(BoxFile());
        if (row.NoFolder)
            fs::remove_all(db.parent_path());
        else if (row.Bytes)
            std::ofstream(db, std::ios::binary | std::ios::trunc) << *row.Bytes;
        else
            fs::remove(db);
        auto run = Start();
        EXPECT_EQ(run->WaitForExit(kPatience), 0);
        const std::vector<TJsonValue> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]["caption"], "错误");
        EXPECT_EQ(boxes[0]["text"], "应用程序无法加载所需资源！");
        EXPECT_EQ(boxes[0]["icon"], "error");
        // No window was made: the model never sent the rank information.
        const std::string log = LogText();
        EXPECT_NE(log.find("Register Font"), std::string::npos);
        EXPECT_EQ(log.find("TotalScore"), std::string::npos);
        if (row.Logged) {
            EXPECT_NE(log.find(row.Logged + db.string() + "] Error["), std::string::npos) << log;
            EXPECT_EQ(ReadFile(db.string()), *row.Bytes);
        }
    }
}

// A lock file that cannot serve as the installation's lock ends the start before anything of
// the learner's is opened, with the task-modal box naming the file: a second program could
// not be told to stay away.
TEST_F(TalvicAppTest, ALockFileThatCannotBeUsedEndsTheStartWithABoxNamingIt) {
    const fs::path lock = root_ / "studyrecord" / "talvicApp.lock";
    const fs::path db = root_ / "studyrecord" / StudyRecordDBName;
    const std::string records = ReadFile(db.string());
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string reason;
    } rows[] = {
        {"a link to a missing file", [&] { fs::create_symlink(root_ / "gone.lock", lock); },
         "Too many levels of symbolic links"},
        {"a folder of that name", [&] { fs::create_directory(lock); }, "Is a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(BoxFile());
        fs::remove_all(lock);
        row.arrange();
        auto run = Start();
        EXPECT_EQ(run->WaitForExit(kPatience), 1);
        const std::vector<TJsonValue> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]["text"], "std::runtime_error: Cannot lock the installation: " + lock.string() + ": " + row.reason);
        EXPECT_EQ(boxes[0]["caption"], "Pelorin");
        EXPECT_EQ(boxes[0]["icon"], "error");
        EXPECT_EQ(boxes[0]["taskModal"], true);
        EXPECT_EQ(LogText().find(PidTag(*run)), std::string::npos);
        EXPECT_EQ(ReadFile(db.string()), records);
    }
}

// A start module that cannot be shown is logged with its module and path and shown in the
// error box of a failed module load; the program stays usable and quits normally.
TEST_F(TalvicAppTest, AStartModuleThatCannotBeLoadedIsLoggedAndShown) {
    const struct {
        const char* Name;
        fs::path Removed;
        std::string Logged;
    } rows[] = {
        {"the start page is missing", root_ / "modules/CourseSelect/CourseSelect.htm",
         "TFrmMain.ShowModule Module file missing [" + (root_ / "modules/CourseSelect/CourseSelect.htm").string() +
             "]"},
        {"the modules folder is missing", root_ / "modules",
         "TGxController module [CourseSelect] not loaded: Library[" +
             (root_ / "modules/CourseSelect/CourseSelect.so").string() + "] missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        fs::remove(BoxFile());
        fs::remove_all(row.Removed);
        auto run = Start();
        ASSERT_TRUE(WaitWhileRunning(*run, [&] { return !Boxes().empty(); })) << LogText();
        const std::vector<TJsonValue> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]["text"], "Assertion failure (uGxController, line 125)");
        EXPECT_EQ(boxes[0]["caption"], "Pelorin");
        EXPECT_NE(LogText().find(row.Logged), std::string::npos) << LogText();
        EXPECT_EQ(Quit(*run), 0);
    }
}

// The engine's start-up failures end the program with a task-modal box naming the error.
TEST_F(TalvicAppTest, EngineFailuresEndWithTheTaskModalBox) {
    const fs::path engine = root_ / "bin" / "ksveng.so";
    const struct {
        const char* name;
        std::function<TEnvironment()> arrange;
        std::string text;
    } rows[] = {
        {"its model is missing",
         [&] { return TEnvironment{{"KSVENG_MODEL_DIR", (root_ / "no-model").string()}}; },
         "EEvaException: KsvInitialize"},
        // Loaded at start-up, not before the program's main: missing, it is the program's error.
        {"the engine library is missing",
         [&] {
             fs::remove(engine);
             return TEnvironment{};
         },
         "EEvaLibraryException: " + engine.string() + ": cannot open shared object file: No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove(BoxFile());
        auto run = Start(row.arrange());
        EXPECT_EQ(run->WaitForExit(kPatience), 1);
        const std::vector<TJsonValue> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0]["text"], row.text);
        EXPECT_EQ(boxes[0]["caption"], "Pelorin");
        EXPECT_EQ(boxes[0]["icon"], "error");
        EXPECT_EQ(boxes[0]["taskModal"], true);
    }
}

}  // namespace
