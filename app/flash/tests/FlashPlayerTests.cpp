// The player with the tests' movie (outside/flashplayer/testing/movie/Probe.hx) in the real
// control, offscreen: what the movie's calls become, and what reaches the movie.
#include "app/flash/uGxFlashPlayer.h"
#include "outside/flashplayer/testing/FlashTesting.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct TRaised {
    std::u16string Name;
    TVariantArray Args;
};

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

    // Waits for a call named `name` raised from index `from` on.
    const TRaised* WaitFor(const std::u16string& name, size_t from = 0) {
        const TRaised* found = nullptr;
        WaitUntil([&] {
            for (size_t i = from; i < raised.size(); ++i)
                if (raised[i].Name == name) return found = &raised[i], true;
            return false;
        });
        return found;
    }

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
