// A learner's whole way through the demo course in the program's own window, module host and
// plug-ins, on a copy of the demo installation: every module is reached as a learner reaches
// it and driven through its page (or movie, or form) with the mouse; the recordings come from
// the virtual microphone. The model the plug-ins are given counts the operations they call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/content/uDataOperate.h"
#include "app/content/uDirectoryStruct.h"
#include "app/flash/uGxFlashInvoke.h"
#include "app/flash/uGxFlashPlayer.h"
#include "app/host/uGxController.h"
#include "app/host/uGxView.h"
#include "app/main/uStartup.h"
#include "app/model/uGxModel.h"
#include "app/records/uGlobalResource.h"
#include "app/records/uStudyRecordOperate.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uControls.h"
#include "app/shell/uMain.h"
#include "content/DemoTree.h"
#include "outside/flashplayer/testing/FlashTesting.h"
#include "platform/audiodevice/testing/TestWaves.h"
#include "platform/controlhost/ControlRegistry.h"
#include "platform/json/JsonText.h"
#include "platform/sqlite/SQLiteTable.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/uGlobvar.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/model/uGxModelBase.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kOperationNames[] = {
    "GetSharedObject", "LogError", "LogWarning", "LogInfo", "LogVerbose", "AddScore", "AdjustScore", "AdjustScore5",
    "SelectGrade", "SelectPublisher", "SelectBook", "SelectUnit", "GetCourseSelectContent", "LoadStudyProgress",
    "GetWordContent", "GenerateWordPaper", "GetWordListenContent", "SaveWordStudyResult", "SaveWordExploreResult",
    "SaveWordListenResult", "GetReadPassageContent", "GetPassageScriptText", "SavePassageStudyResult",
    "SavePassageStudyCompleteness", "GetQuestions", "SaveQuestionStudyResult", "GetCoursePreviewContent",
    "GetOrnShopContent", "SaveCharacterSettings", "GetUnitReportContent", "GetKnowledgeContent",
    "GetWordCompleteness", "GetPassageContent", "SetCurrentPassageIndex", "GetWordStudyRecords", "Reserved35",
    "GetRecordPath", "GetPassageContentFile", "GetPassageScriptFile", "SetLastRecVolume",
};

// How often the plug-ins called each operation, over all the walks of this program.
std::array<std::atomic<int>, 40> gReached{};

// The program's model as the plug-ins get it, counting each operation they call.
class TCountingModel final : public TGxModelBase {
public:
    explicit TCountingModel(TGxModelBase& inner) : inner_(inner) {}
    ~TCountingModel() = default;
    int Count(size_t slot) const { return gReached[slot].load(); }
    std::string lastCompleteness;  // the last passage completion a page stored
    std::string lastReport;        // the last unit report a page was handed

    void* GetSharedObject(uint8_t Kind) override { Reached(0); return inner_.GetSharedObject(Kind); }
    void LogError(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override { Reached(1); inner_.LogError(Format, Args, ArgsHigh); }
    void LogWarning(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override { Reached(2); inner_.LogWarning(Format, Args, ArgsHigh); }
    void LogInfo(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override { Reached(3); inner_.LogInfo(Format, Args, ArgsHigh); }
    void LogVerbose(const std::string& Format, const TVarRec* Args, int32_t ArgsHigh) override { Reached(4); inner_.LogVerbose(Format, Args, ArgsHigh); }
    void AddScore(int32_t Points) override { Reached(5); inner_.AddScore(Points); }
    int32_t AdjustScore(int32_t Score) override { Reached(6); return inner_.AdjustScore(Score); }
    float AdjustScore5(float Score) override { Reached(7); return inner_.AdjustScore5(Score); }
    void SelectGrade(int32_t GradeId) override { Reached(8); inner_.SelectGrade(GradeId); }
    void SelectPublisher(int32_t PublisherId) override { Reached(9); inner_.SelectPublisher(PublisherId); }
    void SelectBook(int32_t BookId) override { Reached(10); inner_.SelectBook(BookId); }
    void SelectUnit(int32_t UnitId) override { Reached(11); inner_.SelectUnit(UnitId); }
    void GetCourseSelectContent(std::string& Json) override { Reached(12); inner_.GetCourseSelectContent(Json); }
    void LoadStudyProgress() override { Reached(13); inner_.LoadStudyProgress(); }
    void GetWordContent(std::string& Json) override { Reached(14); inner_.GetWordContent(Json); }
    void GenerateWordPaper(int32_t WordId, std::string& Paper) override { Reached(15); inner_.GenerateWordPaper(WordId, Paper); }
    void GetWordListenContent(std::string& Json) override { Reached(16); inner_.GetWordListenContent(Json); }
    void SaveWordStudyResult(const std::string& Json, uint8_t Module) override { Reached(17); inner_.SaveWordStudyResult(Json, Module); }
    void SaveWordExploreResult(const std::string& Json) override { Reached(18); inner_.SaveWordExploreResult(Json); }
    void SaveWordListenResult(const std::string& Json) override { Reached(19); inner_.SaveWordListenResult(Json); }
    void GetReadPassageContent(std::string& Json) override { Reached(20); inner_.GetReadPassageContent(Json); }
    void GetPassageScriptText(std::string& Text) override { Reached(21); inner_.GetPassageScriptText(Text); }
    void SavePassageStudyResult(const std::string& Json) override { Reached(22); inner_.SavePassageStudyResult(Json); }
    void SavePassageStudyCompleteness(const std::string& Json, uint8_t Module) override {
        Reached(23);
        lastCompleteness = Json;
        inner_.SavePassageStudyCompleteness(Json, Module);
    }
    void GetQuestions(std::string& Json) override { Reached(24); inner_.GetQuestions(Json); }
    void SaveQuestionStudyResult(const std::string& Json, uint8_t Module) override { Reached(25); inner_.SaveQuestionStudyResult(Json, Module); }
    void GetCoursePreviewContent(std::string& Json) override { Reached(26); inner_.GetCoursePreviewContent(Json); }
    void GetOrnShopContent(std::string& Json) override { Reached(27); inner_.GetOrnShopContent(Json); }
    void SaveCharacterSettings(const std::string& Json) override { Reached(28); inner_.SaveCharacterSettings(Json); }
    void GetUnitReportContent(std::string& Json) override {
        Reached(29);
        inner_.GetUnitReportContent(Json);
        lastReport = Json;
    }
    void GetKnowledgeContent(std::string& Json) override { Reached(30); inner_.GetKnowledgeContent(Json); }
    void GetWordCompleteness(std::string& Json) override { Reached(31); inner_.GetWordCompleteness(Json); }
    void GetPassageContent(std::string& Json) override { Reached(32); inner_.GetPassageContent(Json); }
    void SetCurrentPassageIndex(int32_t Index) override { Reached(33); inner_.SetCurrentPassageIndex(Index); }
    void GetWordStudyRecords(std::string& Json) override { Reached(34); inner_.GetWordStudyRecords(Json); }
    void Reserved35() override { Reached(35); inner_.Reserved35(); }
    void GetRecordPath(std::string& Path) override { Reached(36); inner_.GetRecordPath(Path); }
    void GetPassageContentFile(std::string& Path) override { Reached(37); inner_.GetPassageContentFile(Path); }
    void GetPassageScriptFile(std::string& Path) override { Reached(38); inner_.GetPassageScriptFile(Path); }
    void SetLastRecVolume(int32_t Volume) override { Reached(39); inner_.SetLastRecVolume(Volume); }

private:
    void Reached(size_t slot) { ++gReached[slot]; }
    TGxModelBase& inner_;
};

class DemoWalkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("TALVIC_AUDIO_DEVICE", "virtual", 1);
        ::setenv("TALVIC_AUDIO_SPEED", "20", 1);
        ::setenv("TALVIC_REGISTRY_FILE", "/nonexistent/talvic-walk-test.reg", 1);
    }
    void SetUp() override {
        if (const char* given = std::getenv("TALVIC_WALK_INSTALLATION")) {
            // An installation the caller prepared, which this user may write only in its learner's
            // folders: each walk starts with the demo learner's records.
            root_ = given;
            ownsRoot_ = false;
            for (const auto& entry : fs::directory_iterator(root_ / "studyrecord")) fs::remove_all(entry.path());
            fs::copy(talvic::demo::DemoTreeDir() / "studyrecord", root_ / "studyrecord", fs::copy_options::recursive);
        } else {
            // The copy lies in the build folder, where the Flash control finds the installation
            // of a test program (the parent of its folder).
            root_ = fs::path(TALVIC_BINARY_DIR) / ("walk_" + std::to_string(::getpid()));
            fs::remove_all(root_);
            fs::copy(talvic::demo::DemoTreeDir(), root_, fs::copy_options::recursive);
        }
        ASSERT_TRUE(RegisterControlLibrary((root_ / "bin" / "Sondel2.so").string()));
        TEvaHelper::Initialize();
        const char* pictures = std::getenv("TALVIC_WALK_PICTURES");
        pictures_ = pictures ? fs::path(pictures) : root_ / "pictures";
        fs::create_directories(pictures_);
        Open();
    }
    void TearDown() override {
        Close();
        if (HasFailure()) {  // what the program logged, for the failure's cause
            std::ifstream log(GlobalLogger()->FilePath());
            for (std::string line; std::getline(log, line);)
                if (line.find("ERR") != std::string::npos || line.find("WAN") != std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
        }
        if (ownsRoot_) fs::remove_all(root_);
    }

    // Starts the program's window as the program does, the plug-ins given the counting model.
    void Open() {
        const std::string program = (root_ / "bin" / "talvicApp").string();
        // The program's log where the program keeps it (its configuration names a folder beside
        // the program's, and this program lies elsewhere).
        OpenLog((root_ / "log" / "talvic.log").string(), false, "logger_talvic");
        directory_ = std::make_unique<TDirectoryStruct>(program);
        resource_ = std::make_unique<TGlobalResource>(*directory_);
        view_ = std::make_unique<TGxView>();
        controller_ = std::make_unique<TGxController>(program);
        window_ = CreateMainWindow(*directory_, *resource_, *view_, *controller_, RestoreLearnerState(*resource_));
        view_->Attach(window_.get(), &model_);
        Microphone(Speech());
        window_->show();
        // The device test opens as a modal form (on a learner's first preview, and from the
        // toolbar): the learner runs it through and finishes it.
        formWatch_ = std::make_unique<QTimer>();
        QObject::connect(formWatch_.get(), &QTimer::timeout, [this] {
            auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!form || inForm_) return;
            if (!form->findChild<QWidget*>("btnStart")) {  // a message: the walk went wrong
                auto* box = qobject_cast<QMessageBox*>(form);
                ADD_FAILURE() << "message shown: " << (box ? box->text().toStdString() : "?");
                form->done(0);
                return;
            }
            inForm_ = true;
            QTest::mouseClick(form->findChild<QWidget*>("btnStart"), Qt::LeftButton);
            auto page = [&] { return form->findChild<QStackedWidget*>()->currentWidget()->objectName().toStdString(); };
            EXPECT_TRUE(WaitUntil([&] { return page() != "tbsh0"; }, 60000));
            EXPECT_EQ(page(), "tbsh1") << "the device test failed";
            Picture("micprobe", form);
            QTest::mouseClick(form->findChild<QWidget*>("btnFinish"), Qt::LeftButton);
            if (form->isVisible()) form->QDialog::done(0);
            ++formsDone_;
            inForm_ = false;
        });
        formWatch_->start(200);
    }
    void Close() {
        formWatch_.reset();
        controller_.reset();
        window_.reset();
        view_.reset();
        resource_.reset();
        directory_.reset();
        CloseLog();
    }

    // What the virtual microphone hears from the next recording on: a spoken prompt of the
    // device test, or silence.
    fs::path Speech() const { return root_ / "modules" / "micprobe" / "sound" / "3.wav"; }
    void Microphone(const fs::path& wav) { window_->SpeechMgr()->SetParam("VirtualMic", wav.string()); }
    // A document of the program's model, read past the counting (not a module's call).
    static TJsonValue Document(void (TGxModelBase::*operation)(std::string&)) {
        std::string text;
        (GxModel()->*operation)(text);
        return JsonParse(text);
    }
    bool LogHas(const std::string& text) const {
        std::ifstream log(GlobalLogger()->FilePath());
        for (std::string line; std::getline(log, line);)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    fs::path PassageSound() const { return root_ / "textbook" / "G8A_QH" / "Unit1" / "G8A_QH_U1_P1.mp3"; }

    // On the word-repeating page: a first try in silence, which the page asks to repeat, then
    // each word said as the course's sound of it says it, and the page finished.
    void SayEachWord() {
        const QString idle = "var s = document.getElementById('say'); if (s && !s.classList.contains('on')) s.click();";
        Microphone({});
        EXPECT_TRUE(DriveUntil("LogWarning", idle)) << "an unusable recording is logged";
        EXPECT_TRUE(PageShows("document.querySelector('#verdict .again') != null"));
        const int saves = model_.Count(Slot("SaveWordStudyResult"));
        for (int word = 0; word < 30 && model_.Count(Slot("SaveWordStudyResult")) == saves; ++word) {
            ASSERT_TRUE(PageShows("document.querySelector('.big-word').textContent == words[at].Text"));
            Microphone(PageValue(Page(), "words[at].AudioFile").toString().toStdString());
            ASSERT_TRUE(DriveUntil("AdjustScore5", idle));
            ASSERT_TRUE(PageShows("!document.getElementById('next').disabled"));
            EXPECT_TRUE(PageShows("document.querySelector('.nav .note').textContent.endsWith(': ' + masteredCount())"))
                << "the words said well count the word just said";
            const int papers = model_.Count(Slot("GenerateWordPaper"));
            Run("document.getElementById('next').click()");
            ASSERT_TRUE(WaitUntil([&] {
                return model_.Count(Slot("GenerateWordPaper")) > papers || model_.Count(Slot("SaveWordStudyResult")) > saves;
            }, 30000));
        }
        EXPECT_GT(model_.Count(Slot("SaveWordStudyResult")), saves);
        Microphone(Speech());
    }

    QWebEngineView& Page() { return window_->Browser(); }
    // The line the rank movie shows, as its "shown" function gives it.
    std::string RankShown() {
        const std::u16string request = QString::fromStdString(FlashTextRequest("shown", "")).toStdU16String();
        return QString::fromStdU16String(AnswerOf(*window_->flaRank, request)).toStdString();
    }
    // Whether the rank movie comes to show `score` points.
    bool RankCounts(int score) {
        const std::string ending = FlashEscapeText("积分 " + std::to_string(score)) + "</string>";
        return WaitUntil([&] { return RankShown().ends_with(ending); });
    }
    // The punctuation marks shown with a blank before them in the element `selector`, each with
    // the character before it.
    QString BlanksBeforeMarks(const QString& selector) {
        return PageValue(Page(), "(function (root) { var found = [], last = null, before = '';"
                                 "  var walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);"
                                 "  for (var node; (node = walk.nextNode());)"
                                 "    for (var i = 0; i < node.data.length; i++) {"
                                 "      var c = node.data[i]; if (/\\s/.test(c)) continue;"
                                 "      var range = document.createRange(); range.setStart(node, i); range.setEnd(node, i + 1);"
                                 "      var box = range.getBoundingClientRect();"
                                 "      if (/[,.!?;:]/.test(c) && last && Math.abs(last.top - box.top) < 2 && box.left - last.right > 2)"
                                 "        found.push(before + ' ' + c);"
                                 "      last = box; before = c; }"
                                 "  return found.join(' | '); })(document.querySelector('" + selector + "'))")
            .toString();
    }
    int LearnersPoints() const { return resource_->StudyRecordManager->VirtualCharactersStudy->TotalScore; }
    bool Showing(const std::string& module, int patience = 30000) {
        return WaitUntil(
            [&] {
                return TGxWebBrowser::FileOf(Page().url()).toStdString().ends_with("/" + module + ".htm") &&
                       PageValue(Page(), "document.readyState == 'complete' && typeof ex == 'object'").toBool();
            },
            patience);
    }
    // Opens a module with its toolbar button.
    bool Toolbar(QWidget* button, const std::string& module) {
        EXPECT_TRUE(WaitUntil([&] { return button->isEnabled(); })) << module;
        QTest::mouseClick(button, Qt::LeftButton);
        return Showing(module);
    }
    // Whether the page reads a file of another module's folder (what "ModulesDir" hands passages).
    bool ReadsAnotherModulesFile() {
        const QString address = QString::fromStdString((root_ / "modules" / "CourseSelect" / "CourseSelect.htm").string());
        return PageValue(Page(), QString("(function () { var x = new XMLHttpRequest(); x.open('GET', '%1', false);"
                                         "try { x.send(); return x.responseText.length > 0; } catch (e) { return false; } })()")
                                     .arg(address))
            .toBool();
    }
    bool PageShows(const QString& expression, int patience = 30000) {
        return WaitUntil([&] { return PageValue(Page(), expression).toBool(); }, patience);
    }
    void Run(const QString& script) { Page().page()->runJavaScript(script); }
    // Clicks the element once the page shows it.
    bool Click(const QString& selector) {
        const QString element = "document.querySelector(\"" + selector + "\")";
        if (!PageShows(element + " != null")) return false;
        Run(element + ".click()");
        return true;
    }
    // Drives a page: runs `step` (one learner's action, when one is possible) until the model
    // has been called `slot` once more.
    bool DriveUntil(const char* operation, const QString& step, int patience = 60000) {
        const size_t slot = Slot(operation);
        const int before = model_.Count(slot);
        return WaitUntil(
            [&] {
                if (model_.Count(slot) > before) return true;
                PageValue(Page(), "(function(){" + step + "})(), true");
                return false;
            },
            patience);
    }
    static size_t Slot(const char* operation) {
        for (size_t slot = 0; slot < std::size(kOperationNames); ++slot)
            if (std::string_view(kOperationNames[slot]) == operation) return slot;
        ADD_FAILURE() << "no operation " << operation;
        return 0;
    }
    // A picture of the window, or of the window `shown` that lies over it, as the screen shows
    // it: only what its mask leaves (a grab holds the whole widget).
    void Picture(const std::string& module, QWidget* shown = nullptr) {
        WaitUntil([] { return false; }, 600);
        QWidget& widget = shown ? *shown : *window_;
        QPixmap picture = widget.grab();
        if (const QRegion mask = widget.mask(); !mask.isEmpty()) {
            QPixmap masked(picture.size());
            masked.fill(Qt::transparent);
            QPainter painter(&masked);
            painter.setClipRegion(mask);
            painter.drawPixmap(0, 0, picture);
            painter.end();
            picture = masked.copy(mask.boundingRect());
        }
        EXPECT_TRUE(picture.save(QString::fromStdString((pictures_ / (module + ".png")).string()), "PNG"));
    }
    fs::path root_, pictures_;
    bool ownsRoot_ = true;
    TCountingModel model_{*GxModel()};
    std::unique_ptr<TDirectoryStruct> directory_;
    std::unique_ptr<TGlobalResource> resource_;
    std::unique_ptr<TGxView> view_;
    std::unique_ptr<TGxController> controller_;
    std::unique_ptr<TFrmMain> window_;
    std::unique_ptr<QTimer> formWatch_;
    bool inForm_ = false;
    int formsDone_ = 0;
};

TEST_F(DemoWalkTest, ALearnerStudiesTheUnitsWordsAndPassageAndEachModuleSaves) {
    ASSERT_TRUE(Showing("CourseSelect", 90000));
    ASSERT_TRUE(PageShows("document.querySelector('#units .unit.selected') != null"));
    Picture("CourseSelect");

    // The learner looks at the other book and another of its units, then takes grade 8's book of
    // the second publisher.
    ASSERT_TRUE(DriveUntil("SelectBook", "var b = document.querySelector('#books .book:not(.selected)'); if (b) b.click();"));
    ASSERT_TRUE(PageShows("document.querySelector('#books .book:nth-child(2)').classList.contains('selected')"));
    ASSERT_TRUE(DriveUntil("SelectUnit", "var u = document.querySelector('#units .unit:nth-child(2):not(.selected)'); if (u) u.click();"));
    ASSERT_TRUE(PageShows("document.querySelector('#units .unit:nth-child(2)').classList.contains('selected')"));
    ASSERT_TRUE(DriveUntil("SelectGrade", "var g = document.querySelector('#grades .chip:nth-child(2):not(.selected)'); if (g) g.click();"));
    ASSERT_TRUE(PageShows("document.querySelector('#grades .chip:nth-child(2)').classList.contains('selected')"));
    ASSERT_TRUE(DriveUntil("SelectPublisher", "var p = document.querySelector('#publishers .chip:nth-child(2):not(.selected)'); if (p) p.click();"));
    ASSERT_TRUE(PageShows("document.querySelector('#publishers .chip:nth-child(2)').classList.contains('selected') &&"
                          "document.querySelector('#units .unit:nth-child(1)').classList.contains('selected')"));
    Click("#start");
    ASSERT_TRUE(Showing("CoursePreview"));
    ASSERT_TRUE(PageShows("document.getElementById('unitTitle').textContent == 'Unit 1 · Hobbies'"));
    ASSERT_TRUE(WaitUntil([&] { return formsDone_ == 1; }, 60000)) << "the first preview runs the device test";
    EXPECT_TRUE(RankCounts(LearnersPoints())) << RankShown();
    Picture("CoursePreview");
    // This installation has lost the theme's cheer (one handed to the walk has lost it
    // already): the pages that cheer log it, once each.
    const fs::path cheer = fs::path(Document(&TGxModelBase::GetWordContent)["SoundPath"].get<std::string>()) / "cheer.mp3";
    std::error_code gone;
    fs::remove(cheer, gone);
    ASSERT_FALSE(fs::exists(cheer)) << cheer;

    // Each step is one learner's action when the page allows one: a recording button is
    // pressed only while no recording runs (a second press ends the recording).
    const QString sayThenNext =
        "var n = document.getElementById('next'), s = document.getElementById('say');"
        "if (n && !n.disabled) n.click(); else if (s && !s.classList.contains('on')) s.click();";
    const QString readAloud =
        "var s = document.getElementById('start');"
        "if (s && !s.classList.contains('on') && !document.querySelector('.finish')) s.click();";
    struct TStudy {
        const char* module;
        const char* saves;
        QString step;
    };
    const TStudy studies[] = {
        {"WordExplore", "SaveWordExploreResult", "var n = document.getElementById('next'); if (n) n.click();"},
        {"WordFollowRead", "SaveWordStudyResult", sayThenNext},
        {"WordChoose", "SaveWordStudyResult",
         "var n = document.getElementById('next'), c = document.getElementById('choice0');"
         "if (n && !n.disabled) n.click(); else if (c) c.click();"},
        {"WordTranslate", "SaveWordStudyResult",
         "var n = document.getElementById('next'), c = document.getElementById('choice1');"
         "if (n && !n.disabled) n.click(); else if (c) c.click();"},
        {"WordListen", "SaveWordListenResult",
         "var a = document.getElementById('answer'), k = document.getElementById('check');"
         "var g = document.querySelector('.group-chip:not(.current)');"
         "if (a && !a.readOnly) { a.value = 'hobby'; k.click(); } else if (k) k.click(); else if (g) g.click();"},
        {"PassageExplore", "SavePassageStudyCompleteness",
         "var d = document.getElementById('done'); if (d) d.click();"},
        {"SentenceFollowRead", "SavePassageStudyCompleteness", sayThenNext},
        {"PassageRead", "SavePassageStudyCompleteness", readAloud},
        {"PassageRecite", "SavePassageStudyCompleteness", readAloud},
        {"KnowledgePoints", "AddScore", "var p = document.querySelector('.point:not(.open)'); if (p) p.click();"},
    };
    for (const TStudy& study : studies) {
        SCOPED_TRACE(study.module);
        ASSERT_TRUE(Click(QString("#go-") + study.module));
        ASSERT_TRUE(Showing(study.module));
        const std::string_view module = study.module;
        if (module == "WordExplore") {
            EXPECT_FALSE(ReadsAnotherModulesFile());
        }
        if (module == "WordFollowRead") {
            SayEachWord();
        } else if (module == "PassageExplore") {
            // A look at the unit's other passage first, then back to the compulsory one.
            for (const char* passage : {"#passage1", "#passage0"}) {
                const QString other = QString("document.querySelector('%1:not(.selected)')").arg(passage);
                ASSERT_TRUE(DriveUntil("SetCurrentPassageIndex", "var p = " + other + "; if (p) p.click();"));
                ASSERT_TRUE(PageShows(QString("document.querySelector('%1.selected') != null").arg(passage)));
            }
            EXPECT_TRUE(ReadsAnotherModulesFile()) << "the model handed the page the modules folder";
            EXPECT_TRUE(DriveUntil(study.saves, study.step));
        } else {
            // Reading the whole passage the learner sounds like the passage's recording; repeating
            // sentences, like the device test's prompt.
            Microphone(module == "PassageRead" || module == "PassageRecite" ? PassageSound() : Speech());
            EXPECT_TRUE(DriveUntil(study.saves, study.step));
        }
        if (module == "SentenceFollowRead") {
            // Repeating is practice: its completion is stored, and no score goes with it; its
            // average is a practice average.
            ASSERT_TRUE(PageShows("document.querySelector('.finish') != null"));
            EXPECT_TRUE(PageShows("document.querySelector('.finish').textContent.includes('练习平均')"));
            EXPECT_EQ(BlanksBeforeMarks("#sentence"), "");
            const TJsonValue stored = JsonParse(model_.lastCompleteness);
            EXPECT_EQ(stored["Completeness"], 1) << model_.lastCompleteness;
            EXPECT_FALSE(stored.contains("RealScore")) << model_.lastCompleteness;
        }
        Picture(study.module);
        Click("#back");
        ASSERT_TRUE(Showing("CoursePreview"));
    }

    // Stored: the word functions done well and every passage function count once for the unit.
    const TJsonValue words = Document(&TGxModelBase::GetWordCompleteness)["CompletenessInfo"];
    for (const char* function : {"WordExplore", "WordFollowRead"})
        EXPECT_GT(words.value(function, 0), 0) << function;
    const TJsonValue passages = Document(&TGxModelBase::GetPassageContent)["CompletenessInfo"];
    for (const char* function : {"PassageExplore", "SentenceFollowRead", "PassageRead", "PassageRecite"})
        EXPECT_GT(passages.value(function, 0), 0) << function;

    EXPECT_GT(model_.Count(Slot("LogError")), 0);
    EXPECT_TRUE(LogHas("the sound file cannot be played: " + cheer.string()));

    // Back at the course list the learner looks at another grade's book, where the rank shows
    // that book's points, then returns to the last unit and its book's points.
    const int points = LearnersPoints();
    ASSERT_GT(points, 0);
    EXPECT_TRUE(RankCounts(points)) << RankShown();
    Click("#change");
    ASSERT_TRUE(Showing("CourseSelect"));
    ASSERT_TRUE(DriveUntil("SelectGrade", "var g = document.querySelector('#grades .chip:nth-child(1):not(.selected)'); if (g) g.click();"));
    EXPECT_TRUE(RankCounts(LearnersPoints())) << RankShown();
    ASSERT_TRUE(DriveUntil("LoadStudyProgress", "var r = document.querySelector('#resume:not(.hidden)'); if (r) r.click();"));
    ASSERT_TRUE(PageShows("document.querySelector('#units .unit:nth-child(1)').classList.contains('selected')"));
    Click("#start");
    ASSERT_TRUE(Showing("CoursePreview"));
    EXPECT_TRUE(PageShows("document.getElementById('unitTitle').textContent == 'Unit 1 · Hobbies'"));
    EXPECT_EQ(LearnersPoints(), points);
    EXPECT_TRUE(RankCounts(points)) << "the rank shows the points of the book left: " << RankShown();

    // The new-words drill of the words the learner missed in the exercises, and its exercise
    // report of the book's units; the toolbar's modules open from the course selection.
    {
        SCOPED_TRACE("lexdrill");
        Click("#change");
        ASSERT_TRUE(Showing("CourseSelect"));
        ASSERT_TRUE(Toolbar(window_->btnLexdrill, "lexdrill"));
        ASSERT_TRUE(PageShows("units.length > 0")) << "the plug-in never gave the word records";
        EXPECT_GT(model_.Count(Slot("GetWordStudyRecords")), 0);
        ASSERT_TRUE(PageShows("drill.length > 0 && document.querySelector('.flash-card') != null"));
        Picture("lexdrill");
        ASSERT_TRUE(Click("#view-report"));
        ASSERT_TRUE(PageShows("document.querySelectorAll('tr[id^=unit-]').length == units.length"));
        Picture("lexdrillReport");
        Click("#back");
        ASSERT_TRUE(Showing("CourseSelect"));
    }
}

TEST_F(DemoWalkTest, ALearnerPlaysTheDrillsAndTheGameAndSeesTheReport) {
    ASSERT_TRUE(Showing("CourseSelect", 90000));
    Click("#grades .chip:nth-child(2)");
    ASSERT_TRUE(PageShows("document.querySelector('.book.selected') != null"));
    Click("#start");
    ASSERT_TRUE(Showing("CoursePreview"));
    ASSERT_TRUE(WaitUntil([&] { return formsDone_ == 1; }, 60000)) << "the first preview runs the device test";

    const fs::path recordsFile = root_ / "studyrecord" / StudyRecordDBName;
    auto totalScore = [&] {
        TSQLiteDatabase db(recordsFile.string());
        return int(db.GetTable("select coalesce(sum(TotalScore), 0) from virtualcharacters")->FieldAsInteger(0));
    };

    // The quiz, a Flash movie answered with the mouse: the first answer of every question.
    TJsonValue quiz, answers;
    {
        SCOPED_TRACE("quizpad");
        std::string result;
        auto toPlugIn = window_->OnScriptInvoke;
        window_->OnScriptInvoke = [&, toPlugIn](std::u16string_view name, std::span<const TVariantValue> args) {
            if (name == u"ExerciseResult" && !args.empty()) result = args[0].AsString();
            toPlugIn(name, args);
        };
        std::string questions;
        GxModel()->GetQuestions(questions);
        quiz = JsonParse(questions)["Questions"];
        const size_t count = quiz.size();
        ASSERT_GT(count, 0u);
        const int before = totalScore();
        ASSERT_TRUE(RankCounts(before)) << RankShown();

        ASSERT_TRUE(Click("#go-quizpad"));
        auto& player = *qobject_cast<TGxFlashPlayer*>(window_->PlayerWidget());
        auto stagePixel = [&](int x, int y) {
            const QImage stage = player.grab().toImage();
            return stage.valid(x, y) ? stage.pixel(x, y) : QRgb(0);
        };
        auto click = [&](int x, int y) {
            QTest::mouseClick(player.View()->focusProxy(), Qt::LeftButton, {}, QPoint(x, y));
            WaitUntil([] { return false; }, 250);  // the movie lays out its next page
        };
        auto firstQuestion = [&] { return stagePixel(636, 280) == qRgb(0x3A, 0x6E, 0xA5); };
        ASSERT_TRUE(WaitUntil(firstQuestion, 60000)) << "the first question never showed";
        // Esc leaves the quiz before the learner has clicked into it: the movie has the keys
        // from the moment it shows. Then the learner opens it again.
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(WaitUntil([&] { return !Page().isHidden(); })) << "Esc did not leave the quiz";
        ASSERT_TRUE(Showing("CoursePreview"));
        // The player still holds the last picture of the quiz left: the new one has asked for
        // its questions first.
        const int asked = model_.Count(Slot("GetQuestions"));
        ASSERT_TRUE(Click("#go-quizpad"));
        ASSERT_TRUE(WaitUntil([&] { return model_.Count(Slot("GetQuestions")) > asked; }, 60000));
        ASSERT_TRUE(WaitUntil(firstQuestion, 60000)) << "the first question never showed again";
        Picture("quizpad");
        for (size_t i = 0; i < count; ++i) {
            click(340, 278);  // the first answer
            click(890, 588);  // next, or the result after the last
        }
        ASSERT_TRUE(WaitUntil([&] { return !result.empty(); }));
        EXPECT_GT(model_.Count(Slot("SaveQuestionStudyResult")), 0);
        answers = JsonParse(result);
        ASSERT_EQ(answers["ResultDetail"].size(), count);
        const int score = answers["Score"].get<int>();
        EXPECT_EQ(totalScore(), before + score);
        EXPECT_TRUE(RankCounts(before + score)) << RankShown();
        TSQLiteDatabase records(recordsFile.string());
        EXPECT_EQ(records.GetTable("select count(*) from Question")->FieldAsInteger(0), int64_t(count));
        click(650, 478);  // back
        ASSERT_TRUE(WaitUntil([&] { return !Page().isHidden(); }));
        ASSERT_TRUE(Showing("CoursePreview"));
        window_->OnScriptInvoke = toPlugIn;
    }

    // The toolbar's modules open from the course selection.
    ASSERT_TRUE(Click("#change"));
    ASSERT_TRUE(Showing("CourseSelect"));

    // The reading game: the learner reads the passage aloud into the microphone and the words
    // light up as they are judged.
    {
        SCOPED_TRACE("Zureridi");
        ASSERT_TRUE(Toolbar(window_->btnGame, "Zureridi"));
        ASSERT_TRUE(Click("#start"));
        ASSERT_TRUE(PageShows("items.length > 0 && !document.getElementById('read').disabled"));
        const std::string text = PageValue(Page(), "items.join(' ')").toString().toStdString();
        // The walk's own file lies with its pictures: the installation may be read-only.
        const std::string reading = (pictures_ / "reading.wav").string();
        talvic::testing::WriteSpeech(reading, text);
        TSpeechMgr& speech = *window_->SpeechMgr();
        ASSERT_EQ(speech.SetParam("VirtualMic", reading), 0);
        speech.SetParam("Speed", "4");  // slow enough for the engine to follow
        ASSERT_TRUE(Click("#read"));
        EXPECT_TRUE(PageShows("over", 90000)) << "the reading never ended";
        const int good = PageValue(Page(), "Number(document.getElementById('good').textContent)").toInt();
        EXPECT_GE(good, PageValue(Page(), "items.length").toInt() / 3) << "words read well";
        // The progress counts words, not punctuation; marks follow their words without a blank;
        // the short passage's three readings (under 40 words) are shown as such.
        const QString words = "items.filter(function (t) { return /[A-Za-z0-9]/.test(t); }).length";
        EXPECT_TRUE(PageValue(Page(), "document.getElementById('stepText').textContent.endsWith(' / ' + " + words + ")").toBool())
            << PageValue(Page(), "document.getElementById('stepText').textContent").toString().toStdString();
        EXPECT_EQ(BlanksBeforeMarks("#board"), "");
        EXPECT_EQ(PageValue(Page(), "document.querySelectorAll('#board .round').length").toInt(), 3);
        EXPECT_TRUE(PageValue(Page(), "document.querySelector('#board .rounds').textContent.includes('3')").toBool());
        Picture("Zureridi");
        speech.SetParam("Speed", "20");
        speech.SetParam("VirtualMic", (root_ / "modules" / "micprobe" / "sound" / "3.wav").string());
        EXPECT_GT(model_.Count(Slot("GetRecordPath")), 0);
        Click("#back");
        ASSERT_TRUE(Showing("CourseSelect"));
    }

    // The character shop: the buddy's nickname and gender, saved for the book.
    {
        SCOPED_TRACE("OrnShop");
        ASSERT_TRUE(Toolbar(window_->btnConfig, "OrnShop"));
        ASSERT_TRUE(PageShows("document.getElementById('nickname') != null"));
        Run("document.getElementById('nickname').value = 'Xiao Ming'");
        ASSERT_TRUE(Click("#gender-Girl"));
        ASSERT_TRUE(PageShows("document.querySelector('#gender-Girl.selected') != null"));
        ASSERT_TRUE(DriveUntil("SaveCharacterSettings", "document.getElementById('save').click();"));
        Picture("OrnShop");
        TSQLiteDatabase records(recordsFile.string());
        auto saved = records.GetTable("select CustomNickName, Gender from virtualcharacters");
        EXPECT_EQ(saved->FieldAsString(0), "Xiao Ming");
        EXPECT_EQ(saved->FieldAsString(1), "女");
        Click("#back");
        ASSERT_TRUE(Showing("CourseSelect"));
    }

    // The unit report shows the quiz's answers to its choice questions.
    {
        SCOPED_TRACE("UnitReport");
        ASSERT_TRUE(Click("#start"));
        ASSERT_TRUE(Showing("CoursePreview"));
        ASSERT_TRUE(Click("#go-UnitReport"));
        ASSERT_TRUE(Showing("UnitReport"));
        ASSERT_TRUE(PageShows("document.getElementById('Question') != null"));
        int right = 0, wrong = 0;
        for (const TJsonValue& question : quiz) {
            if (question["Types"] != "选择题") continue;
            for (const TJsonValue& answer : answers["ResultDetail"])
                if (answer["Id"] == question["Id"]) ++(answer["Mastered"].get<bool>() ? right : wrong);
        }
        auto shown = [&](const char* what) {
            return PageValue(Page(), QString("document.querySelector('#Question .%1').textContent").arg(what)).toInt();
        };
        EXPECT_EQ(shown("mastered"), right);
        EXPECT_EQ(shown("failed"), wrong);
        EXPECT_GT(right + wrong, 0);
        // The program keeps no read-after score: without a stored one the report says so
        // rather than showing 0 after the learner repeated every sentence.
        const TJsonValue report = JsonParse(model_.lastReport);
        ASSERT_TRUE(report.contains("ReadafterMaxScore")) << model_.lastReport;
        const QString repeat = PageValue(Page(), "document.querySelector('#Readafter').textContent").toString();
        if (report["ReadafterMaxScore"].is_number() && report["ReadafterMaxScore"].get<double>() > 0)
            EXPECT_FALSE(repeat.contains("不计分")) << repeat.toStdString();
        else
            EXPECT_TRUE(repeat.startsWith(QString::fromUtf8("—")) && repeat.contains("不计分")) << repeat.toStdString();
        Picture("UnitReport");
    }
}

// Runs after the walks: every operation of the model but the reserved one was called by a
// module of the demo.
TEST(DemoWalk, EveryModelOperationButTheReservedOneWasReached) {
    for (size_t slot = 0; slot < std::size(kOperationNames); ++slot)
        if (std::string_view(kOperationNames[slot]) != "Reserved35") {
            EXPECT_GT(gReached[slot].load(), 0) << kOperationNames[slot] << " was not reached";
        }
}

}  // namespace
