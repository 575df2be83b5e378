// The demo's course pages in the program's own window and module host, on a copy of the demo
// installation: what a learner does with the mouse, played through the pages' buttons.
#include <gtest/gtest.h>

#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/uStartup.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uMain.h"
#include "content/DemoTree.h"
#include "platform/json/JsonText.h"
#include "shared/foundation/uGlobvar.h"

namespace {

namespace fs = std::filesystem;

class DemoPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-pages-test.reg", 1);
        root_ = talvic::demo::CopyDemoTree("pages");
        const std::string program = (root_ / "bin" / "talvicApp").string();
        directory_ = std::make_unique<TDirectoryStruct>(program);
        resource_ = std::make_unique<TGlobalResource>(*directory_);
        controller_ = std::make_unique<TGxController>(program);
        window_ = CreateMainWindow(*directory_, *resource_, view_, *controller_, RestoreLearnerState(*resource_));
        window_->show();
        SkipDeviceTestWhenItOpens(formWatch_);
    }
    void TearDown() override {
        controller_.reset();
        window_.reset();
        resource_.reset();
        fs::remove_all(root_);
    }

    QWebEngineView& Page() { return window_->Browser(); }
    bool Showing(const std::string& module) {
        return WaitUntil([&] { return TGxWebBrowser::FileOf(Page().url()).toStdString().ends_with(module + ".htm"); });
    }
    // Waits until a script expression of the page gives `expected`.
    bool PageShows(const QString& expression, const QVariant& expected) {
        return WaitUntil([&] { return PageValue(Page(), expression) == expected; });
    }
    void Click(const QString& selector) {
        Page().page()->runJavaScript("document.querySelector(\"" + selector + "\").click()");
    }
    int32_t CurrentUnitId() { return resource_->DataManager->CurrentUnit->UnitHead->Id; }
    std::string Text(const QString& selector) {
        return PageValue(Page(), "document.querySelector(\"" + selector + "\").textContent").toString().toStdString();
    }
    // The first unit of the first book, from the course selection to its preview.
    void OpenFirstPreview() {
        ASSERT_TRUE(Showing("CourseSelect"));
        ASSERT_TRUE(PageShows("document.querySelectorAll('.unit').length", 3));
        Click("#start");
        ASSERT_TRUE(Showing("CoursePreview"));
        ASSERT_TRUE(PageShows("document.querySelector('#go-WordChoose') != null", true));
    }

    fs::path root_;
    std::unique_ptr<TDirectoryStruct> directory_;
    std::unique_ptr<TGlobalResource> resource_;
    TGxView view_;
    std::unique_ptr<TGxController> controller_;
    std::unique_ptr<TFrmMain> window_;
    QTimer formWatch_;
};

TEST_F(DemoPagesTest, ChoosingAUnitAndStartingShowsItsPreviewAndBack) {
    // A new learner starts with the course selection: two grades, the first book's units.
    ASSERT_TRUE(Showing("CourseSelect"));
    ASSERT_TRUE(PageShows("document.querySelectorAll('.unit').length", 3));
    EXPECT_EQ(PageValue(Page(), "document.querySelectorAll('#grades .chip').length"), 2);
    EXPECT_FALSE(PageValue(Page(), "document.getElementById('welcome').classList.contains('hidden')").toBool());

    Click(".unit:nth-child(2)");
    ASSERT_TRUE(PageShows("document.querySelector('.unit.selected .title').textContent", "Our School"));
    EXPECT_EQ(CurrentUnitId(), 102);

    // Another grade brings its own publishers, books and units; the publisher is kept where the
    // grade has it.
    Click("#grades .chip:nth-child(2)");
    ASSERT_TRUE(PageShows("document.querySelectorAll('#publishers .chip').length", 2));
    ASSERT_TRUE(PageShows("document.querySelector('.book.selected .cn').textContent", QString::fromUtf8("八年级上册")));
    EXPECT_EQ(CurrentUnitId(), 501);
    Click("#publishers .chip:nth-child(2)");
    ASSERT_TRUE(PageShows("document.querySelector('#publishers .chip.selected').textContent",
                          QString::fromUtf8("青禾教育出版社")));
    EXPECT_EQ(CurrentUnitId(), 301);

    Click("#start");
    ASSERT_TRUE(Showing("CoursePreview"));
    ASSERT_TRUE(PageShows("document.getElementById('unitTitle').textContent", "Unit 1 · Hobbies"));
    EXPECT_EQ(PageValue(Page(), "document.querySelectorAll('#passages .passage').length"), 2);
    EXPECT_EQ(PageValue(Page(), "document.querySelector('.passage.core .title').textContent"), "My Hobby");

    Click("#change");
    ASSERT_TRUE(Showing("CourseSelect"));
    // The preview stored the course position: the selection now greets no newcomer.
    ASSERT_TRUE(PageShows("document.querySelectorAll('.unit').length", 3));
    EXPECT_TRUE(PageValue(Page(), "document.getElementById('welcome').classList.contains('hidden')").toBool());
    EXPECT_EQ(PageValue(Page(), "document.querySelector('.book.selected .cn').textContent"), QString::fromUtf8("八年级上册"));
}

TEST_F(DemoPagesTest, TheRightAnswerCounterCountsTheAnswerAtOnce) {
    OpenFirstPreview();
    std::string text;
    GxModel()->GetWordContent(text);
    const TJsonValue first = JsonParse(text)["words"][0];
    struct TRow {
        const char* module;
        std::string answer;  // the right choice for the first word
    };
    for (const TRow& row : {TRow{"WordChoose", first["BaseTranslate"].get<std::string>()},
                            TRow{"WordTranslate", first["Text"].get<std::string>()}}) {
        SCOPED_TRACE(row.module);
        ASSERT_TRUE(PageShows(QString("document.querySelector('#go-%1') != null").arg(row.module), true));
        Click(QString("#go-") + row.module);
        ASSERT_TRUE(Showing(row.module));
        ASSERT_TRUE(PageShows("document.querySelector('#choice0') != null", true));
        EXPECT_EQ(Text(".nav .note"), "答对 Right: 0");
        Page().page()->runJavaScript(
            "Array.from(document.querySelectorAll('.choice')).find(c => c.textContent == " +
            QString::fromStdString(JsonToText(TJsonValue(row.answer))) + ").click()");
        ASSERT_TRUE(PageShows("!document.getElementById('next').disabled", true));
        EXPECT_EQ(Text(".nav .note"), "答对 Right: 1");
        Click("#back");
        ASSERT_TRUE(Showing("CoursePreview"));
    }
}

TEST_F(DemoPagesTest, TheUnitsCountsAgreeAndWhatCountsNowhereSaysSo) {
    // The first unit has two passages of its own and one outside reading, two choice questions
    // and one fill-in question (the quiz asks all three).
    ASSERT_TRUE(Showing("CourseSelect"));
    ASSERT_TRUE(PageShows("document.querySelectorAll('.unit').length", 3));
    EXPECT_TRUE(Text(".unit:nth-child(1) .info").ends_with(" · 2 篇课文 passages")) << Text(".unit .info");
    OpenFirstPreview();
    EXPECT_EQ(Text("#passageEntries .count"), "2 篇课文 · 1 篇课外阅读 passages");
    EXPECT_EQ(Text("#moreEntries .count"), "2 个知识点 · 2 道选择题 · 1 道填空题");
    EXPECT_EQ(PageValue(Page(), "document.querySelectorAll('#passages .passage').length"), 3);

    // A passage other than the compulsory one earns its points and says that it counts for
    // nothing else; the compulsory one says nothing of the kind.
    Click("#go-PassageExplore");
    ASSERT_TRUE(Showing("PassageExplore"));
    for (const char* passage : {"#passage1", "#passage0"}) {
        SCOPED_TRACE(passage);
        ASSERT_TRUE(PageShows(QString("document.querySelector('%1') != null").arg(passage), true));
        if (!PageValue(Page(), QString("document.querySelector('%1').classList.contains('selected')").arg(passage)).toBool())
            Click(passage);
        ASSERT_TRUE(PageShows(QString("document.querySelector('%1.selected') != null && "
                                      "document.getElementById('done') != null").arg(passage), true));
        Click("#done");
        ASSERT_TRUE(PageShows("document.querySelector('.finish') != null", true));
        EXPECT_EQ(Text(".finish").find("不计入单元") != std::string::npos, std::string_view(passage) == "#passage1")
            << Text(".finish");
    }
}

// Pages at the host's size (1020 by 650): rows that stay one line, cards that stay inside.
TEST_F(DemoPagesTest, ThePreviewsCardsStayAboveTheBarAndTheSelectionsLastRowOnOneLine) {
    OpenFirstPreview();
    // The practice card ends above the page's bottom edge, with a margin.
    EXPECT_TRUE(PageShows("document.getElementById('moreEntries').getBoundingClientRect().bottom <= "
                          "document.querySelector('main').getBoundingClientRect().bottom - 8", true))
        << PageValue(Page(), "document.getElementById('moreEntries').getBoundingClientRect().bottom").toDouble();

    // Back at the selection the way back to the last unit appears beside the start; no item of
    // the row breaks into a second line (a wrapping item grows when it may not wrap).
    Click("#change");
    ASSERT_TRUE(Showing("CourseSelect"));
    ASSERT_TRUE(PageShows("!document.getElementById('resume').classList.contains('hidden') && "
                          "document.getElementById('picked').textContent != ''", true));
    const QString wrapped =
        "Array.from(document.querySelectorAll('.actions > :not(.hidden)')).filter(function (e) {"
        "  var h = e.getBoundingClientRect().height; e.style.whiteSpace = 'nowrap';"
        "  var one = e.getBoundingClientRect().height; e.style.whiteSpace = ''; return h != one;"
        "}).map(function (e) { return e.id; }).join(' ')";
    EXPECT_EQ(PageValue(Page(), wrapped).toString(), "");
    EXPECT_EQ(PageValue(Page(), "new Set(Array.from(document.querySelectorAll('.actions > :not(.hidden)'))"
                                ".map(function (e) { return Math.round(e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2); })).size"),
              1);
}

// The first preview's hint lies clear of the modules' entries; back at the selection, where the
// way back to the last unit now widens the row beneath the units, the left column keeps its
// width whatever unit or grade is chosen.
TEST_F(DemoPagesTest, TheHintCoversNoEntryAndTheSelectionKeepsItsLeftColumn) {
    OpenFirstPreview();
    ASSERT_TRUE(PageShows("!document.getElementById('hint').classList.contains('hidden')", true));
    const QString covered =
        "(function () { var h = document.getElementById('hint').getBoundingClientRect();"
        "  return Array.from(document.querySelectorAll('.entry')).filter(function (e) {"
        "    var r = e.getBoundingClientRect();"
        "    return r.left < h.right && h.left < r.right && r.top < h.bottom && h.top < r.bottom;"
        "  }).map(function (e) { return e.id; }).join(' '); })()";
    EXPECT_EQ(PageValue(Page(), covered).toString(), "");

    Click("#change");
    ASSERT_TRUE(Showing("CourseSelect"));
    ASSERT_TRUE(PageShows("!document.getElementById('resume').classList.contains('hidden')", true));
    // Each list of chips on one row, and no word of a book's name broken across two lines.
    const QString chipRows =
        "['grades', 'publishers'].filter(function (id) {"
        "  return new Set(Array.from(document.querySelectorAll('#' + id + ' .chip'))"
        "    .map(function (c) { return c.getBoundingClientRect().top; })).size > 1; }).join(' ')";
    const QString brokenWords =
        "(function () { var broken = [], walk = document.createTreeWalker(document.getElementById('books'), NodeFilter.SHOW_TEXT);"
        "  for (var node; (node = walk.nextNode());) {"
        "    var found, pattern = /\\S+/g;"
        "    while ((found = pattern.exec(node.data)) !== null) {"
        "      var range = document.createRange(); range.setStart(node, found.index); range.setEnd(node, found.index + found[0].length);"
        "      if (range.getClientRects().length > 1) broken.push(found[0]); } }"
        "  return broken.join(' '); })()";
    struct TRow {
        const char* step;
        QString click;    // what the learner clicks first, if anything
        QString settled;  // what the page shows after it
    };
    const TRow rows[] = {
        {"unit 1", "", "document.querySelector('.unit:nth-child(1)').classList.contains('selected')"},
        {"unit 3", ".unit:nth-child(3)", "document.querySelector('.unit:nth-child(3)').classList.contains('selected')"},
        {"grade 8", "#grades .chip:nth-child(2)", "document.querySelectorAll('#publishers .chip').length == 2"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.step);
        if (!row.click.isEmpty()) Click(row.click);
        ASSERT_TRUE(PageShows(row.settled, true));
        EXPECT_EQ(PageValue(Page(), "document.querySelector('.left').getBoundingClientRect().width").toDouble(), 330.0);
        EXPECT_EQ(PageValue(Page(), chipRows).toString(), "");
        EXPECT_EQ(PageValue(Page(), brokenWords).toString(), "");
    }
}

// A new learner's report: the readings not done yet say so instead of scoring 0, and each
// label's English stands on its own line below its Chinese.
TEST_F(DemoPagesTest, TheReportSaysWhatIsNotDoneYetWithLabelsOnTwoLines) {
    OpenFirstPreview();
    Click("#go-UnitReport");
    ASSERT_TRUE(Showing("UnitReport"));
    ASSERT_TRUE(PageShows("document.getElementById('Memorize') != null", true));
    for (const char* card : {"Readafter", "Readaloud", "Memorize"}) {
        SCOPED_TRACE(card);
        EXPECT_EQ(Text(QString("#%1 .last").arg(card)), "—");
        EXPECT_EQ(Text(QString("#%1 .best").arg(card)).find("0"), std::string::npos) << Text(QString("#%1 .best").arg(card));
    }
    EXPECT_EQ(Text("#Readaloud .best"), "还没做 Not done yet");
    // The labels' second lines still leave the whole report inside its card.
    EXPECT_LE(PageValue(Page(), "document.querySelector('.legend').getBoundingClientRect().bottom").toDouble(),
              PageValue(Page(), "document.getElementById('stage').getBoundingClientRect().bottom - 20").toDouble());
    const QString labels =
        "Array.from(document.querySelectorAll('#stage div')).filter(function (e) {"
        "  return e.querySelector(':scope > .cn') && e.querySelector(':scope > .en'); })";
    EXPECT_GE(PageValue(Page(), labels + ".length").toInt(), 9);
    EXPECT_EQ(PageValue(Page(), labels + ".filter(function (e) {"
                                "  return e.querySelector(':scope > .en').getBoundingClientRect().top <"
                                "         e.querySelector(':scope > .cn').getBoundingClientRect().bottom - 1;"
                                "}).map(function (e) { return e.textContent; }).join(' | ')").toString(),
              "");
}

}  // namespace
