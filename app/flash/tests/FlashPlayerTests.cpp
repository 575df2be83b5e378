// The player with the tests' movie (outside/flashplayer/testing/movie/Probe.hx) in the real
// control, offscreen: what the movie's calls become, and what reaches the movie.
#include "app/flash/uGxFlashPlayer.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "platform/modulefiles/testing/ModuleFileCases.h"
#include "shared/foundation/zuntLogger.h"

#include <QImage>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

struct TRaised {
    std::u16string Name;
    TVariantArray Args;
};

// Waits for a call named `name` among those `raised` from index `from` on.
const TRaised* WaitForRaised(const std::vector<TRaised>& raised, const std::u16string& name, size_t from) {
    const TRaised* found = nullptr;
    WaitUntil([&] {
        for (size_t i = from; i < raised.size(); ++i)
            if (raised[i].Name == name) return found = &raised[i], true;
        return false;
    });
    return found;
}

class FlashPlayerTest : public ::testing::Test {
protected:
    FlashPlayerTest() : player(&panel) {
        panel.resize(640, 480);
        panel.show();
        player.Show(true);
        player.OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
            raised.push_back({std::u16string(name), TVariantArray(args.begin(), args.end())});
        };
        TFlashPlayerControl::SetEventErrorHandler([this](const std::exception& e) { errors.push_back(e.what()); });
        player.OpenMovie(TestMovie("probe.swf"));
        EXPECT_TRUE(WaitFor(u"ready")) << "the probe movie never called the host";
    }
    ~FlashPlayerTest() override { TFlashPlayerControl::SetEventErrorHandler(nullptr); }

    const TRaised* WaitFor(const std::u16string& name, size_t from = 0) { return WaitForRaised(raised, name, from); }

    // Has the movie make the calls of `which`, then a call it always makes, so that what
    // came before it has come.
    void Run(const std::u16string& which) {
        ASSERT_TRUE(player.CallScript(u"run", which));
        const size_t from = raised.size();
        ASSERT_TRUE(player.CallScript(u"echo", u"done"));
        ASSERT_NE(WaitFor(u"echoed", from), nullptr);
    }

    // What was raised after the movie's start, without the closing "echoed".
    std::vector<TRaised> Since(size_t from) {
        std::vector<TRaised> calls(raised.begin() + static_cast<long>(from), raised.end());
        if (!calls.empty() && calls.back().Name == u"echoed") calls.pop_back();
        return calls;
    }

    QWidget panel;
    TGxFlashPlayer player;
    std::vector<TRaised> raised;
    std::vector<std::string> errors;
};

TEST_F(FlashPlayerTest, CallsFromTheMovieArriveAsTypedValues) {
    struct Row {
        std::u16string run;
        std::u16string name;
        TVariantArray args;
    };
    TVariantArray firstEight;
    for (int i = 1; i <= 8; ++i) firstEight.emplace_back(i);
    const std::vector<Row> rows = {
        {u"typed",
         u"typed",
         {TVariantValue(3), TVariantValue(2.5), TVariantValue(std::string("go")), TVariantValue(true)}},
        {u"noargs", u"noargs", {TVariantValue(std::string())}},
        {u"ten", u"ten", firstEight},
        {u"fscommand", u"quit", {TVariantValue(std::u16string(u"now"))}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromStdU16String(row.run).toStdString());
        const size_t from = raised.size();
        Run(row.run);
        const std::vector<TRaised> calls = Since(from);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Name, row.name);
        ASSERT_EQ(calls[0].Args.size(), row.args.size());
        for (size_t i = 0; i < row.args.size(); ++i) {
            EXPECT_EQ(calls[0].Args[i].VType(), row.args[i].VType()) << i;
            EXPECT_EQ(calls[0].Args[i], row.args[i]) << i;
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FlashPlayerTest, AnArgumentOfAnotherKindRaisesTheTypeErrorAndDeliversNothing) {
    const size_t from = raised.size();
    Run(u"null");
    EXPECT_TRUE(Since(from).empty());
    EXPECT_EQ(errors, std::vector<std::string>{"类型不能被解析！"});
}

// Texts go to the movie and come back from it byte for byte, whatever XML would change on the way.
TEST_F(FlashPlayerTest, TextsGoOutEscapedAndArriveAsTheyWere) {
    struct Row {
        std::string name;
        std::string text;
    };
    std::vector<Row> rows = {
        {"CR LF", "a\r\nb"},
        {"a lone CR", "a\rb\r"},
        {"blanks only", "   "},
        {"a line break only", "\n"},
        {"tab", "\t"},
        {"quotes, ampersands, angle brackets", "a<b & c>d \"q\" 'a' &amp;"},
        {"Chinese", "汉字"},
        {"U+2028", "a\u2028b"},
        {"64 KB", std::string(64 * 1024 - 3, 'x') + "字"},
    };
    for (char c = 1; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r') rows.push_back({"control " + std::to_string(c), std::string("<") + c + ">"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t from = raised.size();
        ASSERT_TRUE(player.CallScript(u"echo", QString::fromStdString(row.text).toStdU16String()));
        const TRaised* echoed = WaitFor(u"echoed", from);
        ASSERT_NE(echoed, nullptr);
        ASSERT_EQ(echoed->Args.size(), 1u);
        EXPECT_EQ(echoed->Args[0].AsString(), row.text);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FlashPlayerTest, CallsToAFunctionTheMovieLacksGiveFalseAndSendNothing) {
    const std::vector<TVarRec> none;
    EXPECT_FALSE(player.CallScript(u"nosuch", u"x"));
    EXPECT_FALSE(player.InvokeScript("nosuch", none));
    EXPECT_FALSE(player.CallScript(u"ECHO", u"x"));  // names keep their case
    const size_t from = raised.size();
    EXPECT_TRUE(player.CallScript(u"echo", u"x"));
    EXPECT_NE(WaitFor(u"echoed", from), nullptr);
}

TEST_F(FlashPlayerTest, TypedCallsSendTheirValuesAndSkipOtherCodes) {
    const std::u16string wide = u"宽";
    const int object = 0;
    struct Row {
        const char* what;
        std::vector<TVarRec> args;
        std::string seen;
    };
    const std::vector<Row> rows = {
        {"7 and an object reference", {7, TVarRec::Object(&object)}, "1 number:7"},
        {"every rendered code",
         {-3, true, 0.25, "n<&>", wide, 1LL << 40},
         "6 number:-3|boolean:true|number:0.25|string:n<&>|string:宽|number:1099511627776"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const size_t from = raised.size();
        ASSERT_TRUE(player.InvokeScript("args", row.args));
        const TRaised* seen = WaitFor(u"argsSeen", from);
        ASSERT_NE(seen, nullptr);
        ASSERT_EQ(seen->Args.size(), 2u);
        EXPECT_EQ(seen->Args[0].AsString() + " " + seen->Args[1].AsString(), row.seen);
    }
}

TEST_F(FlashPlayerTest, FlashVarsInAnyCaseSetTheVariablesAndCallNothing) {
    for (const std::u16string name : {u"flashvars", u"FlashVars", u"FLASHVARS"}) {
        const std::u16string vars = u"flag=" + name;
        const size_t from = raised.size();
        ASSERT_TRUE(player.CallScript(name, vars));
        EXPECT_EQ(player.FlashVars(), vars);
        const TRaised* changed = WaitFor(u"varsChanged", from);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ(changed->Args[0].AsWideString(), vars);
    }
}

TEST_F(FlashPlayerTest, HidingLoadsTheLoaderMovieOnlyWhenOneIsSet) {
    const std::u16string probe = player.Movie();
    player.SetLoaderMovie(TestMovie("no-such-loader.swf"));
    EXPECT_EQ(player.LoaderMovie(), u"");
    player.Show(false);
    EXPECT_FALSE(player.isVisible());
    EXPECT_EQ(player.geometry(), QRect(0, 0, 1, 1));
    EXPECT_EQ(player.Movie(), probe);

    const std::u16string loader = QString(TALVIC_DEMO_DIR "/bin/loader.swf").toStdU16String();
    player.SetLoaderMovie(loader);
    EXPECT_EQ(player.LoaderMovie(), loader);
    QSignalSpy started(&player, &TFlashPlayerControl::MovieStarted);
    player.Show(false);
    EXPECT_EQ(player.Movie(), loader);
    EXPECT_TRUE(player.Playing());
    // Unseen, the loader movie waits; it starts when the player shows.
    player.Show(true);
    EXPECT_TRUE(WaitUntil([&] { return !started.isEmpty(); }));
    EXPECT_EQ(started.value(0).value(0).toString().toStdU16String(), loader);
    // Hidden again while the loader plays, the page keeps the loader's player.
    auto stageValue = [&](const QString& script) {
        QVariant value;
        bool done = false;
        player.View()->page()->runJavaScript("(s => " + script + ")(document.getElementById('stage').firstChild)",
                                             [&](const QVariant& v) { value = v, done = true; });
        WaitUntil([&] { return done; });
        return value;
    };
    stageValue("s.kept = true");
    player.Show(false);
    EXPECT_EQ(stageValue("s.kept === true"), QVariant(true));

    player.Show(true);
    EXPECT_TRUE(player.isVisible());
    EXPECT_EQ(player.geometry(), panel.rect());
    EXPECT_FALSE(player.Menu());
    panel.resize(800, 500);
    EXPECT_EQ(player.geometry(), QRect(0, 0, 800, 500));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// An installation of the tests' own below the build folder (movies play only from inside the
// installation): the probe movie as a module's movie and as the rank movie, module files beside
// them, the theme's media, the learner's records and the program's settings.
struct TInstallation {
    TInstallation() {
        fs::remove_all(Root);
        for (const char* folder : {"modules/Probe", "modules/Rank", "modules/Other", "modules/common",
                                   "theme/default/sound", "theme/default/image", "studyrecord/book/unit", "bin"})
            fs::create_directories(Root / folder);
        for (const char* movie : {"modules/Probe/probe.swf", "modules/Rank/Rank.swf"})
            fs::copy_file(fs::path(TestMovie("probe.swf")), Root / movie);
        fs::copy_file(fs::path(TALVIC_DEMO_DIR) / "theme/default/sound/right.mp3", Root / "theme/default/sound/right.mp3");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        for (const char* file : {"theme/default/image/face.png", "theme/default/image/a face+1.png",
                                 "modules/common/common.png", "modules/Other/other.png", "modules/Rank/rank.png"})
            picture.save(QString::fromStdString((Root / file).string()));
        Write("studyrecord/studyrecord.db3", std::string("SQLite format 3\0", 16));
        Write("studyrecord/book/unit/word.wav", "RIFF of a recording");
        Write("bin/LogCfg.ini", "[log]");
        fs::create_directory_symlink("../Rank", Root / "modules/Probe/Rank");
    }
    ~TInstallation() { fs::remove_all(Root); }

    void Write(const char* file, const std::string& bytes) const { std::ofstream(Root / file, std::ios::binary) << bytes; }
    std::string Path(const char* relative) const { return (Root / relative).string(); }
    TModuleFolders Folders() const { return {{Path("theme/default/sound"), Path("theme/default/image")}, Path("studyrecord")}; }

    const fs::path Root = fs::path(TestMovie("probe.swf")).parent_path() / ("installation_" + std::to_string(::getpid()));
};

// Has the probe movie of `control` load `address` by `how` ("fetch", "sound", "picture").
void Load(TFlashPlayerControl& control, const std::string& how, const std::string& address) {
    control.CallFunction(QString::fromStdString("<invoke name=\"run\" returntype=\"xml\"><arguments><string>" + how +
                                                "</string><string>" + address + "</string></arguments></invoke>")
                             .toStdU16String());
}

class MovieReadsTest : public ::testing::Test {
protected:
    MovieReadsTest() : player(&panel, installation.Folders()) {
        panel.resize(640, 480);
        panel.show();
        player.OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
            raised.push_back({std::u16string(name), TVariantArray(args.begin(), args.end())});
        };
        player.Show(true);
    }

    // Whether the movie's load of `address` by `how` succeeded ("ok") or not ("error").
    std::string Outcome(const std::string& how, const std::string& address) {
        const size_t from = raised.size();
        Load(player, how, address);
        const TRaised* fetched = WaitForRaised(raised, u"fetched", from);
        if (!fetched || fetched->Args.size() < 2) return "no answer";
        return fetched->Args[1] == TVariantValue(std::string("ok")) ? "ok" : "error";
    }

    // The log's lines that hold `text`.
    int LogLines(const std::string& text) const {
        std::ifstream log(installation.Path("log/talvic.log"));
        int found = 0;
        for (std::string line; std::getline(log, line);) found += line.find(text) != std::string::npos;
        return found;
    }

    void OpenProbe() {
        const size_t from = raised.size();
        player.OpenMovie(fs::path(installation.Path("modules/Probe/probe.swf")).u16string());
        ASSERT_NE(WaitForRaised(raised, u"ready", from), nullptr);
    }

    TInstallation installation;
    QWidget panel;
    TGxFlashPlayer player;
    std::vector<TRaised> raised;
};

// Module movies get absolute paths from the model, as they are or as file: URLs; the shared
// module files lie beside their folder. The rank movie plays meanwhile by rules of its own.
TEST_F(MovieReadsTest, EachMovieReadsWhatModuleContentMayReadAndNothingElse) {
    TFlashPlayerControl rank;
    rank.SetReadRule(std::make_shared<TModuleReadRule>(installation.Folders()));
    std::vector<std::u16string> rankCalls;
    rank.OnFlashCall = [&](const std::u16string& request) { rankCalls.push_back(request); };
    rank.show();
    rank.LoadMovie(0, fs::path(installation.Path("modules/Rank/Rank.swf")).u16string());
    ASSERT_TRUE(WaitUntil([&] { return !rankCalls.empty(); }));
    OpenProbe();

    const std::string root = installation.Root.string();
    struct Row {
        std::string how, address, outcome;
    };
    const std::vector<Row> rows = {
        {"sound", root + "/theme/default/sound/right.mp3", "ok"},
        {"picture", root + "/theme/default/image/face.png", "ok"},
        {"sound", "file://" + root + "/theme/default/sound/right.mp3", "ok"},
        {"picture", "file://" + root + "/theme/default/image/face.png", "ok"},
        {"picture", root + "/theme/default/image/a face+1.png", "ok"},
        {"picture", "file://" + root + "/theme/default/image/a%20face+1.png", "ok"},
        {"picture", "../common/common.png", "ok"},
        {"fetch", root + "/studyrecord/book/unit/word.wav", "ok"},  // a recording
        {"fetch", root + "/studyrecord/studyrecord.db3", "error"},
        {"fetch", "file://" + root + "/studyrecord/studyrecord.db3", "error"},
        {"fetch", root + "/bin/LogCfg.ini", "error"},
        {"picture", "../Other/other.png", "error"},
        {"picture", "../Rank/rank.png", "error"},  // the rank movie's folder
        {"picture", "Rank/rank.png", "error"},     // through a link in the movie's folder
        {"fetch", "/etc/passwd", "error"},
        {"fetch", "file:///etc/passwd", "error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.how + " " + row.address);
        EXPECT_EQ(Outcome(row.how, row.address), row.outcome);
    }

    // The rank movie reads its own folder, not the module movie's.
    for (const auto& [address, outcome] : {std::pair{"rank.png", "ok"}, {"../Probe/probe.swf", "error"}}) {
        SCOPED_TRACE(address);
        const size_t from = rankCalls.size();
        Load(rank, "fetch", address);
        ASSERT_TRUE(WaitUntil([&] { return rankCalls.size() > from && rankCalls.back().starts_with(u"<invoke name=\"fetched\""); }));
        EXPECT_NE(rankCalls.back().find(QString("<string>%1</string>").arg(outcome).toStdU16String()), std::u16string::npos);
    }
}

// A folder handed to the movie (the modules folder with a passage) is readable until the next movie.
TEST_F(MovieReadsTest, AGrantedFolderIsReadableUntilTheNextMovie) {
    OpenProbe();
    EXPECT_EQ(Outcome("picture", "../Other/other.png"), "error");
    player.GrantFolder(installation.Path("modules"));
    EXPECT_EQ(Outcome("picture", "../Other/other.png"), "ok");
    EXPECT_EQ(Outcome("fetch", installation.Path("modules/Other/other.png")), "ok");
    OpenProbe();
    EXPECT_EQ(Outcome("picture", "../Other/other.png"), "error");
}

// The movie server by the one table of module files that the page server is run by too: what
// it refuses reaches the program's log with its address.
TEST_F(MovieReadsTest, TheMovieServerServesModuleFilesByTheOneTable) {
    module_file_cases::Make(installation.Root, "Probe");
    fs::create_directories(installation.Root / "log");
    ASSERT_TRUE(OpenLog(installation.Path("log/talvic.log"), false, "logger_talvic"));
    OpenProbe();
    for (const module_file_cases::TCase& row : module_file_cases::Cases(installation.Root.string(), "Probe")) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Outcome("fetch", row.address), row.served ? "ok" : "error");
        if (!row.served) {
            EXPECT_TRUE(WaitUntil([&] { return LogLines("TGxFlashPlayer refused read [" + row.address + "]") == 1; }));
        }
    }
    CloseLog();
    if (HasFailure()) {
        std::ifstream log(installation.Path("log/talvic.log"));
        for (std::string line; std::getline(log, line);)
            if (line.find("refused") != std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// What a movie asks for once the next movie has loaded is refused, even a file the next may read:
// its reads carry its own token.
TEST_F(MovieReadsTest, ReadsOfAMovieNoLongerShownAreRefused) {
    OpenProbe();
    const std::string before = player.ReadRule().ShownToken();
    OpenProbe();
    const std::string own = installation.Path("modules/Probe/probe.swf");
    EXPECT_EQ(Outcome("fetch", "talvicflash://" + player.ReadRule().ShownToken() + own), "ok");
    EXPECT_EQ(Outcome("fetch", "talvicflash://" + before + own), "error");
}

// The loader movie, a file of the program's, reads itself and not the program's folder.
TEST_F(MovieReadsTest, TheLoaderMovieReadsNoProgramFile) {
    installation.Write("bin/notes.txt", module_file_cases::kContent);
    fs::copy_file(fs::path(TestMovie("probe.swf")), installation.Root / "bin/loader.swf");
    player.SetLoaderMovie(fs::path(installation.Path("bin/loader.swf")).u16string());
    player.Show(false);
    EXPECT_TRUE(player.ReadRule().MayRead(installation.Path("bin/loader.swf")));
    EXPECT_FALSE(player.ReadRule().MayRead(installation.Path("bin/notes.txt")));
}

}  // namespace
