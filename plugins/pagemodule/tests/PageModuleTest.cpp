// The page-module library bound as the host binds a page's library: the page's calls reach
// the model's operations by name, and documents come back to the page's answer functions.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "app/host/tests/HostTestSupport.h"
#include "app/host/uGxView.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"
#include "platform/uiloop/UiLoop.h"
#include "plugins/dispatcher/tests/DemoModuleFixture.h"
#include "shared/speech/uEvaHelper.h"

namespace {

using TArgs = std::vector<TVariantValue>;

// Keeps the operations it is asked, with their arguments; documents are fixed texts.
class TOperationsModel : public hosttest::TStubModel {
public:
    std::vector<std::string> Asked;

    void SelectBook(int32_t id) override { Asked.push_back("SelectBook " + std::to_string(id)); }
    void SetCurrentPassageIndex(int32_t index) override {
        Asked.push_back("SetCurrentPassageIndex " + std::to_string(index));
    }
    void SaveWordStudyResult(const std::string& json, uint8_t module) override {
        Asked.push_back("SaveWordStudyResult(" + std::to_string(module) + ") " + json);
    }
    void SaveCharacterSettings(const std::string& json) override { Asked.push_back("SaveCharacterSettings " + json); }
    void LoadStudyProgress() override { Asked.push_back("LoadStudyProgress"); }
    void GetQuestions(std::string& json) override { json = R"({"Questions":["选择题 \"a, b\""]})"; }
    int32_t AdjustScore(int32_t score) override { return score - 1; }
    float AdjustScore5(float score) override { return score / 2; }
    void GenerateWordPaper(int32_t id, std::string& paper) override { paper = "paper " + std::to_string(id); }
};

// The library bound as a page module's library, with the recording model.
class PageModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        view_.Attach(&window_, &model_);
        TGxViewLoadInfo info;
        info.Kind = ModuleKindHtm;
        info.ModuleFile = "page.htm";
        info.LibraryFile = hosttest::FixtureLibrary("demo_page_module");
        info.Params = "mt=_usual";
        ASSERT_TRUE(view_.Load(info));
    }
    // A call of the page, routed as the main window routes it.
    void Call(std::u16string_view name, const TArgs& args) { window_.RouteModuleCall(name, args); }
    std::vector<std::string> Page() { return std::exchange(window_.FakeBrowser.Received, {}); }

    TOperationsModel model_;
    hosttest::TFakeMainWindow window_;
    TGxView view_;  // last: frees the library first
};

struct TCallCase {
    const char* Row;
    std::u16string Name;
    TArgs Args;
    std::vector<std::string> Asked;  // of the model
    std::vector<std::string> Page;   // what came back to the page
};

const std::string kQuestions = R"({"Questions":["选择题 \"a, b\""]})";

const TCallCase kCallCases[] = {
    {"document", u"GetQuestions", {TVariantValue("")}, {}, {"call OnGetQuestions=" + kQuestions}},
    {"number", u"SelectBook", {TVariantValue(3)}, {"SelectBook 3"}, {}},
    {"number as text", u"SetCurrentPassageIndex", {TVariantValue("2")}, {"SetCurrentPassageIndex 2"}, {}},
    {"document and function", u"SaveWordStudyResult", {TVariantValue("{\"Score\":5}"), TVariantValue(2)},
     {"SaveWordStudyResult(2) {\"Score\":5}"}, {}},
    {"document in", u"SaveCharacterSettings", {TVariantValue("{\"Gender\":\"女\"}")},
     {"SaveCharacterSettings {\"Gender\":\"女\"}"}, {}},
    {"no argument", u"LoadStudyProgress", {TVariantValue("")}, {"LoadStudyProgress"}, {}},
    {"result", u"AdjustScore", {TVariantValue(80)}, {}, {"call OnAdjustScore=79"}},
    {"fraction result", u"AdjustScore5", {TVariantValue(3.5)}, {}, {"call OnAdjustScore5=1.75"}},
    {"number in, document out", u"GenerateWordPaper", {TVariantValue(12)}, {}, {"call OnGenerateWordPaper=paper 12"}},
    {"not an operation", u"#leave", {}, {}, {}},
};

TEST_F(PageModuleTest, CallsReachTheModelByName) {
    for (const TCallCase& row : kCallCases) {
        model_.Asked.clear();
        Call(row.Name, row.Args);
        EXPECT_EQ(model_.Asked, row.Asked) << row.Row;
        EXPECT_EQ(Page(), row.Page) << row.Row;
    }
}

TEST_F(PageModuleTest, LogLinesAreThePagesTextNeverAFormat) {
    Call(u"LogInfo", {TVariantValue("100% done %s %d")});
    Call(u"Unknown", {TVariantValue("")});
    EXPECT_EQ(model_.Lines, (std::vector<std::string>{"100% done %s %d", "Page module: no operation [Unknown]"}));
}

TEST_F(PageModuleTest, UnreadableArgumentsRaiseTheirReason) {
    const struct {
        std::u16string Name;
        TArgs Args;
        const char* Message;
    } rows[] = {
        {u"SelectBook", {TVariantValue("abc")}, "SelectBook: argument 1 is not a whole number"},
        {u"SelectBook", {}, "SelectBook: argument 1 is missing"},
        {u"SaveWordStudyResult", {TVariantValue("{}")}, "SaveWordStudyResult: argument 2 is missing"},
        {u"SaveWordStudyResult", {TVariantValue("{}"), TVariantValue(256)},
         "SaveWordStudyResult: the function number 256 is out of range"},
    };
    for (const auto& row : rows) {
        try {
            Call(row.Name, row.Args);
            ADD_FAILURE() << row.Message;
        } catch (const EGxModuleCallError& error) {
            EXPECT_STREQ(error.what(), row.Message);
        }
    }
    EXPECT_TRUE(model_.Asked.empty());
}

// On the real model: what the course pages ask for.
class PageModuleOnTheDemoCourse : public plugintest::DemoModuleTest {};

TEST_F(PageModuleOnTheDemoCourse, CourseSelectionFollowsThePage) {
    Open("CourseSelect");
    Call(u"SelectGrade", {TVariantValue(1)});
    Call(u"SelectUnit", {TVariantValue("102")});
    Call(u"GetCourseSelectContent");
    std::string expected;
    Model().GetCourseSelectContent(expected);
    EXPECT_EQ(Movie(), std::vector<std::string>{"call OnGetCourseSelectContent=" + expected});
    const TJsonValue doc = JsonParse(expected);
    EXPECT_EQ(doc["GradeInfo"]["GradeIndex"], 0);
    EXPECT_EQ(doc["UnitHeadInfo"]["UnitIndex"], 1);
}

// A page's recording through the model's speech manager, on the virtual device at the pace of
// a real microphone.
class PageRecordingOnTheDemoCourse : public plugintest::DemoModuleTest {
protected:
    void SetUp() override {
        DemoModuleTest::SetUp();
        ::setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        ::setenv("TALVIC_AUDIO_SPEED", "1", 1);
        std::string error;
        ASSERT_TRUE(RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so", &error)) << error;
        Window().Speech.Init(&SpeechWindow());
        static const bool engineReady = (TEvaHelper::Initialize(), true);  // as the program's start-up
        (void)engineReady;
    }
    // The speech manager's window and loop outlive every fixture's manager.
    static TPlainWindow& SpeechWindow() {
        static TPlainUiLoop loop;
        static TPlainWindow window(loop);
        return window;
    }
    static TPlainUiLoop& Loop() { return static_cast<TPlainUiLoop&>(SpeechWindow().Loop()); }
    // What reached the page once it has an answer, the recording's result first; empty when none came.
    std::vector<std::string> PageAnswers() {
        std::vector<std::string> page;
        Loop().RunUntil(
            [&] {
                for (std::string& answer : Movie()) page.push_back(answer);
                return !page.empty();
            },
            std::chrono::seconds(30));
        return page;
    }
};

// The learner waits for the score only as long as the engine takes to hear that the reading
// has ended: the recording stops then, well before the control's own stop after 2.5 s of
// silence, and the reading is scored whole.
TEST_F(PageRecordingOnTheDemoCourse, TheRecordingStopsWhenTheEngineHearsTheEndOfTheReading) {
    const struct {
        const char* Row;
        const char* Module;
        const char* Category;
        std::string Text, Script;
        size_t Words;
        int32_t Seconds;
    } rows[] = {
        {"a word said alone", "WordFollowRead", "read_word", "mother",
         "[word]\r\nmother\r\n\r\n[keywords]\r\n[vocabulary]\r\nmother/x/\r\n[compare]\r\nfamily\r\nhello\r\nlove", 1, 6},
        {"a passage", "PassageRead", "read_chapter", "My father is a doctor and my mother is a teacher.",
         "[content]\r\nMy father is a doctor and my mother is a teacher.\r\n[keywords]\r\n", 11, 120},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Row);
        const std::string reading = (root_ / "reading.wav").string();
        const double spoken = talvic::testing::WriteSpeech(reading, row.Text);
        ASSERT_GT(spoken, 0.2);
        using talvic::testing::Join, talvic::testing::ReadSamples, talvic::testing::Silence;
        ASSERT_TRUE(talvic::testing::WriteWave(reading, Join({Silence(0.5), ReadSamples(reading), Silence(6)})));
        ASSERT_EQ(Window().Speech.SetParam("VirtualMic", reading), 0);
        Open(row.Module);
        Call(u"Record", {TVariantValue("take"), TVariantValue(row.Category), TVariantValue(row.Script),
                         TVariantValue(row.Seconds)});
        const std::vector<std::string> page = PageAnswers();
        ASSERT_FALSE(page.empty());
        ASSERT_EQ(page[0].rfind("call OnRecord=", 0), 0u) << page[0];
        const TJsonValue result = JsonParse(page[0].substr(14));
        ASSERT_EQ(result["Usable"], true) << page[0];
        EXPECT_EQ(result["Complete"], true) << page[0];
        EXPECT_EQ(result["Words"].size(), row.Words) << page[0];
        double recorded = 0;
        ReadSamples(result["File"].get<std::string>(), nullptr, &recorded);
        EXPECT_LT(recorded, 0.5 + spoken + 1.5);
    }
}

// A reading the page stops halfway is scored up to where it stopped, the words the engine had
// not yet heard included.
TEST_F(PageRecordingOnTheDemoCourse, AReadingThePageStopsIsScoredUpToTheStop) {
    const std::string text = "My name is Lily and this is my family. My father is a doctor and my mother "
                             "is a teacher. I have a brother and a sister.";
    const std::string reading = (root_ / "reading.wav").string();
    ASSERT_GT(talvic::testing::WriteSpeech(reading, text), 4.0);
    ASSERT_EQ(Window().Speech.SetParam("VirtualMic", reading), 0);
    std::atomic<int32_t> seconds{0};
    auto recordTime = [&](int32_t s) { seconds = s; };
    Window().Speech.OnRecordTime.Set(TSecondsEvent::TMethod::OfCallable(recordTime));
    Open("PassageRead");
    Call(u"Record", {TVariantValue("half"), TVariantValue("read_chapter"),
                     TVariantValue("[content]\r\n" + text + "\r\n[keywords]\r\n"), TVariantValue(120)});
    ASSERT_TRUE(Loop().RunUntil([&] { return seconds >= 2; }, std::chrono::seconds(20)));
    Call(u"RecordStop", {TVariantValue("")});
    const std::vector<std::string> page = PageAnswers();
    ASSERT_FALSE(page.empty());
    Window().Speech.OnRecordTime.Clear();
    ASSERT_EQ(page[0].rfind("call OnRecord=", 0), 0u) << page[0];
    const TJsonValue result = JsonParse(page[0].substr(14));
    ASSERT_EQ(result["Usable"], true) << page[0];
    EXPECT_EQ(result["Complete"], false) << page[0];
    // About two seconds of the reading: most of its first sentence, read well, and not the last words.
    int readWell = 0;
    for (const TJsonValue& word : result["Words"]) readWell += word["Status"] == 0;
    EXPECT_GE(readWell, 5) << page[0];
    EXPECT_LT(result["Words"].size(), 20u) << page[0];
}

// The microphone lost in the middle of a reading: the page hears that the recording cannot be
// used and why, and nothing of the half reading is judged as if it had been read.
TEST_F(PageRecordingOnTheDemoCourse, AMicrophoneLostInTheMiddleOfAReadingIsNoReading) {
    const std::string text = "My name is Lily and this is my family. My father is a doctor and my mother "
                             "is a teacher. I have a brother and a sister.";
    const std::string reading = (root_ / "reading.wav").string();
    ASSERT_GT(talvic::testing::WriteSpeech(reading, text), 4.0);
    ASSERT_EQ(Window().Speech.SetParam("VirtualMic", reading), 0);
    Open("SentenceFollowRead");
    const std::string script = "[content]\r\n" + text + "\r\n[keywords]\r\n";
    Call(u"Record", {TVariantValue("lost"), TVariantValue("read_sentence"), TVariantValue(script), TVariantValue(20)});
    Loop().RunFor(std::chrono::milliseconds(1500));
    ASSERT_TRUE(Window().Speech.Engine->RunTextCommand("device", "unplug", ""));
    const std::vector<std::string> page = PageAnswers();
    ASSERT_FALSE(page.empty());
    ASSERT_EQ(page.size(), 1u);
    ASSERT_EQ(page[0].rfind("call OnRecord=", 0), 0u) << page[0];
    const TJsonValue result = JsonParse(page[0].substr(14));
    EXPECT_EQ(result["Usable"], false) << page[0];
    EXPECT_EQ(result["Error"], "the recording device failed") << page[0];
    EXPECT_FALSE(result.contains("Words"));
    EXPECT_EQ(LogCount("Page module: the recording cannot be used"), 1);
}

}  // namespace
