// The demo's Flash movies in the program's own window and module host, built as talvicApp's
// start-up builds them, on a copy of the demo installation with the demo learner: the rank
// movie from start-up on (also when the start module cannot show), and one quizpad drill
// answered with the mouse from its start to the learner's way back, its result stored and
// counted in the rank movie.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/content/uDirectoryStruct.h"
#include "app/flash/uGxFlashInvoke.h"
#include "app/flash/uGxFlashPlayer.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/uStartup.h"
#include "app/model/tests/ModelFixture.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uMain.h"
#include "app/shell/uMessageBoxes.h"
#include "content/DemoTree.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "platform/json/JsonText.h"
#include "platform/sqlite/SQLiteTable.h"
#include "shared/foundation/uGlobvar.h"

namespace {

namespace fs = std::filesystem;

std::string Narrow(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)).toStdString(); }
std::u16string Wide(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }

// The messages the program writes (Qt's log), kept while a test watches them.
std::vector<std::string> gMessages;
QtMessageHandler gWrites = nullptr;
void KeepMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    gMessages.push_back(message.toStdString());
    if (gWrites) gWrites(type, context, message);
}

// A title whose name holds what the movie's variables would otherwise cut or change.
constexpr char kTitleName[] = "达人 & Co+1 100%";

class FlashWalkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-flash-walk.reg", 1);
        // Inside the build's installation root, the only files movies may be read from.
        root_ = fs::path(TALVIC_BINARY_DIR) / ("flash-walk-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::copy(talvic::demo::DemoTreeDir(), root_, fs::copy_options::recursive);
        model_test::ExecScript(root_ / "studyrecord" / StudyRecordDBName,
                               model_test::ReadFile(talvic::demo::DemoLearnerSql().string()));
        model_test::ExecScript(root_ / "theme" / "theme.db3",
                               std::string("update VirtualTitle set Name = '") + kTitleName + "' where Id = 3");

        SetMessageBoxHandler([this](const TBoxRequest& box) {
            boxes_.push_back(box.Caption + ": " + box.Text);
            return TBoxAnswer::Ok;
        });
        const std::string program = (root_ / "bin" / "talvicApp").string();
        directory_ = std::make_unique<TDirectoryStruct>(program);
        resource_ = std::make_unique<TGlobalResource>(*directory_);
        controller_ = std::make_unique<TGxController>(program);
        const std::string startModule = RestoreLearnerState(*resource_);
        BeforeTheWindow(startModule);
        window_ = CreateMainWindow(*directory_, *resource_, view_, *controller_, startModule);
        // What the module's movie and page send on, to the plug-in and to the controller.
        auto toPlugIn = window_->OnScriptInvoke;
        window_->OnScriptInvoke = [this, toPlugIn](std::u16string_view name, std::span<const TVariantValue> args) {
            calls_.push_back(Narrow(name) + (args.empty() ? "" : " " + args[0].AsString()));
            toPlugIn(name, args);
        };
        toController_ = window_->OnViewRequest;
        window_->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) {
            calls_.push_back(Narrow(name) + " " + Narrow(args));
            toController_(name, args);
        };
        window_->show();
        SkipDeviceTestWhenItOpens(formWatch_);
    }
    void TearDown() override {
        controller_.reset();
        window_.reset();
        resource_.reset();
        SetMessageBoxHandler(nullptr);
        fs::remove_all(root_);
    }

    // Changes the installation once the start module is known.
    virtual void BeforeTheWindow(const std::string& /*startModule*/) {}

    TGxFlashPlayer& Player() { return *qobject_cast<TGxFlashPlayer*>(window_->PlayerWidget()); }
    bool Showing(const std::string& page) {
        return WaitUntil([&] { return TGxWebBrowser::FileOf(window_->Browser().url()).toStdString().ends_with(page); });
    }
    bool Called(const std::string& call) {
        return WaitUntil([&] { return std::find(calls_.begin(), calls_.end(), call) != calls_.end(); });
    }
    const std::string* CallStartingWith(const std::string& prefix) {
        for (const std::string& call : calls_)
            if (call.starts_with(prefix)) return &call;
        return nullptr;
    }

    // The line the rank movie shows, as its "shown" function gives it.
    std::string RankShown() { return Narrow(AnswerOf(*window_->flaRank, Wide(FlashTextRequest("shown", "")))); }
    // The demo learner's line with its total score.
    static std::string RankLine(int totalScore) {
        return std::string(kTitleName) + "  ·  积分 " + std::to_string(totalScore);
    }
    bool RankShows(const std::string& line) {
        const std::string expected = "<string>" + FlashEscapeText(line) + "</string>";
        return WaitUntil([&] { return RankShown() == expected; });
    }

    // The movie's stage fills the module panel at its own size.
    QWidget* Stage() { return Player().View()->focusProxy(); }
    QRgb StagePixel(int x, int y) { return Player().grab().toImage().pixel(x, y); }
    void Click(int x, int y) {
        QTest::mouseClick(Stage(), Qt::LeftButton, {}, QPoint(x, y));
        WaitUntil([] { return false; }, 250);  // the movie lays out its next page
    }

    // Counts, in a movie's page, the mouse buttons pressed and the context menus asked for;
    // from when it returns.
    static void CountPresses(QWebEngineView& view) {
        PageValue(view, "window.pressed = []; addEventListener('pointerdown', e => pressed.push(e.button), true);"
                        "addEventListener('contextmenu', () => pressed.push('menu'), true); true");
    }

    int TotalScore() {
        TSQLiteDatabase db((root_ / "studyrecord" / StudyRecordDBName).string());
        return db.GetTable("select TotalScore from virtualcharacters where BookId = 3")->FieldAsInteger(0);
    }

    fs::path root_;
    std::unique_ptr<TDirectoryStruct> directory_;
    std::unique_ptr<TGlobalResource> resource_;
    std::unique_ptr<TFrmMain> window_;
    QTimer formWatch_;
    TGxView view_;
    std::unique_ptr<TGxController> controller_;
    TGxMainWindowBase::TViewRequestEvent toController_;
    std::vector<std::string> calls_;
    std::vector<std::string> boxes_;
};

TEST_F(FlashWalkTest, RankMovieAndAQuizpadDrillWithTheMouse) {
    // The learner's rank from start-up on, the title's name as it was stored.
    ASSERT_TRUE(Showing("CoursePreview.htm"));
    const int before = TotalScore();
    ASSERT_TRUE(RankShows(RankLine(before))) << RankShown();

    // The drill: the movie asks for the unit's questions and shows the first.
    std::string questions;
    GxModel()->GetQuestions(questions);
    const size_t count = JsonParse(questions)["Questions"].size();
    ASSERT_GT(count, 0u);
    gMessages.clear();
    gWrites = qInstallMessageHandler(KeepMessage);
    window_->Browser().page()->runJavaScript("ex.call('goto::', 'quizpad')");
    ASSERT_TRUE(Called("EnterQuizpad "));
    EXPECT_TRUE(Player().isVisible());
    EXPECT_TRUE(window_->Browser().isHidden());
    // The first answer's button, right of its text.
    auto answerShown = [&] { return StagePixel(636, 280) == qRgb(0x3A, 0x6E, 0xA5); };
    ASSERT_TRUE(WaitUntil(answerShown)) << "the first question never showed";
    // The hidden player's loader movie does not start as the player shows the drill (it would
    // ask for its file in the drill's name).
    qInstallMessageHandler(gWrites);
    for (const std::string& message : gMessages) EXPECT_EQ(message.find("loader.swf"), std::string::npos) << message;
    if (const char* picture = std::getenv("TALVIC_DRILL_PICTURE")) window_->grab().save(picture);

    // The device test pauses the movie while it runs and lets it go on after.
    bool pausedDuringTest = false;
    auto covered = [&] { return qGray(StagePixel(1000, 630)) < 180; };  // the drill's light background
    window_->OnViewRequest = [&](std::u16string_view name, std::u16string_view args) {
        if (name == u"goto::" && args == u"micprobe") pausedDuringTest = WaitUntil(covered);
    };
    window_->btnMicprobeClick();
    EXPECT_TRUE(pausedDuringTest);
    EXPECT_TRUE(WaitUntil([&] { return !covered(); }));
    window_->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) {
        calls_.push_back(Narrow(name) + " " + Narrow(args));
        toController_(name, args);
    };

    // Right clicks reach neither the movie nor the rank movie; left clicks do.
    for (QWebEngineView* view : {Player().View(), window_->flaRank->View()}) {
        CountPresses(*view);
        QTest::mouseClick(view->focusProxy(), Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, QPoint(5, 5));
        ASSERT_TRUE(WaitUntil([&] { return PageValue(*view, "pressed.length").toInt() > 0; }));
        EXPECT_EQ(PageValue(*view, "pressed").toList(), QVariantList{0});
    }

    // A call the movie makes with a value of no known kind is shown in the window's box.
    Player().View()->page()->runJavaScript("new Function('return (ExerciseResult)(...arguments);')(null)");
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_, std::vector<std::string>{"Pelorin: 类型不能被解析！"});
    EXPECT_EQ(CallStartingWith("ExerciseResult"), nullptr);

    for (size_t i = 0; i < count; ++i) {
        Click(340, 278);  // the first answer
        Click(890, 588);  // next, or the result after the last
    }
    ASSERT_TRUE(WaitUntil([&] { return CallStartingWith("ExerciseResult ") != nullptr; }));
    const TJsonValue result = JsonParse(CallStartingWith("ExerciseResult ")->substr(15));
    ASSERT_EQ(result["ResultDetail"].size(), count);

    // Stored: the score added to the learner's total, which the rank movie shows, and whether
    // each question was mastered.
    const int score = result["Score"].get<int>();
    EXPECT_EQ(TotalScore(), before + score);
    EXPECT_TRUE(RankShows(RankLine(before + score))) << RankShown();
    TSQLiteDatabase records((root_ / "studyrecord" / StudyRecordDBName).string());
    for (const TJsonValue& answer : result["ResultDetail"]) {
        const std::string id = std::to_string(answer["Id"].get<int>());
        auto row = records.GetTable("select IsRight from Question where UnitId = 301 and QuestionId = " + id);
        ASSERT_EQ(row->RowCount(), 1) << id;
        EXPECT_EQ(row->FieldAsString(0), answer["Mastered"].get<bool>() ? "True" : "False") << id;
    }

    // Back: the drill says it leaves, then goes back to the unit's preview; the hidden player
    // plays the loader movie.
    Click(650, 478);
    ASSERT_TRUE(Called("goto:: _back"));
    const auto leave = std::find(calls_.begin(), calls_.end(), "LeaveQuizpad ");
    ASSERT_NE(leave, calls_.end());
    EXPECT_EQ(*(leave + 1), "goto:: _back");
    ASSERT_TRUE(WaitUntil([&] { return !window_->Browser().isHidden(); }));
    ASSERT_TRUE(Showing("CoursePreview.htm"));
    EXPECT_TRUE(Player().isHidden());
    EXPECT_EQ(Narrow(Player().Movie()), (root_ / "bin" / "loader.swf").string());
    EXPECT_EQ(boxes_.size(), 1u);
}

// A start module whose page is missing fails to load (the error box says so), and the rank
// movie starts all the same.
class FlashWalkWithoutTheStartPage : public FlashWalkTest {
protected:
    void BeforeTheWindow(const std::string& startModule) override {
        fs::remove(root_ / "modules" / startModule / (startModule + ".htm"));
    }
};

TEST_F(FlashWalkWithoutTheStartPage, RankMovieStartsAllTheSame) {
    ASSERT_TRUE(WaitUntil([&] { return !boxes_.empty(); }));
    EXPECT_EQ(boxes_, std::vector<std::string>{"Pelorin: Assertion failure (uGxController, line 125)"});
    EXPECT_TRUE(RankShows(RankLine(TotalScore()))) << RankShown();
}

}  // namespace
