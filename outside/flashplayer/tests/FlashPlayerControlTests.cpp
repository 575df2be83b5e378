// The control with a real movie (testing/movie/Probe.hx) in the real page, offscreen.
#include "outside/flashplayer/DeviceFont.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "outside/flashplayer/testing/FlashTesting.h"

#include <QApplication>
#include <QImage>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::u16string InvokeName(const std::string& name) {
    return u"<invoke name=\"" + QString::fromStdString(name).toStdU16String() + u"\"";
}

// Shows a plain page of the engine's default profile in `view`; whether it loaded.
bool ShowPlainPage(QWebEngineView& view) {
    view.show();
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.setHtml("<p>a page</p>");
    return WaitUntil([&] { return loaded; });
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

    // The movie's "echo" with `text`; its answer, "ok <value XML>" or "no <reason>", goes to `answers`.
    void Echo(const std::u16string& text, std::vector<std::u16string>& answers) {
        control.CallFunction(u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>" + text +
                                 u"</string></arguments></invoke>",
                             [&answers](bool ok, const std::u16string& answer) {
                                 answers.push_back((ok ? u"ok " : u"no ") + answer);
                             });
    }

    size_t Count(const std::string& name) {
        return std::count_if(calls.begin(), calls.end(), [&](const auto& call) { return call.starts_with(InvokeName(name)); });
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

// The movie's call right after its fscommand reaches the host after it.
TEST_F(FlashControlTest, FscommandArrivesAsCommandAndArgumentsBeforeTheCallsAfterIt) {
    LoadProbe();
    std::vector<std::u16string> commandsBeforeCall;
    control.OnFlashCall = [&](const std::u16string& request) {
        calls.push_back(request);
        if (request.starts_with(InvokeName("afterCommand"))) commandsBeforeCall = commands;
    };
    for (int round = 0; round < 20; ++round) {
        const size_t from = calls.size();
        Run(u"commandThenCall");
        ASSERT_FALSE(WaitForCall("afterCommand", from).empty());
        EXPECT_EQ(commandsBeforeCall, std::vector<std::u16string>(size_t(round + 1), u"quit now"));
    }
}

// Only the page's bridge hands the host a movie's call as a prompt; any other prompt gets
// nothing and opens no dialog.
TEST_F(FlashControlTest, APromptWithoutThePagesTicketIsNoCall) {
    LoadProbe();
    const size_t from = calls.size();
    const QString call = R"("<invoke name=\"forged\" returntype=\"xml\"><arguments></arguments></invoke>")";
    for (const QString& ticket : {QString("''"), QString("'call 0 0 68'"), QString("'call'")}) {
        SCOPED_TRACE(ticket.toStdString());
        EXPECT_TRUE(PageValue("prompt(" + call + ", " + ticket + ") === null").toBool());
    }
    Run(u"typed");
    ASSERT_FALSE(WaitForCall("typed", from).empty());
    EXPECT_EQ(Count("forged"), 0u);
}

TEST_F(FlashControlTest, RequestsReachTheMovieInOrderWithTheirAnswers) {
    std::vector<std::u16string> answers;
    auto echo = [&](const std::u16string& text) { Echo(text, answers); };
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

// A movie is ready for calls once it has set up its functions; what it is asked before waits,
// in order, and a movie replaced before it is ready never gets its calls (nor runs at all).
// What the host asks while it handles the movie's first call comes after what waited.
TEST_F(FlashControlTest, CallsWaitUntilTheMovieIsReadyAndAReplacedMovieGetsNone) {
    std::vector<std::u16string> answers;
    control.OnFlashCall = [&](const std::u16string& request) {
        calls.push_back(request);
        if (request.starts_with(InvokeName("ready"))) Echo(u"inside", answers);
    };
    control.LoadMovie(0, TestMovie("probe.swf"));
    Echo(u"lost", answers);
    control.LoadMovie(0, TestMovie("probe.swf"));
    Echo(u"kept", answers);
    control.SetFlashVars(u"flag=late");  // after the load: the movie learns of it through "flashvars"
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 3 && Count("varsChanged") == 1; }));
    EXPECT_EQ(answers, (std::vector<std::u16string>{u"no the movie was replaced before it was ready",
                                                     u"ok <string>got:kept</string>", u"ok <string>got:inside</string>"}));
    // The replaced movie's player goes once it has set its movie up: after that it calls nobody.
    EXPECT_TRUE(WaitUntil([&] { return PageValue("document.querySelectorAll('ruffle-player').length").toInt() == 1; }))
        << "the replaced movie's player stayed in the page";
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].starts_with(InvokeName("ready")));
    EXPECT_EQ(calls[1], u"<invoke name=\"echoed\" returntype=\"xml\"><arguments><string>kept</string></arguments></invoke>");
    EXPECT_EQ(calls[2],
              u"<invoke name=\"varsChanged\" returntype=\"xml\"><arguments><string>flag=late</string></arguments></invoke>");
    EXPECT_EQ(calls[3], u"<invoke name=\"echoed\" returntype=\"xml\"><arguments><string>inside</string></arguments></invoke>");
}

// A movie ends with its load, whatever it registered: its callbacks named as the player page's
// own ("remove", "ruffle" ...) neither keep its player nor reach the next movie's host. The next
// movie is loaded while the host handles the old one's call, as a module change does; the old
// movie's next call in that frame, and any later one, reaches nobody.
TEST_F(FlashControlTest, AReplacedMovieIsGoneAndUnheardWhateverItRegistered) {
    const std::u16string oldAlive = u"<invoke name=\"alive\" returntype=\"xml\"><arguments><string>old</string>";
    const std::u16string newAlive = u"<invoke name=\"alive\" returntype=\"xml\"><arguments><string>new</string>";
    size_t replacedAt = 0;
    control.OnFlashCall = [&](const std::u16string& request) {
        calls.push_back(request);
        if (replacedAt == 0 && request.starts_with(oldAlive)) {
            replacedAt = calls.size();
            control.SetFlashVars(u"name=new");
            control.LoadMovie(0, TestMovie("shadow.swf"));
        }
    };
    control.SetFlashVars(u"name=old");
    control.LoadMovie(0, TestMovie("shadow.swf"));
    const auto newFrames = [&] { return std::count(calls.begin(), calls.end(), newAlive + u"</arguments></invoke>"); };
    // Ten frames of the new movie: the old one, were it still playing, would have called meanwhile.
    ASSERT_TRUE(WaitUntil([&] { return newFrames() >= 10; }));
    ASSERT_GT(replacedAt, 0u);
    for (size_t i = replacedAt; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].find(u"<string>old</string>"), std::u16string::npos)
            << "the replaced movie was heard: " << QString::fromStdU16String(calls[i]).toStdString();
    EXPECT_EQ(PageValue("document.getElementById('stage').children.length").toInt(), 1)
        << "a replaced player stayed on the page";
}

TEST_F(FlashControlTest, AMovieGivenToAHiddenControlStartsWhenItShows) {
    control.hide();
    control.LoadMovie(0, TestMovie("probe.swf"));
    // Once the same movie, given to a shown control after it, runs, the hidden one would have.
    TFlashPlayerControl shown;
    shown.resize(640, 480);
    shown.show();
    bool shownReady = false;
    shown.OnFlashCall = [&](const std::u16string& request) { shownReady |= request.starts_with(InvokeName("ready")); };
    shown.LoadMovie(0, TestMovie("probe.swf"));
    ASSERT_TRUE(WaitUntil([&] { return shownReady; }));
    EXPECT_EQ(Count("ready"), 0u);
    EXPECT_TRUE(control.Playing());
    control.show();
    EXPECT_FALSE(WaitForCall("ready").empty());
}

// The page's process ending takes the movie with it: the control starts a new page, which
// fetches the player's code ahead of its channel, and plays the movie again. The next test's
// control, made once this one is gone, must still get its channel.
TEST_F(FlashControlTest, AMovieComesBackWhenItsPagesProcessEnds) {
    LoadProbe();
    const qint64 renderer = control.RendererPid();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_FALSE(WaitForCall("ready", 1).empty()) << "the movie did not come back with a new page";
    EXPECT_NE(control.RendererPid(), renderer);
    const QUrl code(PageValue("document.documentElement.dataset.playerCode").toString());
    EXPECT_TRUE(code.path().startsWith("/ruffle/") && code.path().endsWith(".wasm"))
        << "the new page was not served with the player code's address: " << code.toString().toStdString();
    std::vector<std::u16string> answers;
    Echo(u"again", answers);
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], u"ok <string>got:again</string>");
}

// A movie at rest keeps its picture: its frames run, fewer once nothing has changed for a
// while, and what they draw is drawn only when it differs from what is shown.
TEST_F(FlashControlTest, AMovieAtRestKeepsItsPictureAndAChangeIsDrawn) {
    LoadProbe();
    auto blue = [&](int x) { return control.grab().toImage().pixelColor(x, 60) == QColor(0x33, 0x66, 0xCC); };
    ASSERT_TRUE(WaitUntil([&] { return blue(100); }));
    auto frames = [&] {
        const QVariantMap counts = PageValue("flashBridge.frames()").toMap();
        return std::pair{counts["drawn"].toInt(), counts["kept"].toInt()};
    };
    WaitUntil([] { return false; }, 1500);
    const auto [drawn, kept] = frames();
    WaitUntil([] { return false; }, 2000);
    const auto [drawnLater, keptLater] = frames();
    EXPECT_EQ(drawnLater, drawn);
    EXPECT_GE(keptLater - kept, 4);   // four frames a second at rest
    EXPECT_LE(keptLater - kept, 16);  // (the movie's own rate is 24)
    // Still for three seconds, it sleeps: its sound output is suspended and a frame a second runs.
    EXPECT_TRUE(WaitUntil([&] { return PageValue("flashBridge.frames().quiet").toInt() == 1; }, 5000));
    const auto [drawnAsleep, keptAsleep] = frames();
    WaitUntil([] { return false; }, 2000);
    const auto [drawnLaterAsleep, keptLaterAsleep] = frames();
    EXPECT_EQ(drawnLaterAsleep, drawnAsleep);
    EXPECT_GE(keptLaterAsleep - keptAsleep, 1);
    EXPECT_LE(keptLaterAsleep - keptAsleep, 3);

    Run(u"move");
    EXPECT_EQ(PageValue("flashBridge.frames().quiet").toInt(), 0);
    EXPECT_TRUE(WaitUntil([&] { return blue(400) && !blue(100); }));
}

TEST(FlashPagesTest, HeldPagesStartWhenReleasedAndDoWhatTheyWereAskedInOrder) {
    TFlashPlayerControl::HoldPages();
    TFlashPlayerControl control;
    control.resize(640, 480);
    control.show();
    control.setFocus();  // asked for while held: the view has it once it shows
    std::vector<std::u16string> calls, answers;
    control.OnFlashCall = [&](const std::u16string& request) { calls.push_back(request); };
    control.SetFlashVars(u"held=1");
    control.LoadMovie(0, TestMovie("probe.swf"));
    control.CallFunction(u"<invoke name=\"echo\" returntype=\"xml\"><arguments><string>x</string></arguments></invoke>",
                         [&](bool ok, const std::u16string& answer) { answers.push_back((ok ? u"ok " : u"no ") + answer); });
    // Once the engine has loaded a page asked for after, it would have started the held one.
    QWebEngineView other;
    ASSERT_TRUE(ShowPlainPage(other));
    EXPECT_TRUE(control.View()->page()->requestedUrl().isEmpty()) << "the page started while held";
    EXPECT_EQ(control.RendererPid(), 0) << "the page's renderer process started while held";
    EXPECT_TRUE(calls.empty());

    TFlashPlayerControl::ReleasePages();
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 1 && calls.size() == 2; }, 60000));
    EXPECT_EQ(calls[0], u"<invoke name=\"ready\" returntype=\"xml\"><arguments><string>held=1</string></arguments></invoke>");
    EXPECT_EQ(answers[0], u"ok <string>got:x</string>");
    const QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == control.View() || control.View()->isAncestorOf(focus)));
}

// The controls' pages share one renderer process; a page of another profile keeps its own.
TEST_F(FlashControlTest, ControlsShareOneRendererProcessThatOtherPagesDoNot) {
    LoadProbe();
    TFlashPlayerControl second;
    second.show();
    bool secondReady = false;
    second.OnFlashCall = [&](const std::u16string& request) { secondReady |= request.starts_with(InvokeName("ready")); };
    second.LoadMovie(0, TestMovie("probe.swf"));
    ASSERT_TRUE(WaitUntil([&] { return secondReady; }));
    EXPECT_EQ(second.RendererPid(), control.RendererPid());

    QWebEngineView page;
    ASSERT_TRUE(ShowPlainPage(page));
    EXPECT_NE(page.page()->renderProcessPid(), control.RendererPid());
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

TEST_F(FlashControlTest, MoviesReachOnlyTheirOwnFilesAndNoNetwork) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] { ++connections; });
    std::vector<std::string> refused;
    control.OnRefused = [&](const std::string& kind, const std::string& address) { refused.push_back(kind + " " + address); };
    LoadProbe();

    const QString port = QString::number(server.serverPort());
    struct Row {
        QString url;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"probe.swf", "ok"},                                    // the movie itself
        {"../bin/ruffle/VERSION", "error"},                     // elsewhere in the installation
        {"../../../../../../../etc/passwd", "error"},           // climbing out
        {"%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "error"},
        {"/etc/passwd", "error"},                               // outside the served folders
        {"file:///etc/passwd", "error"},
        {"http://127.0.0.1:" + port + "/", "error"},
        {"data-that-does-not-exist.bin", "error"},
        {"probe.swf?from=0&amp;size=100", "ok"},                // a part of a file (the text is XML)
        {"probe.swf?from=0&amp;size=-1", "error"},
        {"probe.swf?from=zero&amp;size=100", "error"},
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
    // The host hears of a refused read, with its kind and address.
    EXPECT_NE(std::find(refused.begin(), refused.end(), "read /etc/passwd"), refused.end());
}

// A movie reaches the host by its calls alone: what it asks the page to run or open is refused,
// and the page stays the player page.
TEST_F(FlashControlTest, AMovieRunsNoScriptInThePageAndNavigatesNowhere) {
    LoadProbe();
    QWebEnginePage* page = control.View()->page();
    const QUrl playerPage = page->url();
    const QString title = PageValue("document.title").toString();
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"navigate", u"javascript:document.title='ran'"},
        {u"navigate", u"JavaScript:void(document.title='ran')"},
        {u"navigate", u"javascript:alert(1)"},
        {u"navigate", u"javascript:window.open('about:blank')"},
        {u"open", u"javascript:document.title='ran'"},
        {u"navigate", u"data:text/html,&lt;title&gt;ran&lt;/title&gt;"},
        {u"navigate", playerPage.toString().toStdU16String() + u"?again"},
        {u"open", playerPage.toString().toStdU16String()},
    };
    for (const auto& [how, address] : rows) Run(how, address);
    std::vector<std::u16string> answers;
    Echo(u"still here", answers);
    ASSERT_TRUE(WaitUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::u16string>{u"ok <string>got:still here</string>"});
    // The page itself, asked after the movie had made every attempt.
    EXPECT_EQ(PageValue("document.title + ' ' + location.href").toString(), title + " " + playerPage.toString());
    EXPECT_EQ(page->url(), playerPage);
}

// A dialog of the page would wait for a click nobody may give, and keep the program from ending.
TEST_F(FlashControlTest, ThePageShowsNoDialog) {
    LoadProbe();
    // A dialog that opens all the same is closed, and counted.
    int dialogs = 0;
    QTimer closer;
    closer.callOnTimeout([&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) ++dialogs, dialog->close();
    });
    closer.start(100);
    EXPECT_EQ(PageValue("alert('a'); confirm('b') ? 'confirmed' : prompt('c') === null ? 'refused' : 'prompted'"),
              QVariant("refused"));
    EXPECT_EQ(dialogs, 0);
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
        // The menu opens as the page takes the click, before the button's release reaches it.
        PageValue("window.releases = 0; document.addEventListener('pointerup', () => ++window.releases, true)");
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(100, 60));
        ASSERT_TRUE(WaitUntil([&] { return PageValue("window.releases").toInt() > 0; }));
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
