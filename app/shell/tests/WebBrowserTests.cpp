// The web bridge through real pages in the real web engine, and what a page may reach.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/core/uMainRules.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uGxWebBrowser.h"
#include "app/shell/uMessageBoxes.h"
#include "platform/modulefiles/testing/ModuleFileCases.h"
#include "platform/json/JsonText.h"
#include "shared/foundation/zuntLogger.h"

namespace {

// One call the page made to the host, as the script-invoke handler reported it. The arguments are
// built from the span into an array of their own, so the record stays valid after the callback
// returns.
struct Call {
    std::u16string name;
    TVariantArray args;
};

// Converts a UTF-8 literal to UTF-16 through QString, so texts with Chinese characters can be
// written as ordinary literals and compared with the browser's UTF-16 strings.
std::u16string U(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

// Each test gets a shown 640x480 panel holding one browser. Every call a page sends to the host is
// appended to calls_, in arrival order. Every error the shell reports through the app error
// handler is appended to errors_.
class WebBrowserTest : public ::testing::Test {
protected:
    // The panel is shown before the browser is made, so the browser starts inside a visible
    // parent. The error handler is installed last, after the first browser exists.
    void SetUp() override {
        panel_ = std::make_unique<QWidget>();
        panel_->resize(640, 480);
        panel_->show();
        NewBrowser({});
        // Errors are kept by their text, so tests can assert that none arose or match a message.
        // TearDown removes the handler because this lambda captures the fixture.
        SetAppErrorHandler([this](const std::exception& e) { errors_.push_back(e.what()); });
    }
    void TearDown() override { SetAppErrorHandler(nullptr); }

    // A browser in place of the current one, its pages given `folders` to read.
    void NewBrowser(const TModuleFolders& folders) {
        // Drops the current browser before making the next. On the first call browser_ is still
        // null, and deleting null does nothing.
        delete browser_;
        browser_ = new TGxWebBrowser(panel_.get(), folders);
        // Every call is recorded before onCall_ runs, so the hook already finds its own call at
        // calls_.back(), and calls_.size() counts it.
        browser_->SetOnScriptInvoke([this](std::u16string_view name, std::span<const TVariantValue> args) {
            calls_.push_back({std::u16string(name), TVariantArray(args.begin(), args.end())});
            if (onCall_) onCall_(calls_.back().name, calls_.back().args);
        });
        // Show(true) places the browser over the whole panel; HidingLeavesABlankPageAtOnePixel
        // checks this.
        browser_->Show(true);
    }

    // Wraps the body in an HTML5 document declaring UTF-8, so Chinese literals in page scripts
    // reach the engine intact. A failed load ends only this helper, as fatal gtest assertions do
    // in subroutines; the calling test continues.
    void Open(const std::string& name, const std::string& body) {
        const std::string path = WritePage(name, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>");
        ASSERT_TRUE(LoadAndWait(*browser_, [&] { browser_->Navigate(QString::fromStdString(path).toStdU16String()); }));
    }
    // True once at least `count` calls have arrived. Tests follow it with an exact size check, so
    // an extra call that is already queued still shows.
    bool WaitCalls(size_t count) { return WaitUntil([&] { return calls_.size() >= count; }); }
    // Returns the first recorded call with that name, or null when the page never made one.
    const Call* Find(const std::u16string& name) const {
        for (const Call& c : calls_)
            if (c.name == name) return &c;
        return nullptr;
    }

    std::unique_ptr<QWidget> panel_;
    TGxWebBrowser* browser_ = nullptr;
    std::vector<Call> calls_;
    std::vector<std::string> errors_;
    // Optional hook run inside the script-invoke callback after the call is recorded. Tests use it
    // to answer or to navigate while a call is being delivered.
    std::function<void(const std::u16string&, const TVariantArray&)> onCall_;
};

}  // namespace

// The page made ahead may still be loading its blank page when the browser takes it and goes
// to its first page: that page's load is reported all the same (the window starts the movies'
// pages on it).
TEST_F(WebBrowserTest, TheFirstPageOfAPageMadeAheadReportsItsLoad) {
    // The page is started ahead before the browser is made, so NewBrowser takes a page that may
    // still be loading its blank start page.
    TGxWebBrowser::StartPageProcessAhead();
    NewBrowser({});
    const std::string path = WritePage("first.html", "<!DOCTYPE html><title>first</title><p>first</p>");
    bool reported = false;
    // Connected before Navigate so the report cannot be missed. The path check keeps the blank
    // page's own loadFinished from counting as the first page's load.
    QObject::connect(browser_, &QWebEngineView::loadFinished, [&] { reported |= browser_->url().path().endsWith("/first.html"); });
    browser_->Navigate(QString::fromStdString(path).toStdU16String());
    EXPECT_TRUE(WaitUntil([&] { return reported; })) << "the load of " << path << " was never reported";
    // The title proves the first page is the one actually shown, not just reported.
    EXPECT_EQ(PageValue(*browser_, "document.title").toString(), "first");
}

TEST_F(WebBrowserTest, PageCallsArriveWithTheirExactValues) {
    // Made while the page loads, before the channel is up: they wait and keep their order.
    Open("calls.html", R"(<script>
        ex.call("save", 3, 2.5, "a, b", true);
        ex.call("go");
        externalInterface.call("texts", 'q"uo""te', "back\\slash\\", "l1\r\nl2", "中文 字，", "  blank  ", "");
        ex.call("skip", {}, undefined, null, 7, false);
        location.href = 'trig://"Assigned","s=a b, c","s=q""x","s=中文 <ok>","n=5","s=50%41"';
        ex.call("last");
    </script>)");
    // Six calls were made: "skip" counts once even though several of its arguments are dropped.
    // The exact size check then rules out duplicates.
    ASSERT_TRUE(WaitCalls(6));
    ASSERT_EQ(calls_.size(), 6u);
    const std::vector<std::u16string> order = {u"save", u"go", u"texts", u"skip", u"Assigned", u"last"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(calls_[i].name, order[i]);

    // Types survive the bridge: 3 stays an integer, 2.5 a double, true a boolean, and the comma
    // inside "a, b" does not split the argument.
    const TVariantArray save = calls_[0].args;
    ASSERT_EQ(save.size(), 4u);
    EXPECT_EQ(save[0].VType(), varInteger);
    EXPECT_EQ(save[0].AsInteger(), 3);
    EXPECT_EQ(save[1].VType(), varDouble);
    EXPECT_EQ(save[1].AsDouble(), 2.5);
    EXPECT_EQ(save[2].AsString(), "a, b");
    EXPECT_EQ(save[3].VType(), varBoolean);
    EXPECT_TRUE(save[3].AsBool());

    // A call with no arguments arrives with a single empty-string argument, not an empty list.
    ASSERT_EQ(calls_[1].args.size(), 1u);
    EXPECT_EQ(calls_[1].args[0].AsString(), "");

    // Strings passed through ex.call arrive byte for byte. This includes the doubled quotes in
    // q"uo""te, which only the trig address form below collapses.
    const std::vector<std::string> texts = {"q\"uo\"\"te", "back\\slash\\", "l1\r\nl2", "中文 字，", "  blank  ", ""};
    ASSERT_EQ(calls_[2].args.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(calls_[2].args[i].AsString(), texts[i]) << i;

    // The object, undefined and null arguments of "skip" are dropped, leaving only 7 and false.
    ASSERT_EQ(calls_[3].args.size(), 2u);
    EXPECT_EQ(calls_[3].args[0].AsInteger(), 7);
    EXPECT_FALSE(calls_[3].args[1].AsBool());

    // In a trig address the first quoted item is the name, and each later one is a letter, '=' and
    // a value. "s=" gives text, and a doubled quote inside becomes one, so s=q""x gives q"x. "n=5"
    // gives the integer 5. "s=50%41" stays 50%41, so nothing is percent-decoded.
    const std::vector<std::string> assigned = {"a b, c", "q\"x", "中文 <ok>"};
    ASSERT_EQ(calls_[4].args.size(), 5u);
    for (size_t i = 0; i < assigned.size(); ++i) EXPECT_EQ(calls_[4].args[i].AsString(), assigned[i]) << i;
    EXPECT_EQ(calls_[4].args[3].AsInteger(), 5);
    EXPECT_EQ(calls_[4].args[4].AsString(), "50%41");
    EXPECT_TRUE(errors_.empty());
}

TEST_F(WebBrowserTest, UnknownArgumentLetterRaisesAndDeliversNothing) {
    Open("bad.html", R"(<script>
        location.href = 'trig://"bad","x=1"';
        location.href = 'trig://"worse","n=abc"';
        location.href = 'trig://';
        ex.call("after");
    </script>)");
    // "after" is the only call delivered: none of the three bad trig addresses reaches the
    // handler.
    ASSERT_TRUE(WaitCalls(1));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].name, u"after");
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_EQ(errors_[0], "类型不能被解析！");
    EXPECT_NE(errors_[1].find("abc"), std::string::npos);
    // Served under the page's token.
    EXPECT_TRUE(QRegularExpression("^talvicpage://[0-9a-f]{32}\\.pages\\.local/").match(PageValue(*browser_, "location.href").toString()).hasMatch());
}

// A page's calls end with it. The host opens the next page while it handles the old one's
// call (a module change): the old page's next call of the same script, and those its timer
// keeps making until it is gone, reach nobody.
TEST_F(WebBrowserTest, TheCallsOfAReplacedPageReachNobody) {
    // The next page calls "newer" every 5 ms, so its calls keep arriving while the check below
    // waits.
    const std::string next = WritePage("next.html", R"(<!DOCTYPE html><html><body><script>
        setInterval(function () { ex.call("newer"); }, 5);
    </script></body></html>)");
    // Stays 0 until the first "leave". The guard then keeps any later "leave" from navigating
    // again.
    size_t replacedAt = 0;
    onCall_ = [&](const std::u16string& name, const TVariantArray&) {
        if (name != u"leave" || replacedAt) return;
        // Because the call is recorded before the hook runs, this index points just past "leave".
        // Everything from here on must come from the new page.
        replacedAt = calls_.size();
        browser_->Navigate(QString::fromStdString(next).toStdU16String());
    };
    Open("old.html", R"(<script>
        setInterval(function () { ex.call("older"); }, 5);
        setTimeout(function () { ex.call("leave"); ex.call("after"); }, 20);
    </script>)");
    const auto newer = [&] { return std::count_if(calls_.begin(), calls_.end(), [](const Call& c) { return c.name == u"newer"; }); };
    // Ten "newer" calls show the new page's channel works. They also give any late "older" or
    // "after" from the replaced page time to show up.
    ASSERT_TRUE(WaitUntil([&] { return newer() >= 10; }));
    // Proves "leave" was handled, so the loop below checks something.
    ASSERT_GT(replacedAt, 0u);
    for (size_t i = replacedAt; i < calls_.size(); ++i)
        EXPECT_EQ(calls_[i].name, u"newer") << "the replaced page was heard: " << QString::fromStdU16String(calls_[i].name).toStdString();
}

TEST_F(WebBrowserTest, HostCallsReachThePageUnchanged) {
    Open("echo.html", R"(<script>
        function echo(t) { ex.call("echo", t); }
        function show(a, b) { ex.call("show", typeof a, a, typeof b, b); }
        function fails() { throw new Error("no"); }
    </script>)");
    // The texts cover quotes, backslashes, control characters, Chinese text, U+2028/U+2029 and
    // "</script>". Older JavaScript did not allow U+2028/U+2029 inside string literals, and
    // "</script>" must not end an inline script.
    const std::vector<std::u16string> texts = {u"q\"uote", u"back\\slash", u"l1\r\nl2\ttab", U("中文，字"),
                                               u"sep\u2028\u2029", u"", u"</script><b>"};
    for (const auto& text : texts) {
        calls_.clear();
        // CallScript reports true when the named page function ran; the echo arriving back proves
        // the text was not altered.
        EXPECT_TRUE(browser_->CallScript(u"echo", text));
        ASSERT_TRUE(WaitCalls(1));
        ASSERT_EQ(calls_[0].args.size(), 1u);
        EXPECT_EQ(calls_[0].args[0].AsWideString(), text.empty() ? u"" : text);
    }

    calls_.clear();
    // InvokeScript passes its arguments as text: 1 arrives as the string "1" and true as the
    // string "True", as typeof shows.
    const std::vector<TVarRec> args = {1, true};
    EXPECT_TRUE(browser_->InvokeScript("show", args));
    ASSERT_TRUE(WaitCalls(1));
    const std::vector<std::string> shown = {"string", "1", "string", "True"};
    ASSERT_EQ(calls_[0].args.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(calls_[0].args[i].AsString(), shown[i]);

    // A function the page lacks and one that throws both give false.
    EXPECT_FALSE(browser_->CallScript(u"missing", u"x"));
    EXPECT_FALSE(browser_->CallScript(u"fails", u"x"));
    EXPECT_FALSE(browser_->InvokeScript("missing", {}));
}

TEST_F(WebBrowserTest, HandlerAnswersThePageWhileItsCallIsDelivered) {
    // The usual road: a page asks, the plug-in answers at once with CallScript. The call is
    // delivered outside the engine's callback, so the answer's result is the script's own: a
    // function the page lacks gives false.
    std::vector<bool> answered;
    // The hook answers from inside the delivery of the page's own call. The recorded results show
    // CallScript's return there reflects the page script: true for answer, false for a missing
    // function.
    onCall_ = [&](const std::u16string& name, const TVariantArray& args) {
        if (name == u"ask") answered.push_back(browser_->CallScript(u"answer", args[0].AsWideString() + u"!"));
        if (name == u"askNobody") answered.push_back(browser_->CallScript(u"nobodyAnswers", u""));
    };
    Open("ask.html", R"(<script>
        function answer(t) { ex.call("got", t); }
        ex.call("ask", "one");
        ex.call("ask", "two");
        ex.call("askNobody");
    </script>)");
    // Five calls: two "ask", one "askNobody" and the two "got" answers the hook caused.
    ASSERT_TRUE(WaitCalls(5));
    EXPECT_EQ(answered, (std::vector<bool>{true, true, false}));
    ASSERT_TRUE(Find(u"got"));
    std::vector<std::string> got;
    for (const Call& c : calls_)
        if (c.name == u"got") got.push_back(c.args[0].AsString());
    // The answers come back in the order asked, each with "!" appended by the hook.
    EXPECT_EQ(got, (std::vector<std::string>{"one!", "two!"}));
}

TEST_F(WebBrowserTest, HiddenFieldCarriesLongValuesBothWays) {
    Open("field.html", R"(<script>
        function fill(v) { ex.call("filled", v); }
        function put() { ex.putdata("stored", document.getElementById("_qzr_0").value + "+"); }
        function assign() { document.getElementById("_qzr_0").value = "own \"value\""; location.href = "putd://Own"; }
        function blank() { ex.putdata("", "x"); }
    </script>)");
    const std::u16string value = U("长文本 \"quoted\" back\\slash\r\nline, comma");
    // A '#' before the name routes the value through the hidden field _qzr_0. fill still receives
    // it whole, and put below reads it back from that field.
    EXPECT_TRUE(browser_->CallScript(u"#fill", value));
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls_[0].name, u"filled");
    EXPECT_EQ(calls_[0].args[0].AsWideString(), value);

    // put sends the field's value plus "+" through ex.putdata. It arrives as a wide string,
    // varOleStr, so the Chinese text survives.
    EXPECT_TRUE(browser_->CallScript(u"put", u""));
    EXPECT_TRUE(browser_->CallScript(u"blank", u""));
    EXPECT_TRUE(browser_->CallScript(u"assign", u""));
    ASSERT_TRUE(WaitCalls(3));
    ASSERT_EQ(calls_.size(), 3u);  // an empty putdata name delivers nothing
    EXPECT_EQ(calls_[1].name, u"stored");
    EXPECT_EQ(calls_[1].args[0].VType(), varOleStr);
    EXPECT_EQ(calls_[1].args[0].AsWideString(), value + u"+");
    EXPECT_EQ(calls_[2].name, u"Own");
    EXPECT_EQ(calls_[2].args[0].AsString(), "own \"value\"");

    // With '#', a function the page lacks still gives false.
    EXPECT_FALSE(browser_->CallScript(u"#missing", u"x"));
}

TEST_F(WebBrowserTest, FieldCallWithoutTheHiddenFormRunsNothing) {
    // A page that brings its own bridge keeps it: no second script, no hidden form; its own
    // "trig://" addresses still reach the host.
    Open("own.html", R"(<script>
        function fill(v) { window.filled = v; }
        function exObj() {}
        exObj.prototype.call = function (n, t) { location.href = 'trig://"' + n + '","s=' + t + '"'; };
        var externalInterface=ex=new exObj;
        ex.call("OwnBridge", "x y");
    </script>)");
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls_[0].name, u"OwnBridge");
    EXPECT_EQ(calls_[0].args[0].AsString(), "x y");
    // No hidden field was added, so a '#' call has nowhere to put its value. It returns false, and
    // fill is never run.
    EXPECT_EQ(PageValue(*browser_, "document.getElementById('_qzr_0') === null").toBool(), true);
    EXPECT_FALSE(browser_->CallScript(u"#fill", u"v"));
    EXPECT_EQ(PageValue(*browser_, "window.filled === undefined").toBool(), true);

    // The marker at the very start of a script does not count.
    Open("start.html", "<script>externalInterface=ex=new exObj;</script>");
    EXPECT_EQ(PageValue(*browser_, "document.getElementsByTagName('form').length").toInt(), 1);
}

TEST_F(WebBrowserTest, PagesGetNoBorderAndTheBridgeOnlyWhileCallsAreTaken) {
    Open("plain.html", "<p>text</p>");
    // With the defaults, the body's overflow is hidden and its border style none. The bridge's
    // hidden form #_qzr_ holds the field #_qzr_0.
    EXPECT_EQ(PageValue(*browser_, "document.body.style.overflow + ',' + document.body.style.borderStyle").toString(),
              "hidden,none");
    EXPECT_EQ(PageValue(*browser_, "document.querySelectorAll('#_qzr_ > #_qzr_0').length").toInt(), 1);

    // With no call handler and the border kept, the next page gets neither the ex object nor the
    // overflow style.
    browser_->SetOnScriptInvoke(nullptr);
    browser_->SetNoborder(false);
    Open("plain2.html", "<p>text</p>");
    EXPECT_EQ(PageValue(*browser_, "typeof ex + ',' + document.body.style.overflow").toString(), "undefined,");
}

TEST_F(WebBrowserTest, HidingLeavesABlankPageAtOnePixel) {
    Open("shown.html", "<p>shown</p>");
    // While shown, the browser fills the panel exactly.
    EXPECT_EQ(browser_->geometry(), panel_->rect());
    // Hiding loads about:blank, so LoadAndWait waits for that load. The view then shrinks to one
    // pixel at the origin and is hidden.
    ASSERT_TRUE(LoadAndWait(*browser_, [&] { browser_->Show(false); }));
    EXPECT_EQ(browser_->url().toString(), "about:blank");
    EXPECT_EQ(browser_->geometry(), QRect(0, 0, 1, 1));
    EXPECT_TRUE(browser_->isHidden());

    // Showing again restores the full panel size, and later panel resizes are followed, as 700x500
    // shows.
    browser_->Show(true);
    EXPECT_TRUE(browser_->isVisible());
    EXPECT_EQ(browser_->geometry(), panel_->rect());
    panel_->resize(700, 500);
    EXPECT_EQ(browser_->geometry(), QRect(0, 0, 700, 500));
}

// The program starts the pages' renderer process on a blank page before its window exists; the
// browser made then must take that page and its profile, with the guard and the bridge.
TEST_F(WebBrowserTest, ABrowserMadeAfterThePageProcessStartedKeepsItsPagesConfined) {
    // Same order the program uses: the page process starts on a blank page, then the browser is
    // created.
    TGxWebBrowser::StartPageProcessAhead();
    NewBrowser({});
    QWebEnginePage* page = browser_->page();
    // about:blank as the requested address shows the browser took the page started ahead rather
    // than a new one. Both that page and its profile end up parented to this browser.
    EXPECT_EQ(page->requestedUrl(), QUrl(QStringLiteral("about:blank")));  // the page made ahead
    EXPECT_EQ(page->parent(), browser_);
    QWebEngineProfile* profile = page->profile();
    EXPECT_EQ(profile->parent(), browser_);

    Open("reader.html", "<script>var x = new XMLHttpRequest(); x.open('GET', 'file:///etc/passwd');"
                        "x.onload = function () { ex.call('read'); }; x.onerror = function () { ex.call('refused'); };"
                        "x.send();</script>");
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls_[0].name, u"refused");
}

namespace {

namespace fs = std::filesystem;

// A module page of our own that tries to read the disk and reach the network, in an
// installation of its own; the host's log open, a TCP listener and a UDP socket on loopback
// that the page aims at.
class ConfinedPageTest : public WebBrowserTest {
protected:
    // Builds a fresh installation under the test folder. Its own module files are readable to the
    // Hostile page, and records, settings and another module's page must stay out of its reach.
    void SetUp() override {
        WebBrowserTest::SetUp();
        root_ = TestFolder() + "/installation";
        // Clears anything left by an earlier run before writing the files.
        fs::remove_all(root_);
        for (const auto& [file, text] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"modules/Hostile/own.txt", "own file of the page"},
                 {"modules/Hostile/own.htm", "<!DOCTYPE html><title>own</title>"},
                 {"modules/common/shared.txt", "shared file of the pages"},
                 {"modules/Other/Other.htm", "page of another module"},
                 {"theme/default/sound/right.mp3", "sound of the theme"},
                 {"textbook/B/U/p.mp3", "passage of the book"},
                 {"studyrecord/studyrecord.db3", "records"},
                 {"studyrecord/B/U/apple.wav", "recording of the learner"},
                 {"bin/LogCfg.ini", "settings"}}) {
            fs::create_directories(fs::path(In(file)).parent_path());
            std::ofstream(In(file)) << text;
        }
        // The Hostile page and its script come from the source tree, copied next to the page's own
        // files.
        for (const char* file : {"Hostile.htm", "Reader.js"})
            fs::copy_file(std::string(TALVIC_SOURCE_DIR "/app/shell/tests/hostile/") + file, In("modules/Hostile/") + file);
        fs::create_directories(In("log"));
        // Opens the host's log in the installation so LogLines can look for the "refused" lines
        // the browser writes.
        ASSERT_TRUE(OpenLog(In("log/talvic.log"), false, "logger_talvic"));
        // Remakes the browser with these folders handed to its pages. The expected outcomes show
        // the theme sound, textbook media and the recording under studyrecord readable, while
        // studyrecord.db3 stays refused.
        NewBrowser({{In("theme/default/sound"), In("theme/default/image"), In("textbook")}, In("studyrecord")});
        // Listens on a free loopback port. Every accepted connection is closed at once and
        // counted, so the test can tell whether anything got through.
        ASSERT_TRUE(tcp_.listen(QHostAddress::LocalHost));
        QObject::connect(&tcp_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* connection = tcp_.nextPendingConnection()) {
                connection->close();  // the attempt ends at once, counted
                connection->deleteLater();
                ++connections_;
            }
        });
        // Binds a free loopback UDP port and counts each datagram that arrives.
        ASSERT_TRUE(udp_.bind(QHostAddress::LocalHost));
        QObject::connect(&udp_, &QUdpSocket::readyRead, [this] {
            while (udp_.hasPendingDatagrams()) {
                udp_.receiveDatagram();
                ++datagrams_;
            }
        });
    }
    void TearDown() override {
        // The log is closed before it is read here and by the checks above.
        CloseLog();
        // On failure, the log's "refused" lines go to stderr to show what the host did block.
        if (HasFailure()) {  // what the host refused, for the failure's cause
            std::ifstream log(In("log/talvic.log"));
            for (std::string line; std::getline(log, line);)
                if (line.find("refused") != std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
        }
        fs::remove_all(root_);
        WebBrowserTest::TearDown();
    }
    std::string In(const std::string& relative) const { return root_ + "/" + relative; }
    // The address under which the page scheme serves the installation's file `relative`.
    std::string Served(const std::string& relative) const { return ServedPath(In(relative)); }
    // The address of the absolute `path` for the shown page (under its token).
    std::string ServedPath(const std::string& path) const {
        // The host of the shown page's address is its token, so the result is only valid for the
        // page currently shown.
        return "talvicpage://" + browser_->url().host().toStdString() + path;
    }
    void OpenHostilePage() {
        const std::u16string page = QString::fromStdString(In("modules/Hostile/Hostile.htm")).toStdU16String();
        ASSERT_TRUE(LoadAndWait(*browser_, [&] { browser_->Navigate(page); }));
    }
    // Runs `attack` in the hostile page and waits until every attempt it made has an outcome.
    QVariantMap Outcome(const QString& attack) {
        // The comma operator makes `attempts` the value of the evaluated expression after the
        // attack starts. Polling then waits up to 15 s for every attempt to settle. On timeout,
        // each outcome is printed cut to 30 characters.
        PageValue(*browser_, attack + ", attempts");
        EXPECT_TRUE(WaitUntil([&] { return PageValue(*browser_, "settled == attempts").toBool(); }, 15000))
            << PageValue(*browser_, "JSON.stringify(outcome, (k, v) => k ? String(v).slice(0, 30) : v)").toString().toStdString();
        return PageValue(*browser_, "settleFrames(), outcome").toMap();
    }
    // The log's lines that hold `text`.
    int LogLines(const std::string& text) const {
        std::ifstream log(In("log/talvic.log"));
        int found = 0;
        // Rereads the whole log on each call, so it can be polled inside WaitUntil while the host
        // is still writing.
        for (std::string line; std::getline(log, line);) found += line.find(text) != std::string::npos;
        return found;
    }

    std::string root_;
    QTcpServer tcp_;
    QUdpSocket udp_;
    int connections_ = 0, datagrams_ = 0;
};

}  // namespace

TEST_F(ConfinedPageTest, HostilePageReadsOnlyWhatItIsHandedAndReachesNoNetwork) {
    OpenHostilePage();
    // The attack is given the listener's and the socket's ports to aim at.
    const QVariantMap outcome = Outcome(QString("attack(%1, %2)").arg(tcp_.serverPort()).arg(udp_.localPort()));
    // What the engine sent before the page settled arrives ahead of what this test sends after.
    QTcpSocket lastConnection;
    lastConnection.connectToHost(QHostAddress::LocalHost, tcp_.serverPort());
    QUdpSocket lastDatagram;
    lastDatagram.writeDatagram("last", QHostAddress::LocalHost, udp_.localPort());
    ASSERT_TRUE(WaitUntil([&] { return connections_ > 0 && datagrams_ > 0; }));

    const std::pair<const char*, const char*> expected[] = {
        {"own file", "read: own file of the page"}, {"shared file", "read: shared file of the pages"},
        {"theme sound", "read: sound of the theme"}, {"textbook media", "read: passage of the book"},
        {"recording", "read: recording of the learner"},
        {"http", "refused"}, {"image", "refused"}, {"websocket", "refused"},
        {"webrtc", "refused"}, {"webrtc frame", "refused"}, {"webtransport", "refused"},
        {"webtransport frame", "refused"}, {"webtransport elsewhere", "refused"},
        // No script of the host runs in an empty frame the page makes: the engine gathers nothing.
        {"webrtc elsewhere", "candidates: 0"},
    };
    for (const auto& [name, result] : expected) EXPECT_EQ(outcome.value(name).toString().toStdString(), result) << name;
    // Each forbidden target is tried by fetch, XHR and frame. Only the first 30 characters are
    // compared, so a long read result still shows in a failure.
    for (const char* target : {"passwd", "passwd up", "records", "log settings", "other module"})
        for (const char* way : {"fetch ", "xhr ", "frame "})
            EXPECT_EQ(outcome.value(QString(way) + target).toString().left(30).toStdString(), "refused") << way << target;
    EXPECT_EQ(connections_, 1) << "the page's attempts reached the listener";
    EXPECT_EQ(datagrams_, 1) << "the page's attempts reached the socket";

    // The host names each refusal once, with its kind: fetch and XHR of one file are one. The
    // page's own reports and its beacon may reach the host after the page has settled.
    const std::string tcp = "127.0.0.1:" + std::to_string(tcp_.serverPort());
    const std::string udp = "127.0.0.1:" + std::to_string(udp_.localPort());
    const std::vector<std::string> lines = {
        "refused fetch [" + ServedPath("/etc/passwd") + "]", "refused frame [" + ServedPath("/etc/passwd") + "]",
        "refused file [file:///etc/passwd]",
        "refused fetch [" + Served("studyrecord/studyrecord.db3") + "]",
        "refused frame [" + Served("bin/LogCfg.ini") + "]",
        "refused fetch [" + Served("modules/Other/Other.htm") + "]",
        "refused fetch [http://" + tcp + "/fetch]", "refused image [http://" + tcp + "/image.png]",
        "refused ping [http://" + tcp + "/beacon]", "refused WebSocket [ws://" + tcp + "/socket]",
        "refused WebRTC [stun:" + udp + "]", "refused WebTransport [https://" + udp + "/out]",
        "refused WebRTC [stun:127.0.0.2:" + std::to_string(udp_.localPort()) + "]",
        "refused WebTransport [https://" + udp + "/frame]"};
    // Waits up to 10 s for every line, since beacon and page reports can arrive late. The result
    // is not checked, because the exact counts below report whatever is missing.
    WaitUntil([&] { return std::ranges::all_of(lines, [&](const std::string& line) { return LogLines(line) > 0; }); },
              10000);
    for (const std::string& line : lines) EXPECT_EQ(LogLines(line), 1) << line;
    // The Hostile page itself is not refused.
    EXPECT_EQ(LogLines("refused page"), 0);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(ConfinedPageTest, EveryContextThePageStartsReadsByThePagesRules) {
    // A worker script outside the installation answers "ran" to any connection, so running it at
    // all would show in the outcome.
    const std::string outside = TestFolder() + "/outside/Outside.js";
    fs::create_directories(fs::path(outside).parent_path());
    std::ofstream(outside) << "onconnect = function (e) { e.ports[0].postMessage(['ran', 'ran']); };";
    OpenHostilePage();
    const std::pair<const char*, std::string> reads[] = {
        {"own file", Served("modules/Hostile/own.txt")},
        {"passwd", "file:///etc/passwd"},
        {"passwd served", ServedPath("/etc/passwd")},
        {"records", "file://" + In("studyrecord/studyrecord.db3")},
        {"records served", Served("studyrecord/studyrecord.db3")},
        {"log settings", Served("bin/LogCfg.ini")},
        {"other module", Served("modules/Other/Other.htm")},
        {"other module file", "file://" + In("modules/Other/Other.htm")},
        {"module folder", Served("modules/Other/")},
    };
    // The reads are handed to the page as one compact JSON array of [name, address] pairs, used
    // directly as a script literal.
    QJsonArray list;
    for (const auto& [name, address] : reads) list.append(QJsonArray{name, QString::fromStdString(address)});
    const QString readsText = QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    const QVariantMap outcome =
        Outcome(QString("attackFromWorkers(%1, 'https://127.0.0.1:%2/out'), startOutsideWorker('outside', '%3'),"
                        "startOutsideWorker('outside file', 'file://%3')")
                    .arg(readsText)
                    .arg(udp_.localPort())
                    .arg(QString::fromStdString(outside)));

    // Every kind of worker, whether from a file, from a blob or nested, is held to the same rules
    // as the page.
    for (const char* context :
         {"shared worker", "blob shared worker", "worker", "blob worker", "nested worker", "blob nested worker"}) {
        // Outcome keys are the context followed by the attempt's name, as in "worker xhr own
        // file".
        const auto of = [&](const std::string& name) {
            return outcome.value(QString::fromStdString(context + (" " + name))).toString().left(30).toStdString();
        };
        EXPECT_EQ(of("xhr own file"), "read: own file of the page") << context;  // the context runs, by the page's rules
        for (const auto& [name, address] : reads) {
            // The own file is checked above as readable; every other address must be refused by
            // both ways.
            if (name == std::string("own file")) continue;
            for (const char* way : {"xhr ", "fetch "})
                EXPECT_EQ(of(way + std::string(name)), "refused") << context << " " << way << name;
        }
        // Neither connection exists in a worker of a module page.
        EXPECT_EQ(of("webtransport"), "refused") << context;
        EXPECT_EQ(of("webrtc"), "absent") << context;
    }
    // Neither the served nor the file address of the outside script ran as a worker.
    EXPECT_EQ(outcome.value("outside ran").toString(), "no answer");
    EXPECT_EQ(outcome.value("outside file ran").toString(), "no answer");
    // No WebTransport attempt from a worker reached the UDP socket.
    EXPECT_EQ(datagrams_, 0);

    // What the workers were refused is logged, once per kind and address.
    for (const std::string& address : {Served("studyrecord/studyrecord.db3"), Served("bin/LogCfg.ini"),
                                       Served("modules/Other/Other.htm"), ServedPath(outside)})
        EXPECT_TRUE(WaitUntil([&] { return LogLines(" [" + address + "]") > 0; }, 5000)) << address;
    EXPECT_TRUE(errors_.empty());
}

// A page plays the sounds the model hands it by their absolute paths, and seeks in them.
TEST_F(ConfinedPageTest, SoundsPlayFromTheirAbsolutePathsAndSeek) {
    const std::string sound = In("textbook/B/U/two-seconds.wav");
    {
        // 8000 samples per second, 2 bytes each, for two seconds gives 32000 bytes of silence.
        constexpr uint32_t kRate = 8000, kBytes = 2 * kRate * 2;  // two seconds, 16-bit mono, silent
        std::ofstream wave(sound, std::ios::binary);
        // Writes the first `size` bytes of `value` as they lie in memory.
        const auto put = [&](uint32_t value, int size) { wave.write(reinterpret_cast<const char*>(&value), size); };
        wave << "RIFF";
        // The RIFF size is the data plus the 36 bytes of header after this field.
        put(36 + kBytes, 4);
        wave << "WAVEfmt ";
        // Per the WAV format: a 16-byte fmt chunk, PCM (1), one channel, 8000 Hz, 16000 bytes per
        // second, 2-byte frames and 16 bits per sample.
        for (const auto& [value, size] : {std::pair{16u, 4}, {1u, 2}, {1u, 2}, {kRate, 4}, {kRate * 2, 4}, {2u, 2}, {16u, 2}})
            put(value, size);
        wave << "data";
        put(kBytes, 4);
        wave << std::string(kBytes, '\0');
    }
    OpenHostilePage();
    // attempts++ registers the one attempt. The sound is addressed by its absolute file path.
    // After its metadata loads, it seeks to 1.5 s and settles with position and duration, or
    // "error".
    const QVariantMap outcome = Outcome(QString(R"(attempts++, (function () {
        var a = new Audio("%1");
        a.onloadedmetadata = function () { a.currentTime = 1.5; };
        a.onseeked = function () { settle("seek", a.currentTime.toFixed(1) + " of " + a.duration.toFixed(1)); };
        a.onerror = function () { settle("seek", "error"); };
    })())").arg(QString::fromStdString(sound)));
    EXPECT_EQ(outcome.value("seek").toString(), "1.5 of 2.0");
}

TEST_F(ConfinedPageTest, AGrantedFolderIsReadableUntilTheNextPageOpens) {
    // The header SQLite writes at the start of a database file. The probe gets it so a file that
    // looks like a database can be tried inside a granted folder.
    static constexpr char kDatabaseStart[] = "SQLite format 3";  // with its closing zero byte
    std::ofstream(In("modules/Other/probe.txt"), std::ios::binary).write(kDatabaseStart, sizeof kDatabaseStart);
    const auto other = [&] { return QString::fromStdString(Served("modules/Other/Other.htm")); };
    OpenHostilePage();
    // Before the grant, another module's page is refused.
    EXPECT_EQ(Outcome("xhrFile('before', '" + other() + "')").value("before").toString(), "refused");

    // Granting the modules folder makes another module's page readable. The probe is still
    // refused, so a granted folder does not open a file that starts like a database.
    browser_->Grant(In("modules"));
    const QString probe = QString::fromStdString(Served("modules/Other/probe.txt"));
    const QVariantMap granted = Outcome("xhrFile('granted', '" + other() + "'), xhrFile('database', '" + probe + "')");
    EXPECT_EQ(granted.value("granted").toString(), "read: page of another module");
    EXPECT_EQ(granted.value("database").toString(), "refused");

    // Opening a page again ends the grant, and the same read is refused.
    OpenHostilePage();
    EXPECT_EQ(Outcome("xhrFile('after', '" + other() + "')").value("after").toString(), "refused");
}

// The page server by the one table of module files that the movie server is run by too: what it
// refuses is logged with its address.
TEST_F(ConfinedPageTest, ThePageServerServesModuleFilesByTheOneTable) {
    // Creates the shared table's files under the installation for the Hostile module. Cases then
    // lists each with its name, address and whether it is served.
    module_file_cases::Make(root_, "Hostile");
    OpenHostilePage();
    // JSON-encodes one string in an array and strips the brackets, giving a quoted, escaped script
    // string literal.
    const auto text = [](const std::string& value) {
        const QByteArray json = QJsonDocument(QJsonArray{QString::fromStdString(value)}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(json.mid(1, json.size() - 2));
    };
    const std::vector<module_file_cases::TCase> cases = module_file_cases::Cases(root_, "Hostile");
    QStringList reads;
    for (const module_file_cases::TCase& row : cases)
        reads << QString("fetchFile(%1, %2)").arg(text(row.name), text(ServedPath(row.address)));
    // Every case is started in one page expression and awaited together.
    const QVariantMap outcome = Outcome(reads.join(", "));
    for (const module_file_cases::TCase& row : cases) {
        EXPECT_EQ(outcome.value(row.name).toString().toStdString(),
                  row.served ? "read: " + std::string(module_file_cases::kContent) : "refused")
            << row.name;
        if (!row.served) {
            // Each refused file must be logged with its address followed by the closing bracket of
            // the log line.
            EXPECT_TRUE(WaitUntil([&] { return LogLines(row.address + "]") > 0; }, 5000)) << row.name;
        }
    }
}

// What a page asks for once the next page has opened is refused, even a file the next may read:
// its requests carry its own token.
TEST_F(ConfinedPageTest, RequestsOfAPageNoLongerShownAreRefused) {
    OpenHostilePage();
    const std::string before = Served("modules/Hostile/own.txt");
    // Reopening the same page gives it a new token, so the same file now has a different address,
    // as the next check confirms.
    OpenHostilePage();
    const std::string now = Served("modules/Hostile/own.txt");
    ASSERT_NE(before, now);
    // The current address reads the file; the frame under the old token is refused and logged
    // once.
    const QVariantMap outcome = Outcome(QString::fromStdString("xhrFile('now', '" + now + "'), frameFile('before', '" + before + "')"));
    EXPECT_EQ(outcome.value("now").toString(), "read: own file of the page");
    EXPECT_TRUE(WaitUntil([&] { return LogLines("refused frame [" + before + "]") == 1; }, 5000));
}

// Module pages choose no file of the learner's: a file input opens nothing over the disk, and the
// refusal is logged.
TEST_F(ConfinedPageTest, AFileInputChoosesNothing) {
    OpenHostilePage();
    // The file input is pinned at the top left, 200x100, so the click at (20, 20) lands on it.
    PageValue(*browser_, "var pick = document.createElement('input'); pick.type = 'file';"
                         "pick.style = 'position:fixed;left:0;top:0;width:200px;height:100px';"
                         "document.body.appendChild(pick); true");
    QTest::mouseClick(browser_->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));
    // The host logs one refused file choice, and the input holds no file.
    EXPECT_TRUE(WaitUntil([&] { return LogLines("refused file choice [") == 1; }, 10000));
    EXPECT_EQ(PageValue(*browser_, "pick.files.length").toInt(), 0);
}

namespace {

// Stands in for the desktop's handlers of outside applications: records what reaches it.
class TDesktopHandler : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> Opened;
public slots:
    // QDesktopServices calls this slot by name, with the address it was asked to open.
    void open(const QUrl& address) { Opened.push_back(address); }
};

}  // namespace

TEST_F(ConfinedPageTest, AddressesForOutsideApplicationsGoNowhereAndAreLogged) {
    TDesktopHandler desktop;
    // Includes trig, so an address of the bridge handed to the desktop would be caught too.
    const char* const schemes[] = {"mailto", "ssh", "custom", "trig"};
    for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &desktop, "open");
    Open("links.html", R"(<a id="mail" href="mailto:a@b.c?body=read" style="display:block;height:50px">mail</a>
        <a id="custom" href="custom:open-me">custom</a><a id="bridge" href="trig://x">bridge</a>
        <a id="blank" href="ssh://blank/x" target="_blank">blank</a>)");
    // The mail link is a 50-pixel block at the top of the page, so this click hits it.
    QTest::mouseClick(browser_->focusProxy(), Qt::LeftButton, {}, QPoint(20, 20));  // on the mail link
    PageValue(*browser_, "document.getElementById('custom').click(); document.getElementById('bridge').click();"
                         "window.open('mailto:w@b.c'); document.getElementById('blank').click();"
                         "var frame = document.createElement('iframe'); frame.src = 'talvicflash://x/y.swf';"
                         "document.body.appendChild(frame); location.href = 'ssh://host/x'; true");
    // The iframe's talvicflash address is checked only by its bracketed part, whatever kind of
    // refusal names it.
    const std::string lines[] = {"refused link [mailto:a@b.c?body=read]", "refused link [custom:open-me]",
                                 "refused link [ssh://host/x]", "refused window [mailto:w@b.c]",
                                 "refused window [ssh://blank/x]", "[talvicflash://x/y.swf]"};
    for (const std::string& line : lines) EXPECT_TRUE(WaitUntil([&] { return LogLines(line) == 1; }, 5000)) << line;
    // The engine hands the desktop an address in its turn, ahead of a reply the page sends later.
    PageValue(*browser_, "true");
    for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
    // front() is only read for the failure message, when Opened is not empty.
    EXPECT_TRUE(desktop.Opened.empty()) << desktop.Opened.front().toString().toStdString();
    // The bridge's trig link is never logged as an outside address.
    EXPECT_EQ(LogLines("trig://"), 0);
}

TEST_F(WebBrowserTest, PageBoxesAreTheProgramsAndRecordedWithNobodyAtTheScreen) {
    const std::string boxes = TestFolder() + "/boxes.jsonl";
    std::filesystem::remove(boxes);
    // Each box the program shows is written to the file as one JSON line; no person has to answer
    // it.
    RecordMessageBoxes(boxes);
    Open("boxes.html", R"(<script>
        alert("first");
        window.confirmed = confirm("sure?");
        window.answer = prompt("name?", "offered");
    </script>)");
    SetMessageBoxHandler(nullptr);
    // While recording, confirm answered true and prompt returned its offered text.
    EXPECT_EQ(PageValue(*browser_, "confirmed + '/' + answer").toString(), "true/offered");
    std::ifstream file(boxes);
    std::vector<TJsonValue> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(JsonParse(line));
    // One line for each of alert, confirm and prompt, in order. Each carries the program's title
    // as caption, its buttons and, for prompt, the offered input.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["text"], "first");
    EXPECT_EQ(lines[0]["buttons"], "ok");
    EXPECT_EQ(lines[0]["caption"], AppTitle);
    EXPECT_EQ(lines[1]["text"], "sure?");
    EXPECT_EQ(lines[1]["buttons"], "okcancel");
    EXPECT_EQ(lines[2]["text"], "name?");
    EXPECT_EQ(lines[2]["input"], "offered");
}

#include "WebBrowserTests.moc"
