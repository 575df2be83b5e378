// The control with a real movie (testing/movie/Probe.hx) in the real page, offscreen.
#include "outside/flashplayer/DeviceFont.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "outside/flashplayer/testing/FlashTesting.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::u16string InvokeName(const std::string& name) {
    return u"<invoke name=\"" + QString::fromStdString(name).toStdU16String() + u"\"";
}

class FlashControlTest : public ::testing::Test {
protected:
    FlashControlTest() {
        control.resize(640, 480);
        control.show();
        control.OnFlashCall = [this](const std::u16string& request) { calls.push_back(request); };
        control.OnFSCommand = [this](const std::u16string& command, const std::u16string& args) {
            commands.push_back(command + u" " + args);
        };
        QObject::connect(&control, &TFlashPlayerControl::CallsMissed,
                         [this](const QString& detail) { missed.push_back(detail.toStdString()); });
    }

    // The first call named `name` from index `from` on, waiting for it; empty when none came.
    std::u16string WaitForCall(const std::string& name, size_t from = 0) {
        const std::u16string prefix = InvokeName(name);
        std::u16string found;
        WaitUntil([&] {
            for (size_t i = from; i < calls.size(); ++i)
                if (calls[i].starts_with(prefix)) return found = calls[i], true;
            return false;
        });
        return found;
    }

    void Run(const std::u16string& which, const std::u16string& arg = {}) {
        std::u16string request = u"<invoke name=\"run\" returntype=\"xml\"><arguments><string>" + which + u"</string>";
        if (!arg.empty()) request += u"<string>" + arg + u"</string>";
        control.CallFunction(request + u"</arguments></invoke>");
    }

    void LoadProbe(const std::u16string& vars = {}) {
        control.SetFlashVars(vars);
        control.LoadMovie(0, TestMovie("probe.swf"));
        ASSERT_FALSE(WaitForCall("ready").empty())
            << "the probe movie never called the host: the bridge's ExternalInterface hook no longer catches "
               "calls (a player version whose call code differs from the one the bridge expects?)";
    }

    // Runs `script` in the page and gives its result.
    QVariant PageValue(const QString& script) {
        QVariant value;
        bool done = false;
        control.View()->page()->runJavaScript(script, [&](const QVariant& v) { value = v, done = true; });
        WaitUntil([&] { return done; });
        return value;
    }

    TFlashPlayerControl control;
    std::vector<std::u16string> calls;
    std::vector<std::u16string> commands;
    std::vector<std::string> missed;
};

TEST_F(FlashControlTest, EveryExternalInterfaceCallReachesTheHostWhateverItsName) {
    LoadProbe();
    const size_t from = calls.size();
    Run(u"names");
    Run(u"typed");
    ASSERT_FALSE(WaitForCall("typed", from).empty()) << "calls stopped reaching the host";
    const std::vector<std::u16string> expected = {
        u"<invoke name=\"Some.dotted.name\" returntype=\"xml\"><arguments><number>1</number></arguments></invoke>",
        u"<invoke name=\"not js: a-b &quot;q&quot; &lt;&amp;&gt;\" returntype=\"xml\"><arguments>"
        u"<string>x</string></arguments></invoke>",
        u"<invoke name=\"typed\" returntype=\"xml\"><arguments><number>3</number><number>2.5</number>"
        u"<string>go</string><true/></arguments></invoke>",
    };
    EXPECT_EQ(std::vector<std::u16string>(calls.begin() + static_cast<long>(from), calls.end()), expected);
    EXPECT_TRUE(missed.empty()) << "the page saw a call its hook did not catch: " << missed.front();
}

TEST_F(FlashControlTest, FscommandArrivesAsCommandAndArguments) {
    LoadProbe();
    Run(u"fscommand");
    ASSERT_TRUE(WaitUntil([&] { return !commands.empty(); }));
    EXPECT_EQ(commands, std::vector<std::u16string>{u"quit now"});
}

TEST_F(FlashControlTest, RequestsReachTheMovieInOrderWithTheirAnswers) {
    std::vector<std::u16string> answers;
    auto echo = [&](const std::u16string& text) {
        control.CallFunction(u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>" + text +
                                 u"</string></arguments></invoke>",
                             [&](bool ok, const std::u16string& answer) { answers.push_back((ok ? u"ok " : u"no ") + answer); });
    };
    // Made while the host handles the movie's first call: delivered once the host's handler has
    // returned, inside the movie's call, in order.
    std::vector<std::string> events;
    control.OnFlashCall = [&](const std::u16string& request) {
        calls.push_back(request);
        if (request.starts_with(InvokeName("ready"))) {
            events.push_back("ready handled");
            echo(u"a");
            echo(u"b");
            control.CallFunction(u"<invoke name=\"nosuch\" returntype=\"xml\"><arguments></arguments></invoke>",
                                 [&](bool ok, const std::u16string&) { answers.push_back(ok ? u"ok nosuch" : u"no nosuch"); });
            echo(u"c");
            events.push_back("ready returns");
        } else if (request.starts_with(InvokeName("echoed"))) {
            events.push_back("echoed");
        }
    };
    control.LoadMovie(0, TestMovie("probe.swf"));
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 4; }));

    EXPECT_EQ(answers, (std::vector<std::u16string>{u"ok <string>got:a</string>", u"ok <string>got:b</string>",
                                                     u"no nosuch", u"ok <string>got:c</string>"}));
    std::vector<std::u16string> echoed;
    for (const auto& call : calls)
        if (call.starts_with(InvokeName("echoed"))) echoed.push_back(call);
    EXPECT_EQ(echoed, (std::vector<std::u16string>{
                          u"<invoke name=\"echoed\" returntype=\"xml\"><arguments><string>a</string></arguments></invoke>",
                          u"<invoke name=\"echoed\" returntype=\"xml\"><arguments><string>b</string></arguments></invoke>",
                          u"<invoke name=\"echoed\" returntype=\"xml\"><arguments><string>c</string></arguments></invoke>"}));
    EXPECT_EQ(events, (std::vector<std::string>{"ready handled", "ready returns", "echoed", "echoed", "echoed"}));
}

// As in a Flash control, the movie waits while the host handles its call, and what the
// host asks of the movie meanwhile runs before the movie's call returns.
TEST_F(FlashControlTest, RequestsMadeWhileTheHostHandlesAMoviesCallRunInsideThatCall) {
    LoadProbe();
    std::vector<std::u16string> answers;
    control.OnFlashCall = [&](const std::u16string& request) {
        calls.push_back(request);
        if (!request.starts_with(InvokeName("nested"))) return;
        for (const std::u16string text : {u"x", u"y"})
            control.CallFunction(u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>" + text +
                                     u"</string></arguments></invoke>",
                                 [&](bool ok, const std::u16string& answer) { answers.push_back((ok ? u"ok " : u"no ") + answer); });
        control.SetFlashVars(u"flag=inside");
    };
    const size_t from = calls.size();
    Run(u"nested");
    EXPECT_EQ(WaitForCall("afterNested", from),
              u"<invoke name=\"afterNested\" returntype=\"xml\"><arguments><string>echo:x|echo:y|vars:flag=inside"
              u"</string></arguments></invoke>");
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers, (std::vector<std::u16string>{u"ok <string>got:x</string>", u"ok <string>got:y</string>"}));
    // The movie's own calls made inside came to the host in between, each handled on its own.
    std::vector<std::u16string> names;
    for (size_t i = from; i < calls.size(); ++i) names.push_back(calls[i].substr(0, calls[i].find(u" returntype")));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"<invoke name=\"nested\"", u"<invoke name=\"echoed\"",
                                                   u"<invoke name=\"echoed\"", u"<invoke name=\"varsChanged\"",
                                                   u"<invoke name=\"afterNested\""}));
}

TEST_F(FlashControlTest, TheHostKnowsTheFunctionsTheMovieRegistered) {
    EXPECT_FALSE(control.HasFunction(u"echo"));
    LoadProbe();
    for (const std::u16string name : {u"run", u"echo", u"args", u"flashvars"}) EXPECT_TRUE(control.HasFunction(name));
    EXPECT_FALSE(control.HasFunction(u"nosuch"));
    EXPECT_FALSE(control.HasFunction(u"Echo"));
    // A new movie starts without the old one's functions.
    control.LoadMovie(0, TestMovie("missing.swf"));
    EXPECT_FALSE(control.HasFunction(u"echo"));
}

// Requests in the host's plain form are read by the page's own reader; other well-formed XML
// (declaration, comment, CDATA, spaces, single quotes) must give the movie the same values.
TEST_F(FlashControlTest, RequestsInAnyWellFormedXmlGiveTheMovieTheSameValues) {
    LoadProbe();
    const std::u16string expected =
        u"<invoke name=\"argsSeen\" returntype=\"xml\"><arguments><number>4</number><string>"
        u"string:a &amp; &lt;b&gt; 中|number:2.5|boolean:true|object:[x]</string></arguments></invoke>";
    const struct {
        const char* name;
        std::u16string request;
    } rows[] = {
        {"plain", u"<invoke name=\"args\" returntype=\"xml\"><arguments><string>a &amp; &lt;b&gt; &#x4e2d;</string>"
                  u"<number>2.5</number><true/><array><property id=\"0\"><string>x</string></property></array>"
                  u"</arguments></invoke>"},
        {"spaced", u" <invoke name = 'args' returntype=\"xml\">\n<arguments ><string>a &amp; &lt;b&gt; &#20013;</string>"
                   u"<number>2.5</number> <true /><array><property id='0'><string>x</string></property></array>"
                   u"</arguments></invoke>\n"},
        {"declaration, comment, CDATA",
         u"<?xml version=\"1.0\"?><invoke name=\"args\" returntype=\"xml\"><!-- from a plug-in --><arguments>"
         u"<string><![CDATA[a & <b>]]> 中</string><number>2.5</number><true/>"
         u"<array><property id=\"0\"><string>x</string></property></array></arguments></invoke>"},
    };
    for (const auto& row : rows) {
        const size_t from = calls.size();
        control.CallFunction(row.request);
        EXPECT_EQ(WaitForCall("argsSeen", from), expected) << row.name;
    }
}

TEST_F(FlashControlTest, FlashVarsReachTheMovieAtLoadAndWhilePlaying) {
    LoadProbe(u"lesson=L1&user=bob%20%26%20co");
    EXPECT_EQ(calls.front(), u"<invoke name=\"ready\" returntype=\"xml\"><arguments>"
                             u"<string>lesson=L1&amp;user=bob &amp; co</string></arguments></invoke>");

    control.SetFlashVars(u"flag=pause");
    EXPECT_EQ(WaitForCall("varsChanged"),
              u"<invoke name=\"varsChanged\" returntype=\"xml\"><arguments><string>flag=pause</string></arguments></invoke>");

    // The next movie of the same page starts with the variables set last.
    const qint64 renderer = control.RendererPid();
    const size_t from = calls.size();
    control.LoadMovie(0, TestMovie("probe.swf"));
    EXPECT_EQ(WaitForCall("ready", from),
              u"<invoke name=\"ready\" returntype=\"xml\"><arguments><string>flag=pause</string></arguments></invoke>");
    EXPECT_EQ(control.RendererPid(), renderer);
}

TEST_F(FlashControlTest, MoviesReachOnlyTheInstallationsFilesAndNoNetwork) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    LoadProbe();

    const QString port = QString::number(server.serverPort());
    struct Row {
        QString url;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"probe.swf", "ok"},                                    // beside the movie
        {"../bin/ruffle/VERSION", "ok"},                        // elsewhere in the installation
        {"../../../../../../../etc/passwd", "error"},           // climbing out
        {"%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "error"},
        {"/etc/passwd", "error"},                               // outside the served folders
        {"file:///etc/passwd", "error"},
        {"http://127.0.0.1:" + port + "/", "error"},
        {"data-that-does-not-exist.bin", "error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        const size_t from = calls.size();
        Run(u"fetch", row.url.toStdU16String());
        const std::u16string reply = WaitForCall("fetched", from);
        ASSERT_FALSE(reply.empty());
        const std::u16string outcome = u"<string>" + QString::fromStdString(row.outcome).toStdU16String() + u"</string>";
        EXPECT_NE(reply.find(outcome), std::u16string::npos) << QString::fromStdU16String(reply).toStdString();
    }
    EXPECT_EQ(connections, 0);
}

TEST_F(FlashControlTest, AMovieFileMissingOrOutsideTheInstallationIsNotPlayed) {
    for (const std::u16string& path : {TestMovie("missing.swf"), std::u16string(u"/etc/passwd")}) {
        control.LoadMovie(0, path);
        EXPECT_EQ(control.Movie(), u"");
        EXPECT_FALSE(control.Playing());
    }
    control.LoadMovie(0, TestMovie("probe.swf"));
    EXPECT_TRUE(control.Playing());
    EXPECT_FALSE(WaitForCall("ready").empty());
    control.Stop();
    EXPECT_FALSE(control.Playing());
    // The movie itself stops running, not only the property.
    EXPECT_TRUE(WaitUntil([&] {
        return PageValue("document.querySelector('ruffle-player').ruffle().isPlaying") == QVariant(false);
    }));
}

TEST_F(FlashControlTest, ARightClickOpensTheMoviesMenuOnlyWhenTheMenuIsOn) {
    LoadProbe();
    const QString menuHidden =
        "document.querySelector('ruffle-player').shadowRoot.getElementById('context-menu-overlay')"
        ".classList.contains('hidden')";
    for (const bool menu : {true, false}) {
        SCOPED_TRACE(menu ? "menu on" : "menu off");
        control.SetMenu(menu);
        PageValue("document.body.click()");  // closes a menu left open
        ASSERT_TRUE(PageValue(menuHidden).toBool());
        QWidget* target = control.View()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(100, 60));
        WaitUntil([&] { return !PageValue(menuHidden).toBool(); }, menu ? 30000 : 500);
        EXPECT_EQ(PageValue(menuHidden).toBool(), !menu);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(FlashControlTest, ChineseDeviceTextIsDrawn) {
    LoadProbe();
    // Dark pixels in a band of text where nothing else is drawn.
    auto darkPixels = [&](int top) {
        const QImage image = control.grab().toImage();
        int dark = 0;
        for (int y = top; y < top + 70 && y < image.height(); ++y)
            for (int x = 20; x < 620 && x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 100) ++dark;
        return dark;
    };
    for (const auto& [font, top] : {std::pair{"generic font", 300}, std::pair{"named font", 390}}) {
        SCOPED_TRACE(font);
        EXPECT_TRUE(WaitUntil([&] { return darkPixels(top) > 500; }, 30000))
            << "the movie's Chinese text is not drawn (" << darkPixels(top) << " dark pixels)";
    }
}

TEST(DeviceFontTest, FamilyNamesComeFromTheFirstFaceOrNothing) {
    std::ifstream in("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string collection = bytes.str();
    ASSERT_FALSE(collection.empty()) << "the font package fonts-wqy-microhei is missing";

    EXPECT_EQ(FontFamilyNames(collection),
              (std::vector<std::string>{"WenQuanYi Micro Hei", "文泉驛微米黑", "文泉驿微米黑"}));
    for (const std::string& broken : {collection.substr(0, 200), std::string("ttcf"), std::string("not a font"),
                                      std::string()})
        EXPECT_TRUE(FontFamilyNames(broken).empty());
}

}  // namespace
