// The demo's movies as the program runs them: from the demo installation, in our control.
#include "app/flash/uGxFlashPlayer.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "platform/json/JsonText.h"

#include <QImage>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cstdlib>
#include <span>
#include <tuple>
#include <string>
#include <vector>

namespace {

std::u16string DemoFile(const char* relative) {
    return (QStringLiteral(TALVIC_DEMO_DIR "/") + relative).toStdU16String();
}

std::u16string Wide(const std::string& narrow) { return QString::fromStdString(narrow).toStdU16String(); }

// The rank information as the model sends it: the demo theme's titles and characters.
std::string RankInfo(int total) {
    TJsonValue info;
    info["Score2Add"] = -1;
    info["TotalScore"] = total;
    info["RankList"] = TJsonValue::array();
    for (const auto& [id, score, name] : {std::tuple{1, 0, "新手"}, {2, 300, "学霸"}, {3, 150, "达人"}})
        info["RankList"].push_back({{"Id", id}, {"Score", score}, {"Name", name}, {"Path", "theme/virtualtitle/"}});
    info["VirtualCharactersList"] = TJsonValue::array();
    for (const auto& [id, score, name] : {std::tuple{1, 0, "Lily"}, {2, 200, "Tom"}, {3, 100, "Panda"}})
        info["VirtualCharactersList"].push_back(
            {{"Id", id}, {"Score", score}, {"Name", name}, {"Path", "theme/virtualcharacters/"}});
    return JsonToText(info);
}

// The strip shows the title the points have reached and the points; the characters' scores only
// unlock them, so the strip names none (the learner's own is not in the information).
TEST(RankMovieTest, ShowsTitleAndScoreFromStartAndAfterEachScore) {
    TFlashPlayerControl rank;
    rank.resize(402, 42);
    rank.show();
    rank.SetBackgroundColor(0xF1B871);
    rank.SetFlashVars(u"rankinfo=" + Wide(RankInfo(120)));
    rank.LoadMovie(0, DemoFile("modules/Rank/Rank.swf"));

    auto shown = [&] { return QString::fromStdU16String(AnswerOf(rank, Wide(FlashTextRequest("shown", "")))).toStdString(); };
    ASSERT_TRUE(WaitUntil([&] { return !shown().empty(); })) << "the rank movie does not answer";
    EXPECT_EQ(shown(), "<string>新手  ·  积分 120</string>");

    rank.CallFunction(Wide(FlashTextRequest("addscore", "50")));
    EXPECT_EQ(shown(), "<string>达人  ·  积分 170</string>");
    if (const char* picture = std::getenv("TALVIC_RANK_PICTURE")) {
        WaitUntil([] { return false; }, 500);
        rank.grab().save(picture);
    }

    rank.CallFunction(Wide(FlashTextRequest("receivescore", RankInfo(400))));
    EXPECT_EQ(shown(), "<string>学霸  ·  积分 400</string>");
}

struct TRaised {
    std::u16string Name;
    TVariantArray Args;
};

class QuizpadMovieTest : public ::testing::Test {
protected:
    QuizpadMovieTest() : player(&panel) {
        panel.resize(1020, 650);
        panel.show();
        player.Show(true);
        player.OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
            raised.push_back({std::u16string(name), TVariantArray(args.begin(), args.end())});
        };
        player.OpenMovie(DemoFile("modules/quizpad/quizpad.swf"));
    }

    bool WaitFor(const std::u16string& name) {
        return WaitUntil([&] { return !raised.empty() && raised.back().Name == name; });
    }

    // A mouse click at a place of the movie's stage (shown at its own size). Clicks reach the
    // movie in order; the pause lets it lay out its next page first.
    void Click(int x, int y) {
        QTest::mouseClick(player.View()->focusProxy(), Qt::LeftButton, {}, QPoint(x, y));
        WaitUntil([] { return false; }, 250);
    }
    void ClickAnswer(int k) { Click(340, 278 + 70 * k); }
    void ClickNext() { Click(890, 588); }
    void ClickBack() { Click(910, 40); }
    // The texts of the page the movie shows, one a line.
    std::string Shown() {
        const std::u16string answer = AnswerOf(player, Wide(FlashTextRequest("shown", "")));
        return QString::fromStdU16String(answer).toStdString();
    }
    bool Receive(const std::string& questions) {
        bool shown = false;
        player.CallFunction(Wide(FlashTextRequest("receivequestions", questions)),
                            [&](bool ok, const std::u16string&) { shown = ok; });
        return WaitUntil([&] { return shown; });
    }
    // The learner left: "LeaveQuizpad", then the way back, and no result.
    void ExpectLeft(size_t before) {
        ASSERT_TRUE(WaitFor(u"goto::"));
        ASSERT_EQ(raised.size(), before + 2);
        EXPECT_EQ(raised[before].Name, u"LeaveQuizpad");
        EXPECT_EQ(raised.back().Args, TVariantArray{TVariantValue(std::string("_back"))});
    }

    QWidget panel;
    TGxFlashPlayer player;
    std::vector<TRaised> raised;
};

TEST_F(QuizpadMovieTest, ADrillRunsWithTheMouseAndSendsItsResult) {
    ASSERT_TRUE(WaitFor(u"EnterQuizpad"));
    EXPECT_EQ(raised.back().Args, TVariantArray{TVariantValue(std::string())});

    const std::string questions =
        R"({"Questions":[)"
        R"({"Id":1,"Types":"选择题","Text":"This is ___ mother.","Option":"A. I###B. my###C. me","Key":"B"},)"
        R"({"Id":2,"Types":"填空题","Text":"We read books in the ______.","Option":"","Key":"library"},)"
        R"({"Id":3,"Types":"选择题","Text":"There ___ a library.","Option":"A. is###B. are","Key":"A"}]})";
    ASSERT_TRUE(Receive(questions));

    // "flag=pause" covers the drill, so that no click reaches it; "flag=resume" uncovers it.
    auto covered = [&] { return qGray(player.grab().toImage().pixel(510, 200)) < 180; };
    ASSERT_TRUE(player.CallScript(u"flashvars", u"flag=pause"));
    EXPECT_TRUE(WaitUntil(covered));
    ASSERT_TRUE(player.CallScript(u"flashvars", u"flag=resume"));
    EXPECT_TRUE(WaitUntil([&] { return !covered(); }));

    ClickAnswer(0);  // A: wrong
    ClickNext();
    ClickAnswer(1);  // the fill-in words, alphabetical: I, library, me, my
    ClickNext();
    ClickAnswer(0);  // A: right
    ClickNext();

    ASSERT_TRUE(WaitFor(u"ExerciseResult"));
    EXPECT_EQ(raised.back().Args,
              TVariantArray{TVariantValue(std::string(R"({"Score":20,"ResultDetail":[{"Id":1,"Mastered":false},)"
                                                 R"({"Id":2,"Mastered":true},{"Id":3,"Mastered":true}]})"))});

    // Two of three: the points, and why the unit's tick does not come.
    EXPECT_NE(Shown().find("答对 2 题，共 3 题。得分 20。"), std::string::npos) << Shown();
    EXPECT_NE(Shown().find("全部答对，练习才算完成"), std::string::npos) << Shown();

    const size_t before = raised.size();
    Click(650, 478);  // 返回
    ExpectLeft(before);
}

TEST_F(QuizpadMovieTest, TheLearnerLeavesAtAnyQuestionByBackOrEsc) {
    ASSERT_TRUE(WaitFor(u"EnterQuizpad"));
    const std::string questions =
        R"({"Questions":[)"
        R"({"Id":1,"Types":"选择题","Text":"This is ___ mother.","Option":"A. I###B. my###C. me","Key":"B"},)"
        R"({"Id":2,"Types":"选择题","Text":"There ___ a library.","Option":"A. is###B. are","Key":"A"}]})";
    ASSERT_TRUE(Receive(questions));
    EXPECT_NE(Shown().find("第 1 题 / 共 2 题"), std::string::npos) << Shown();

    // Esc on the first question, before any answer.
    size_t before = raised.size();
    player.View()->focusProxy()->setFocus();
    Click(510, 90);  // the movie takes the keyboard
    QTest::keyClick(player.View()->focusProxy(), Qt::Key_Escape);
    ExpectLeft(before);

    // The button on the second question, the first one answered.
    ASSERT_TRUE(Receive(questions));
    ClickAnswer(1);
    ClickNext();
    ASSERT_NE(Shown().find("第 2 题 / 共 2 题"), std::string::npos) << Shown();
    before = raised.size();
    ClickBack();
    ExpectLeft(before);
    for (const TRaised& call : raised) EXPECT_NE(call.Name, u"ExerciseResult");
}

}  // namespace
