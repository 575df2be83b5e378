// The device test as the host runs it: micprobe and its files in a private copy of the demo
// installation, loaded by the host's form loader, on the host's model and speech manager over
// the virtual sound device (twenty times real time), judged by the real evaluation engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/content/uDirectoryStruct.h"
#include "app/host/uGxFormDllHelper.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/shell/testing/QtPage.h"
#include "content/DemoTree.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"
#include "platform/text/TextCodec.h"
#include "platform/uiloop/QtUiLoop.h"
#include "plugins/micprobe/uCheckrecRules.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechCorv.h"
#include "shared/speech/uSpeechMgr.h"
#include "shared/testing/LibraryTesting.h"

namespace fs = std::filesystem;

namespace {

// The main window as the model sees it: it lends the speech manager.
class TTestWindow final : public TGxModelWindow, public TUiWindow {
public:
    TSpeechMgr* SpeechMgr() override { return &Speech; }
    void SetRankInfo(const std::string&) override {}
    void AddRankScore(const std::string&) override {}
    void ReceiveRankScore(const std::string&) override {}
    TUiLoop& Loop() override { return loop_; }

    TQtUiLoop loop_;
    TSpeechMgr Speech;
};

struct TRequestLog {
    std::vector<std::string> Requests;
    void Keep(std::u16string_view name, std::u16string_view args) {
        Requests.push_back(talvic::text::Utf16ToUtf8(name) + " " + talvic::text::Utf16ToUtf8(args));
    }
};

class DeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        setenv("TALVIC_AUDIO_SPEED", "20", 1);
        unsetenv("TALVIC_VIRTUAL_MIC");
        setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-micprobe-test.reg", 1);
        ASSERT_TRUE(RegisterControlLibrary(std::string(TALVIC_BINARY_DIR) + "/bin/Sondel2.so"));
        TEvaHelper::Initialize();
    }
    static void TearDownTestSuite() { TEvaHelper::Uninitialize(); }

    void SetUp() override {
        root_ = talvic::demo::CopyDemoTree(std::string("micprobe_") +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        OpenLog((root_ / "log" / "micprobe_test.log").string(), false, "");
        layout_ = std::make_unique<TDirectoryStruct>((root_ / "bin" / "talvicApp").string());
        store_ = std::make_unique<TGlobalResource>(*layout_);
        window_.Speech.Init(&window_);
        model_.ConfigFile = (root_ / "bin" / "talvicApp.config").string();
        model_.Init(&window_, store_.get());
        host_.resize(1024, 768);
        host_.show();
        helper_.SetModel(&model_);
        helper_.OnRequest = GxRequestMethodOf<TRequestLog, &TRequestLog::Keep>(&requests_);
    }

    void TearDown() override {
        helper_.Unload();
        window_.Speech.Stop();
        store_.reset();
        CloseLog();
        fs::remove_all(root_);
    }

    std::string Folder() const { return (root_ / "modules" / "micprobe").string() + "/"; }
    std::string Library() const { return Folder() + "micprobe.so"; }
    void Microphone(const std::string& wav) { window_.Speech.SetParam("VirtualMic", wav); }
    std::string StoredVolume() { return store_->GetDictionary("LastRecVolume"); }

    // Opens the device test through the host's loader; drive runs while the form is shown
    // (inside its modal loop) and should close it. A form still open afterwards is ended so
    // the test can go on, and counts as a failure.
    void RunTest(const std::function<void()>& drive) {
        QTimer::singleShot(0, &host_, [&] {
            form_ = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!form_) {
                ADD_FAILURE() << "no modal form";
                return;
            }
            drive();
            if (form_->isVisible()) {
                ADD_FAILURE() << "the form is still open";
                form_->QDialog::done(0);
            }
        });
        helper_.Open(Library());
    }

    template <class T = QWidget>
    T* Control(const char* name) const {
        T* control = form_->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    std::string Page() const { return form_->findChild<QStackedWidget*>()->currentWidget()->objectName().toStdString(); }
    void Click(const char* name) { QTest::mouseClick(Control(name), Qt::LeftButton); }
    bool WaitForResult() {
        return WaitUntil([&] { return Page() != "tbsh0"; }, 60000);
    }
    std::string Caption() const { return Control<QLabel>("lblSpeech")->text().toStdString(); }

    fs::path root_;
    std::unique_ptr<TDirectoryStruct> layout_;
    std::unique_ptr<TGlobalResource> store_;
    TTestWindow window_;
    TGxModel model_;
    QWidget host_;
    QWidget container_;
    TRequestLog requests_;
    TGxFormDllHelper helper_{&container_, &host_};
    QDialog* form_ = nullptr;
};

// Every event the form may have set, and whether it is set.
std::vector<std::string> EventsSet(TSpeechMgr& speech) {
    std::vector<std::string> set;
    if (speech.OnPlayEnd.IsSet()) set.push_back("OnPlayEnd");
    if (speech.OnPlayPosition.IsSet()) set.push_back("OnPlayPosition");
    if (speech.OnRecordChecked.IsSet()) set.push_back("OnRecordChecked");
    if (speech.OnRecordTime.IsSet()) set.push_back("OnRecordTime");
    if (speech.OnEnergy.IsSet()) set.push_back("OnEnergy");
    if (speech.OnRecordData.IsSet()) set.push_back("OnRecordData");
    if (speech.OnCheckRecord.IsSet()) set.push_back("OnCheckRecord");
    return set;
}


}  // namespace

TEST_F(DeviceTest, AReadingIntoTheMicrophonePassesAndStoresTheRecordingVolume) {
    Microphone(Folder() + "sound/3.wav");
    RunTest([&] {
        EXPECT_EQ(Page(), "tbsh0");
        EXPECT_FALSE(Control<QLabel>("imgContent")->pixmap().isNull());  // the sample beside the library
        EXPECT_TRUE(Control("btnQuit")->isEnabled());
        Click("btnStart");
        EXPECT_FALSE(Control("btnQuit")->isEnabled());
        EXPECT_FALSE(Control("btnStart")->isVisible());
        EXPECT_EQ(Caption(), "放音");
        EXPECT_TRUE(Control("imgPlay")->isVisible());
        ASSERT_TRUE(WaitUntil([&] { return Caption() == "录音"; }));
        EXPECT_TRUE(Control("imgRec")->isVisible());
        EXPECT_FALSE(Control("imgPlay")->isVisible());
        EXPECT_TRUE(Control("pnlVolume")->isVisible());
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(Page(), "tbsh1");
        Click("btnFinish");
    });
    const int volume = window_.Speech.GetRecordVolume();
    EXPECT_GT(volume, 0);
    EXPECT_EQ(StoredVolume(), std::to_string(volume));
    // The recording lies in the installation's temporary folder: the module's may be read-only.
    EXPECT_TRUE(fs::exists(root_ / "temp" / "checkRec_user_temp.wav"));
    EXPECT_FALSE(fs::exists(Folder() + "checkRec_user_temp.wav"));
    // Closing let go of every event and told the host to leave the module.
    EXPECT_EQ(EventsSet(window_.Speech), std::vector<std::string>{});
    EXPECT_EQ(requests_.Requests, std::vector<std::string>{"goto:: _kill"});
    helper_.Unload();
    EXPECT_FALSE(talvic::testing::IsMapped(Library()));
}

TEST_F(DeviceTest, SilenceFailsStoresNothingAndRetryKeepsTheSampleAndTheQuitButtonDisabled) {
    store_->SetDictionary("LastRecVolume", "42");
    RunTest([&] {
        Click("btnStart");
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(Page(), "tbsh2");
        EXPECT_EQ(StoredVolume(), "0");
        const QImage picture = Control<QLabel>("imgContent")->pixmap().toImage();
        Click("btnRetry");
        EXPECT_EQ(Page(), "tbsh0");
        EXPECT_TRUE(Control("btnStart")->isVisible());
        EXPECT_FALSE(Control("lblSpeech")->isVisible());
        EXPECT_FALSE(Control("btnQuit")->isEnabled());
        EXPECT_EQ(Control<QLabel>("imgContent")->pixmap().toImage(), picture);
        // The disabled button cannot close; a second run leads to a page that can.
        Click("btnQuit");
        EXPECT_TRUE(form_->isVisible());
        Click("btnStart");
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(Page(), "tbsh2");
        Click("btnExit");
    });
    EXPECT_EQ(requests_.Requests, std::vector<std::string>{"goto:: _kill"});
}

TEST_F(DeviceTest, ClosingBeforeACloseButtonIsRefused) {
    RunTest([&] {
        QTest::keyClick(form_, Qt::Key_Escape);
        form_->close();
        EXPECT_TRUE(form_->isVisible());
        EXPECT_TRUE(requests_.Requests.empty());
        Click("btnQuit");
        EXPECT_FALSE(form_->isVisible());
    });
    EXPECT_EQ(requests_.Requests, std::vector<std::string>{"goto:: _kill"});
    EXPECT_EQ(StoredVolume(), "");
    EXPECT_EQ(EventsSet(window_.Speech), std::vector<std::string>{});
}

// The speech manager's events reach the form from its own threads and move the meter and the bar.
TEST_F(DeviceTest, EnergyAndRecordTimeReportsMoveTheMeterAndTheBar) {
    RunTest([&] {
        QWidget* cover = Control("imgFront");
        const struct {
            int32_t energy;
            int height;
        } rows[] = {{7, 150}, {8, 138}, {100, 0}, {0, 150}};
        for (const auto& r : rows) {
            std::thread([&] { window_.Speech.OnEnergy.Call(r.energy); }).join();
            EXPECT_TRUE(WaitUntil([&] { return cover->height() == r.height; }, 2000)) << "energy " << r.energy;
        }
        std::thread([&] { window_.Speech.OnRecordTime.Call(3); }).join();
        EXPECT_TRUE(WaitUntil([&] { return Control<QProgressBar>("prgTimeloss")->value() == 39; }, 2000));
        Click("btnQuit");
    });
}

// A sample that is not there: the failed page at once, the reason logged, the volume kept.
TEST_F(DeviceTest, AMissingSampleShowsTheFailedPageAndLetsTheLearnerLeave) {
    for (int n = 1; n <= kSampleCount; ++n) fs::remove(Folder() + "sound/" + std::to_string(n) + ".wav");
    store_->SetDictionary("LastRecVolume", "42");
    RunTest([&] {
        Click("btnStart");
        EXPECT_EQ(Page(), "tbsh2");
        Click("btn4");
    });
    EXPECT_EQ(StoredVolume(), "42");
    EXPECT_EQ(requests_.Requests, std::vector<std::string>{"goto:: _kill"});
    GlobalLogger()->Flush();
    std::ifstream log(root_ / "log" / "micprobe_test.log");
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Sample File No Exists"), std::string::npos) << text;
}

// When no recording is made (the microphone is gone), the recording of an earlier test must
// not be judged in its place.
TEST_F(DeviceTest, ATestThatRecordsNothingFailsEvenOverAnEarlierGoodRecording) {
    fs::copy_file(Folder() + "sound/3.wav", root_ / "temp" / "checkRec_user_temp.wav");
    static_cast<TRofSpeech*>(window_.Speech.Engine)->Control.reset();
    RunTest([&] {
        Click("btnStart");
        ASSERT_TRUE(WaitForResult());
        EXPECT_EQ(Page(), "tbsh2");
        Click("btnExit");
    });
    EXPECT_EQ(StoredVolume(), "0");
}

TEST_F(DeviceTest, TheFormIsLaidOutOverTheHostsWindowAndFollowsTheMouse) {
    RunTest([&] {
        EXPECT_EQ(form_->size(), QSize(558, 377));
        EXPECT_EQ(form_->windowTitle().toStdString(), "试音");
        EXPECT_EQ(form_->parentWidget(), &host_);
        EXPECT_LE((form_->geometry().center() - host_.geometry().center()).manhattanLength(), 2);
        const struct {
            const char* name;
            QRect where;
        } rows[] = {{"prgTimeloss", {144, 284, 232, 25}}, {"imgRec", {80, 285, 27, 27}},
                    {"imgPlay", {80, 285, 27, 27}},       {"lblSpeech", {109, 292, 30, 18}},
                    {"imgContent", {27, 139, 355, 121}},  {"btnQuit", {528, 12, 19, 19}},
                    {"btnStart", {424, 283, 108, 36}},    {"pnlVolume", {439, 128, 70, 150}},
                    {"imgBack", {0, 0, 70, 150}},         {"imgFront", {0, 0, 70, 113}},
                    {"btn2", {528, 12, 19, 19}},          {"btnFinish", {224, 264, 108, 36}},
                    {"btn4", {528, 12, 19, 19}},          {"btnExit", {312, 264, 108, 36}},
                    {"btnRetry", {133, 264, 108, 36}},    {"imgBg1", {0, 0, 558, 355}}};
        for (const auto& r : rows) EXPECT_EQ(Control(r.name)->geometry(), r.where) << r.name;
        EXPECT_EQ(Control("tbsh0")->mapTo(form_, QPoint(0, 0)), QPoint(0, 22));
        QTabBar* tabs = form_->findChild<QTabBar*>();
        ASSERT_EQ(tabs->count(), 3);
        EXPECT_EQ(tabs->tabText(0).toStdString() + tabs->tabText(1).toStdString() + tabs->tabText(2).toStdString(),
                  "开始成功失败");
        EXPECT_EQ(Control<QLabel>("lbl2")->text().toStdString(), "成功");
        EXPECT_EQ(Control<QLabel>("lbl3")->text().toStdString(), "失败");
        // The round region leaves out the tabs and the corners.
        const QRegion region = form_->mask();
        EXPECT_TRUE(region.contains(QPoint(279, 200)));
        EXPECT_FALSE(region.contains(QPoint(30, 10)));
        EXPECT_FALSE(region.contains(QPoint(0, 22)));
        EXPECT_TRUE(region.contains(QPoint(0, 40)));
        // Dragging by the background moves the window with the mouse.
        QWidget* background = Control("imgBg1");
        const QPoint start = form_->pos();
        const QPoint grip = background->mapToGlobal(QPoint(300, 20));
        auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
            QMouseEvent event(type, background->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(background, &event);
        };
        send(QEvent::MouseButtonPress, grip, Qt::LeftButton);
        send(QEvent::MouseMove, grip + QPoint(40, 25), Qt::LeftButton);
        send(QEvent::MouseButtonRelease, grip + QPoint(40, 25), Qt::NoButton);
        EXPECT_EQ(form_->pos(), start + QPoint(40, 25));
        Click("btnQuit");
    });
}

// The samples beside the library: a picture of the form's picture area and a spoken sentence
// of 3 to 10 seconds each, recording times on both sides of the 8-second limit, and the signal.
TEST(DeviceTestFiles, SamplesCoverBothSidesOfTheEightSecondLimit) {
    const std::string folder = (talvic::demo::DemoTreeDir() / "modules" / "micprobe").string() + "/";
    bool shortened = false, capped = false;
    for (int n = 1; n <= kSampleCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(QImage(QString::fromStdString(SamplePictureFile(folder, n))).size(), QSize(355, 121));
        double seconds = 0;
        EXPECT_FALSE(talvic::testing::ReadSamples(SampleSoundFile(folder, n), nullptr, &seconds).empty());
        EXPECT_GE(seconds, 3.0);
        EXPECT_LE(seconds, 10.0);
        (static_cast<int>(seconds) <= 8 ? shortened : capped) = true;
    }
    EXPECT_TRUE(shortened && capped);
    double signal = 0;
    EXPECT_FALSE(talvic::testing::ReadSamples(SignalFile(folder), nullptr, &signal).empty());
    EXPECT_LT(signal, 1.0);
}

// The result pages' pictures: the hint lies wholly inside the result's ellipse or wholly
// outside it, so that along the hint the background left of it is the background right of it.
TEST(DeviceTestFiles, TheResultHintNeverCrossesTheEllipsesEdge) {
    const QString skin = QString::fromStdString((talvic::demo::DemoTreeDir() / "modules" / "micprobe" / "skin").string());
    for (const char* page : {"bg_passed.png", "bg_failed.png"}) {
        SCOPED_TRACE(page);
        const QImage image(skin + "/" + page);
        ASSERT_FALSE(image.isNull());
        // The hint's box: its ink, below the title bar.
        QRect hint;
        for (int y = 45; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 90) hint |= QRect(x, y, 1, 1);
        ASSERT_GT(hint.height(), 5);
        // Tinted by the ellipse: away from the sky at the row's left edge.
        auto onEllipse = [&](int x, int y) {
            const QColor at = image.pixelColor(x, y), sky = image.pixelColor(0, y);
            return std::abs(at.red() - sky.red()) + std::abs(at.green() - sky.green()) +
                       std::abs(at.blue() - sky.blue()) > 12;
        };
        const int margin = 16;  // past the last glyph's light edge
        for (int y = hint.top(); y <= hint.bottom(); ++y)
            EXPECT_EQ(onEllipse(hint.left() - margin, y), onEllipse(hint.right() + margin, y)) << "row " << y;
    }
}
