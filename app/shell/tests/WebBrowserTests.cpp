// The web bridge through real pages in the real web engine.
#include <gtest/gtest.h>

#include <QWebEnginePage>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uGxWebBrowser.h"

namespace {

struct Call {
    std::u16string name;
    TVariantArray args;
};

std::u16string U(const char* utf8) { return QString::fromUtf8(utf8).toStdU16String(); }

class WebBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel_ = std::make_unique<QWidget>();
        panel_->resize(640, 480);
        panel_->show();
        browser_ = new TGxWebBrowser(panel_.get());
        browser_->SetOnScriptInvoke([this](std::u16string_view name, std::span<const TVariantValue> args) {
            calls_.push_back({std::u16string(name), TVariantArray(args.begin(), args.end())});
            if (onCall_) onCall_(calls_.back().name, calls_.back().args);
        });
        browser_->Show(true);
        SetAppErrorHandler([this](const std::exception& e) { errors_.push_back(e.what()); });
    }
    void TearDown() override { SetAppErrorHandler(nullptr); }

    void Open(const std::string& name, const std::string& body) {
        const std::string path = WritePage(name, "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" + body + "</body></html>");
        ASSERT_TRUE(LoadAndWait(*browser_, [&] { browser_->Navigate(QString::fromStdString(path).toStdU16String()); }));
    }
    bool WaitCalls(size_t count) { return WaitUntil([&] { return calls_.size() >= count; }); }
    const Call* Find(const std::u16string& name) const {
        for (const Call& c : calls_)
            if (c.name == name) return &c;
        return nullptr;
    }

    std::unique_ptr<QWidget> panel_;
    TGxWebBrowser* browser_ = nullptr;
    std::vector<Call> calls_;
    std::vector<std::string> errors_;
    std::function<void(const std::u16string&, const TVariantArray&)> onCall_;
};

}  // namespace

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
    ASSERT_TRUE(WaitCalls(6));
    ASSERT_EQ(calls_.size(), 6u);
    const std::vector<std::u16string> order = {u"save", u"go", u"texts", u"skip", u"Assigned", u"last"};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(calls_[i].name, order[i]);

    const TVariantArray save = calls_[0].args;
    ASSERT_EQ(save.size(), 4u);
    EXPECT_EQ(save[0].VType(), varInteger);
    EXPECT_EQ(save[0].AsInteger(), 3);
    EXPECT_EQ(save[1].VType(), varDouble);
    EXPECT_EQ(save[1].AsDouble(), 2.5);
    EXPECT_EQ(save[2].AsString(), "a, b");
    EXPECT_EQ(save[3].VType(), varBoolean);
    EXPECT_TRUE(save[3].AsBool());

    ASSERT_EQ(calls_[1].args.size(), 1u);
    EXPECT_EQ(calls_[1].args[0].AsString(), "");

    const std::vector<std::string> texts = {"q\"uo\"\"te", "back\\slash\\", "l1\r\nl2", "中文 字，", "  blank  ", ""};
    ASSERT_EQ(calls_[2].args.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(calls_[2].args[i].AsString(), texts[i]) << i;

    ASSERT_EQ(calls_[3].args.size(), 2u);
    EXPECT_EQ(calls_[3].args[0].AsInteger(), 7);
    EXPECT_FALSE(calls_[3].args[1].AsBool());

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
    ASSERT_TRUE(WaitCalls(1));
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].name, u"after");
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_EQ(errors_[0], "类型不能被解析！");
    EXPECT_NE(errors_[1].find("abc"), std::string::npos);
    EXPECT_EQ(PageValue(*browser_, "location.href").toString().left(7), "file://");
}

TEST_F(WebBrowserTest, HostCallsReachThePageUnchanged) {
    Open("echo.html", R"(<script>
        function echo(t) { ex.call("echo", t); }
        function show(a, b) { ex.call("show", typeof a, a, typeof b, b); }
        function fails() { throw new Error("no"); }
    </script>)");
    const std::vector<std::u16string> texts = {u"q\"uote", u"back\\slash", u"l1\r\nl2\ttab", U("中文，字"),
                                               u"sep\u2028\u2029", u"", u"</script><b>"};
    for (const auto& text : texts) {
        calls_.clear();
        EXPECT_TRUE(browser_->CallScript(u"echo", text));
        ASSERT_TRUE(WaitCalls(1));
        ASSERT_EQ(calls_[0].args.size(), 1u);
        EXPECT_EQ(calls_[0].args[0].AsWideString(), text.empty() ? u"" : text);
    }

    calls_.clear();
    const std::vector<TVarRec> args = {1, true};
    EXPECT_TRUE(browser_->InvokeScript("show", args));
    ASSERT_TRUE(WaitCalls(1));
    const std::vector<std::string> shown = {"string", "1", "string", "True"};
    ASSERT_EQ(calls_[0].args.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(calls_[0].args[i].AsString(), shown[i]);

    EXPECT_FALSE(browser_->CallScript(u"missing", u"x"));
    EXPECT_FALSE(browser_->CallScript(u"fails", u"x"));
    EXPECT_FALSE(browser_->InvokeScript("missing", {}));
}

TEST_F(WebBrowserTest, HandlerAnswersThePageWhileItsCallIsDelivered) {
    // The usual road: a page asks, the plug-in answers at once with CallScript.
    std::vector<bool> answered;
    onCall_ = [&](const std::u16string& name, const TVariantArray& args) {
        if (name == u"ask") answered.push_back(browser_->CallScript(u"answer", args[0].AsWideString() + u"!"));
    };
    Open("ask.html", R"(<script>
        function answer(t) { ex.call("got", t); }
        ex.call("ask", "one");
        ex.call("ask", "two");
    </script>)");
    ASSERT_TRUE(WaitCalls(4));
    EXPECT_EQ(answered, (std::vector<bool>{true, true}));
    ASSERT_TRUE(Find(u"got"));
    std::vector<std::string> got;
    for (const Call& c : calls_)
        if (c.name == u"got") got.push_back(c.args[0].AsString());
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
    EXPECT_TRUE(browser_->CallScript(u"#fill", value));
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_EQ(calls_[0].name, u"filled");
    EXPECT_EQ(calls_[0].args[0].AsWideString(), value);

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
    EXPECT_EQ(PageValue(*browser_, "document.getElementById('_qzr_0') === null").toBool(), true);
    EXPECT_FALSE(browser_->CallScript(u"#fill", u"v"));
    EXPECT_EQ(PageValue(*browser_, "window.filled === undefined").toBool(), true);

    // The marker at the very start of a script does not count.
    Open("start.html", "<script>externalInterface=ex=new exObj;</script>");
    EXPECT_EQ(PageValue(*browser_, "document.getElementsByTagName('form').length").toInt(), 1);
}

TEST_F(WebBrowserTest, PagesGetNoBorderAndTheBridgeOnlyWhileCallsAreTaken) {
    Open("plain.html", "<p>text</p>");
    EXPECT_EQ(PageValue(*browser_, "document.body.style.overflow + ',' + document.body.style.borderStyle").toString(),
              "hidden,none");
    EXPECT_EQ(PageValue(*browser_, "document.querySelectorAll('#_qzr_ > #_qzr_0').length").toInt(), 1);

    browser_->SetOnScriptInvoke(nullptr);
    browser_->SetNoborder(false);
    Open("plain2.html", "<p>text</p>");
    EXPECT_EQ(PageValue(*browser_, "typeof ex + ',' + document.body.style.overflow").toString(), "undefined,");
}

TEST_F(WebBrowserTest, HidingLeavesABlankPageAtOnePixel) {
    Open("shown.html", "<p>shown</p>");
    EXPECT_EQ(browser_->geometry(), panel_->rect());
    ASSERT_TRUE(LoadAndWait(*browser_, [&] { browser_->Show(false); }));
    EXPECT_EQ(browser_->url().toString(), "about:blank");
    EXPECT_EQ(browser_->geometry(), QRect(0, 0, 1, 1));
    EXPECT_TRUE(browser_->isHidden());

    browser_->Show(true);
    EXPECT_TRUE(browser_->isVisible());
    EXPECT_EQ(browser_->geometry(), panel_->rect());
    panel_->resize(700, 500);
    EXPECT_EQ(browser_->geometry(), QRect(0, 0, 700, 500));
}
