// The main window on the offscreen window system, with real pages in the web view.
#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusServer>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "app/content/uDirectoryStruct.h"
#include "app/shell/core/uAppErrors.h"
#include "app/shell/uApplication.h"
#include "app/shell/testing/QtPage.h"
#include "app/shell/uControls.h"
#include "app/shell/uGxWebBrowser.h"
#include "app/shell/uMain.h"
#include "app/shell/uMessageBoxes.h"
#include "app/shell/uScreenSaverInhibitor.h"
#include "app/shell/uSplash.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "shared/speech/uSpeechMgr.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/privatebus/PrivateBus.h"

namespace fs = std::filesystem;

namespace {

// The session bus of every window in this program is a private one: the main window holds the
// screen saver off through it, and must never reach the machine's own.
class TPrivateSessionBus : public ::testing::Environment {
public:
    // Runs once before all tests; windows created later read DBUS_SESSION_BUS_ADDRESS and so reach
    // this bus. An empty address fails setup and prints the bus's output to show why.
    void SetUp() override {
        bus = std::make_unique<TPrivateBus>();
        ASSERT_FALSE(bus->Address().empty()) << "no private bus: " << bus->Output();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus->Address().c_str(), 1);
    }
    void TearDown() override { bus.reset(); }
    static inline std::unique_ptr<TPrivateBus> bus;
};
// Registration at namespace scope hands ownership to gtest, which runs SetUp before the first
// test; the pointer is kept only so the registration happens.
[[maybe_unused]] ::testing::Environment* const kSessionBus = ::testing::AddGlobalTestEnvironment(new TPrivateSessionBus);

// Stands in for the Flash player, the rank movie and the system's library loader (form
// libraries load as a token handle without exports); logs what it is asked.
class FakeHosts : public TMoviePlayerHost, public TRankMovieHost, public TGxLibraryLoader {
public:
    // Each call appends one line in call order; tests compare whole sequences, so an extra,
    // missing or reordered call fails them.
    std::vector<std::string> log;
    // The handler the window hands in through SetOnScriptInvoke; tests call it to play calls
    // coming from the movie.
    TScriptInvokeEvent onScriptInvoke;
    void Show(bool visible) override { log.push_back(visible ? "player show" : "player hide"); }
    void OpenMovie(const std::string& file) override { log.push_back("player open " + file); }
    bool CallScript(std::u16string_view name, std::u16string_view value) override {
        // Logged as "player call <name> <value>", converted from UTF-16 through QString.
        log.push_back("player call " + QString::fromStdU16String(std::u16string(name) + u" " + std::u16string(value)).toStdString());
        return true;
    }
    bool InvokeScript(std::string_view, std::span<const TVarRec>) override { return true; }
    void StopPlaying() override { log.push_back("player stop"); }
    void SetLoaderMovie(const std::string& file) override { log.push_back("player loader " + file); }
    void SetOnScriptInvoke(TScriptInvokeEvent handler) override { onScriptInvoke = std::move(handler); }
    void GrantFolder(const std::string& folder) override { log.push_back("player grant " + folder); }
    void LoadMovie(const std::string& file) override { log.push_back("rank load " + file); }
    void SetFlashVars(const std::string& vars) override { log.push_back("rank vars " + vars); }
    void CallFunction(const std::string& name, const std::string& text) override {
        log.push_back("rank call " + name + " " + text);
    }
    // Returns the address of token_, a non-null handle, so every load succeeds.
    void* Load(const std::string& path, std::string&) override {
        log.push_back("form load " + path);
        return &token_;
    }
    bool Free(void*, std::string&) override {
        log.push_back("form free");
        return true;
    }
    // Without FormExports, a loaded form library has none of its exports.
    void* Find(void*, const char* name) override {
        if (!FormExports) return nullptr;
        const std::string export_(name);
        // Unary + turns each capture-less lambda into a plain function pointer that can be cast to
        // void*.
        if (export_ == GxExportName::AttachModel) return reinterpret_cast<void*>(+[](TGxModelBase*) {});
        if (export_ == GxExportName::AttachControl) return reinterpret_cast<void*>(+[](TGxRequestCode, void*) {});
        if (export_ == GxExportName::OpenForm) return reinterpret_cast<void*>(+[](void* container, void* window) {
            OpenedForm = {container, window};
        });
        return nullptr;
    }
    bool FormExports = false;
    // What the last OpenForm was given: the module panel and the owning window.
    static inline std::pair<void*, void*> OpenedForm;

private:
    int token_ = 0;
};

// UTF-16 to UTF-8 through QString, so module names and arguments compare with the narrow log
// lines.
std::string S(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)).toStdString(); }

class MainWindowTest : public ::testing::Test {
protected:
    // Builds a window over a root folder in the scratch folder, with FakeHosts as player, rank
    // movie and library loader. The log is cleared after setup so each test sees only its own
    // calls. Controller callbacks and the message-box handler record into the fixture's vectors,
    // and every box is answered with answer_.
    void SetUp() override {
        root_ = TestFolder() + "/root";
        fs::create_directories(root_ + "/bin");
        directory_ = std::make_unique<TDirectoryStruct>(root_ + "/bin/talvicApp");
        form_ = std::make_unique<TFrmMain>(*directory_, hosts_);
        // Owned by its parent pnlContainer and destroyed with the form.
        playerControl_ = new QWidget(form_->pnlContainer);
        playerControl_->setObjectName("Player");
        playerControl_->hide();
        form_->SetPlayer(&hosts_, playerControl_);
        form_->RankMovie = &hosts_;
        hosts_.log.clear();
        form_->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) {
            requests_.push_back(S(name) + " " + S(args));
            hosts_.log.push_back("request " + S(name) + " " + S(args));
        };
        form_->OnScriptInvoke = [this](std::u16string_view name, std::span<const TVariantValue> args) {
            calls_.push_back(S(name) + "/" + std::to_string(args.size()));
            // With leaveFails_ set, the "#leave" call throws, as a module failing while it is told
            // the window closes.
            if (leaveFails_ && name == u"#leave") throw std::runtime_error("leave failed");
        };
        form_->OpenHelpFile = [this](const std::string& path) { helpOpened_.push_back(path); };
        SetMessageBoxHandler([this](const TBoxRequest& box) {
            boxes_.push_back(box);
            return answer_;
        });
    }
    void TearDown() override {
        // The handlers are process-wide; they are cleared so a later test never calls into this
        // fixture after it is gone.
        SetMessageBoxHandler(nullptr);
        SetAppErrorHandler(nullptr);
        form_.reset();
        fs::remove_all(root_);
    }
    QWidget* Control(const char* name) { return form_->findChild<QWidget*>(QString::fromLatin1(name)); }

    // Shows the window with a page in the web view that reports the keys and clicks it gets.
    void ShowWithPage() {
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // The page records keydown, mousedown and contextmenu events into window.seen, which
        // Seen() reads back; the 600-pixel body gives clicks at (50,50) an element to land on.
        const std::string page = WritePage("input.html", R"(<!DOCTYPE html><html><body style="height:600px">
            <script>
              window.seen = [];
              document.addEventListener("keydown", function (e) { seen.push("key " + e.key); });
              document.addEventListener("mousedown", function (e) { seen.push("mouse " + e.button); });
              document.addEventListener("contextmenu", function (e) { seen.push("menu"); });
            </script></body></html>)");
        TGxViewLoadInfo info;
        info.Kind = ModuleKindHtm;
        info.ModuleFile = page;
        info.Params = "mt=_home";
        // ShowModule runs inside the load callback, so the loadFinished connection already exists
        // when loading starts.
        ASSERT_TRUE(LoadAndWait(form_->Browser(), [&] { EXPECT_TRUE(form_->ShowModule(info)); }));
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        // Focus goes to the browser so key clicks sent to the window reach the page.
        form_->Browser().setFocus();
    }
    QStringList Seen() { return PageValue(form_->Browser(), "seen").toStringList(); }

    std::string root_;
    FakeHosts hosts_;
    // Declared before form_, so the window, which receives *directory_ and hosts_, is destroyed
    // before both.
    std::unique_ptr<TDirectoryStruct> directory_;
    std::unique_ptr<TFrmMain> form_;
    QWidget* playerControl_ = nullptr;
    std::vector<std::string> requests_, calls_, helpOpened_;
    std::vector<TBoxRequest> boxes_;
    TBoxAnswer answer_ = TBoxAnswer::Ok;
    bool leaveFails_ = false;
};

}  // namespace

TEST_F(MainWindowTest, ControlsLieWhereTheFormPlacesThem) {
    EXPECT_EQ(form_->size(), QSize(1023, 768));
    EXPECT_TRUE(form_->windowFlags() & Qt::FramelessWindowHint);
    for (const TControlPlace& control : FrmMainControls) {
        QWidget* widget = Control(control.Name);
        ASSERT_TRUE(widget) << control.Name;
        const TRect& r = control.Place;
        EXPECT_EQ(widget->geometry(), QRect(r.Left, r.Top, r.Width, r.Height)) << control.Name;
    }
    EXPECT_EQ(Control("prgVolume")->parentWidget(), Control("pnlVolume"));
    EXPECT_EQ(form_->Browser().parentWidget(), Control("pnlContainer"));
    EXPECT_TRUE(form_->btnUpdate->isHidden());
    EXPECT_FALSE(form_->btnUpdate->isEnabled());
    EXPECT_EQ(form_->lblHelp->text(), QString::fromUtf8("帮助"));
    EXPECT_TRUE(QFontInfo(form_->lblHelp->font()).family().contains("WenQuanYi"));
    EXPECT_FALSE(form_->imgBackground->pixmap().isNull());
}

TEST_F(MainWindowTest, FitScreenCentresThePanelOnAnyScreen) {
    const struct {
        QRect screen;
        QPoint panel;
    } rows[] = {{{0, 0, 1024, 768}, {0, 0}}, {{0, 0, 800, 600}, {-112, -84}}, {{0, 0, 1920, 1080}, {447, 156}}};
    for (const auto& row : rows) {
        form_->FitScreen(row.screen);
        EXPECT_EQ(form_->geometry(), row.screen);
        EXPECT_EQ(form_->pnlAll->geometry(), QRect(row.panel, QSize(1025, 768)));
        EXPECT_EQ(form_->imgBackground->x(), 1);
        EXPECT_EQ(form_->pnlContainer->width(), 1022);
    }
}

TEST_F(MainWindowTest, FirstShowLaysOutLoadsTheRankMovieAndStartsOnce) {
    int started = 0;
    // Counts starts; hiding and showing again checks that the hook runs only on the first show.
    form_->OnFirstShow = [&] { ++started; };
    form_->EnableToolbar(true);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    form_->hide();
    form_->show();
    EXPECT_EQ(started, 1);
    EXPECT_EQ(form_->flaRank->geometry(), QRect(572, 48, 402, 42));
    // The rank movie path is derived from the directory root, as bin/../modules/Rank/Rank.swf, and
    // is the first thing logged after setup.
    EXPECT_EQ(hosts_.log.front(), "rank load " + root_ + "/bin/../modules/Rank/Rank.swf");
    EXPECT_FALSE(form_->btnGame->isEnabled());  // the unit has no passages
    EXPECT_TRUE(form_->btnLexdrill->isEnabled());
    EXPECT_EQ(form_->geometry(), form_->screen()->geometry());
    EXPECT_EQ(form_->windowTitle(), "Pelorin");

    // From now on errors that reach the loop are shown in the window's box.
    HandleAppError(std::runtime_error("broken"));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, "broken");
    EXPECT_EQ(boxes_[0].Caption, "Pelorin");
    EXPECT_EQ(boxes_[0].Icon, TBoxIcon::Error);
    EXPECT_EQ(boxes_[0].Owner, form_.get());

    form_->SetRankInfo("{\"a\":1}");
    form_->AddRankScore("5");
    form_->ReceiveRankScore("{}");
    // The last three log lines: rank info becomes the flash variable "rankinfo=...", and each
    // score call becomes a rank function call taking its text unchanged.
    const std::vector<std::string> rank(hosts_.log.end() - 3, hosts_.log.end());
    EXPECT_EQ(rank, (std::vector<std::string>{"rank vars rankinfo={\"a\":1}", "rank call addscore 5",
                                              "rank call receivescore {}"}));
}

// The movies' pages wait while the first module's page loads; a first module without a page,
// or none, lets them start at once.
TEST_F(MainWindowTest, TheMoviesPagesStartOnceTheFirstModulePageHasLoaded) {
    const std::string page = WritePage("first.html", "<p>first</p>");
    const struct {
        const char* name;
        std::optional<uint8_t> kind;  // of the first module; none: no module shows
        bool startedAtShow;
    } rows[] = {{"page", ModuleKindHtm, false}, {"movie", ModuleKindSwf, true}, {"no module", std::nullopt, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh window per row, so each show really is a first show; it shares the fixture's
        // hosts and player control.
        TFrmMain window(*directory_, hosts_);
        window.SetPlayer(&hosts_, playerControl_);
        // The rank view counts as started once its page has a requested URL.
        auto rankStarted = [&] { return !window.flaRank->View()->page()->requestedUrl().isEmpty(); };
        if (row.kind) {
            window.OnFirstShow = [&] {
                TGxViewLoadInfo info;
                info.Kind = *row.kind;
                info.ModuleFile = page;
                window.ShowModule(info);
            };
        }
        EXPECT_FALSE(rankStarted());
        window.show();
        EXPECT_EQ(rankStarted(), row.startedAtShow);
        if (row.kind == ModuleKindHtm) {
            // For a page, the rank start is checked only after the browser holds that page.
            EXPECT_TRUE(WaitUntil([&] { return TGxWebBrowser::FileOf(window.Browser().url()).toStdString() == page; })) << window.Browser().url().toString().toStdString();
            EXPECT_TRUE(WaitUntil(rankStarted));
        }
    }
}

TEST_F(MainWindowTest, ShowModuleDrivesTheHostsByKindAndTheToolbarByMode) {
    const std::string page = WritePage("module.html", "<p>module</p>");
    const std::string movie = WritePage("m.swf", "FWS");
    const struct {
        const char* name;
        uint8_t kind;
        std::string file;
        const char* params;
        bool result;
        std::vector<std::string> log;
        bool browserShown;
        bool toolbar;
    } rows[] = {
        // the movie before the showing, which would start the hidden player's loader movie
        {"movie", 0, movie, "mt=_home", true, {"player open " + movie, "player show"}, false, true},
        {"form alone", 2, "f.so", "mt=_init0", true, {"player hide", "form load f.so"}, false, false},
        {"page", 1, page, "mt=_usual", true, {"form free", "player hide"}, true, false},
        // the page stays where it is
        {"form over the module", 3, "f.so", "", true, {"form load f.so"}, true, false},
        {"unknown kind", 7, "x", "a=1,mt=_home", false, {}, true, true},
        // nothing on screen changes
        {"missing page", 1, TestFolder() + "/none.html", "mt=_usual", false, {}, true, true},
        {"missing movie", 0, TestFolder() + "/none.swf", "mt=_usual", false, {}, true, true},
    };
    // OnEnergy is cleared before each row; binds counts the rows after which ShowModule has bound
    // it back to the window, expected in 5 of the 7 rows.
    int binds = 0;
    form_->CurrentUnitHasPassages = [] { return true; };
    // The rows run in order on one window, so each expects what the row before left behind: "page"
    // frees the form loaded by "form alone", and the failing rows expect the page still showing.
    for (const auto& row : rows) {
        hosts_.log.clear();
        form_->SpeechMgr()->OnEnergy.Set({});  // as a plug-in that took it and let go
        TGxViewLoadInfo info;
        info.Kind = row.kind;
        info.ModuleFile = row.file;
        info.Params = row.params;
        EXPECT_EQ(form_->ShowModule(info), row.result) << row.name;
        binds += form_->SpeechMgr()->OnEnergy.IsBoundTo(form_.get());
        EXPECT_EQ(hosts_.log, row.log) << row.name;
        EXPECT_EQ(!form_->Browser().isHidden(), row.browserShown) << row.name;
        for (QWidget* button : {form_->btnMicprobe, form_->btnLexdrill, form_->btnGame, form_->btnConfig})
            EXPECT_EQ(button->isEnabled(), row.toolbar) << row.name << " " << button->objectName().toStdString();
        if (row.kind == 1) {
            EXPECT_TRUE(WaitUntil([&] { return TGxWebBrowser::FileOf(form_->Browser().url()).toStdString() == page; }));
        }
    }
    EXPECT_EQ(binds, 5);
    form_->CurrentUnitHasPassages = [] { return false; };
    form_->EnableToolbar(true);
    EXPECT_FALSE(form_->btnGame->isEnabled());
    EXPECT_TRUE(form_->btnConfig->isEnabled());
}

TEST_F(MainWindowTest, ModuleCallsGoToTheControllerOrThePlugIn) {
    ShowWithPage();
    // Names containing "::" go to OnViewRequest with their arguments joined into text ("post::"
    // with none gives an empty argument); other names go to OnScriptInvoke with their arguments,
    // so EnterQuizpad arrives with 2. Delivery is asynchronous, hence the wait.
    ASSERT_TRUE(form_->Browser().CallScript(u"eval", u"ex.call('goto::', 'CoursePreview'); ex.call('EnterQuizpad', 1, 'x');"
                                                    "ex.call('post::'); ex.call('a::b', 7)"));
    ASSERT_TRUE(WaitUntil([&] { return requests_.size() == 3 && calls_.size() == 1; }));
    EXPECT_EQ(requests_, (std::vector<std::string>{"goto:: CoursePreview", "post:: ", "a::b 7"}));
    EXPECT_EQ(calls_, std::vector<std::string>{"EnterQuizpad/2"});

    // The movie's calls: a request stops the movie first.
    hosts_.log.clear();
    const std::vector<TVariantValue> lexdrill{TVariantValue(std::string("lexdrill"))};
    ASSERT_TRUE(hosts_.onScriptInvoke);
    // A request from the movie logs "player stop" before the request is handled; a plain call is
    // not logged by the player.
    hosts_.onScriptInvoke(u"goto::", lexdrill);
    hosts_.onScriptInvoke(u"Next", {});
    EXPECT_EQ(hosts_.log, (std::vector<std::string>{"player stop", "request goto:: lexdrill"}));
    EXPECT_EQ(calls_.back(), "Next/0");
}

// A folder handed to the module reaches the movie it shows, also while a form is over it;
// a form alone shows no module to hand it to.
TEST_F(MainWindowTest, AGrantedFolderReachesTheShownMovieAlsoUnderAForm) {
    const std::string movie = WritePage("granted.swf", "FWS");
    const struct {
        const char* name;
        uint8_t kind;
        std::string file;
        std::vector<std::string> grants;
    } rows[] = {
        {"movie", ModuleKindSwf, movie, {"player grant /m"}},
        {"form over the movie", ModuleKindOtd, "f.so", {"player grant /m"}},
        {"form alone", ModuleKindInd, "f.so", {}},
        {"form over no module", ModuleKindOtd, "f.so", {}},
    };
    // The rows share one window in order: "form over no module" follows "form alone", so no movie
    // lies under it.
    for (const auto& row : rows) {
        TGxViewLoadInfo info;
        info.Kind = row.kind;
        info.ModuleFile = row.file;
        ASSERT_TRUE(form_->ShowModule(info)) << row.name;
        hosts_.log.clear();
        form_->GrantModuleFolder("/m");
        EXPECT_EQ(hosts_.log, row.grants) << row.name;
    }
}

TEST_F(MainWindowTest, CreationBindsTheSpeechManagerTheLoaderMovieAndTheFormLoader) {
    EXPECT_TRUE(form_->SpeechMgr()->OnEnergy.IsBoundTo(form_.get()));
    form_->SetPlayer(&hosts_, playerControl_);
    // Setting the player again hands it the loader movie under the root's bin folder.
    EXPECT_EQ(hosts_.log, std::vector<std::string>{"player loader " + root_ + "/bin/loader.swf"});

    // Form plug-ins get the module panel and the window itself, as QWidget*.
    hosts_.FormExports = true;
    TGxViewLoadInfo info;
    info.Kind = ModuleKindOtd;
    info.ModuleFile = info.LibraryFile = "micprobe.so";
    EXPECT_TRUE(form_->ShowModule(info));
    EXPECT_EQ(FakeHosts::OpenedForm.first, static_cast<void*>(form_->pnlContainer));
    // Cast through QWidget*, since the plug-in gets the address of the window's QWidget base.
    EXPECT_EQ(FakeHosts::OpenedForm.second, static_cast<void*>(static_cast<QWidget*>(form_.get())));
}

TEST_F(MainWindowTest, ToolbarButtonsRequestTheirModules) {
    form_->CurrentUnitHasPassages = [] { return true; };
    form_->EnableToolbar(true);
    const struct {
        TBitmapButton* button;
        const char* request;
    } rows[] = {{form_->btnLexdrill, "goto:: lexdrill"}, {form_->btnGame, "goto:: Zureridi"}, {form_->btnConfig, "goto:: OrnShop"}};
    for (const auto& row : rows) {
        requests_.clear();
        QTest::mouseClick(row.button, Qt::LeftButton);
        EXPECT_EQ(requests_, std::vector<std::string>{row.request});
    }

    // The device test pauses the movie around its modal form, unloads the form's library and
    // enables the toolbar after it.
    form_->EnableToolbar(false);
    // The request handler now also opens the form library, as navigating to the form module would,
    // so the log shows the whole order: pause, request, load, free, resume.
    form_->OnViewRequest = [this](std::u16string_view name, std::u16string_view args) {
        hosts_.log.push_back("request " + S(name) + " " + S(args));
        form_->FormDll()->Open("micprobe.so");  // as the navigation to the form module does
    };
    hosts_.log.clear();
    // Called directly, since the toolbar is disabled at this point.
    form_->btnMicprobeClick();
    EXPECT_EQ(hosts_.log, (std::vector<std::string>{"player call flashvars flag=pause", "request goto:: micprobe",
                                                    "form load micprobe.so", "form free",
                                                    "player call flashvars flag=resume"}));
    EXPECT_TRUE(form_->btnMicprobe->isEnabled());

    requests_.clear();
    form_->EnableToolbar(false);
    // With the toolbar disabled, a click produces no request.
    QTest::mouseClick(form_->btnLexdrill, Qt::LeftButton);
    EXPECT_TRUE(requests_.empty());
}

TEST_F(MainWindowTest, ClosingAsksAndTellsTheModule) {
    form_->show();
    // Answering No refuses the close after one question box, and the module is not told.
    answer_ = TBoxAnswer::No;
    EXPECT_FALSE(form_->close());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, "你确定要退出QuilloPelorin吗？");
    EXPECT_EQ(boxes_[0].Caption, "Pelorin");
    EXPECT_EQ(boxes_[0].Icon, TBoxIcon::Question);
    EXPECT_EQ(boxes_[0].Buttons, TBoxButtons::YesNo);
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(form_->isVisible());

    // A failure while the module is told leaves the window open and shows the error.
    answer_ = TBoxAnswer::Yes;
    leaveFails_ = true;
    // Box 1 is the second question and box 2 the error thrown while telling the module; the window
    // stays open.
    EXPECT_FALSE(form_->close());
    EXPECT_TRUE(form_->isVisible());
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[2].Text, "leave failed");

    leaveFails_ = false;
    // Answered Yes with no failure, the close button closes the window, and the module gets a
    // second "#leave" with no arguments.
    QTest::mouseClick(form_->btnClose, Qt::LeftButton);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(calls_, (std::vector<std::string>{"#leave/0", "#leave/0"}));
}

TEST_F(MainWindowTest, QuitMessageClosesWithoutAsking) {
    form_->show();
    // "0" and unknown texts are ignored; only "1" closes the window, with no box and no call to
    // the module.
    ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "0"));
    ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "hello"));
    QTest::qWait(50);
    EXPECT_TRUE(form_->isVisible());
    ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "1"));
    EXPECT_TRUE(WaitUntil([&] { return !form_->isVisible(); }));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(calls_.empty());
}

// The quit message that comes while the learner is asked whether to quit dismisses the
// question and ends the program without telling the module; the real box is shown.
TEST_F(MainWindowTest, QuitMessageDuringTheQuestionDismissesItAndCloses) {
    // The real box is used here: close() runs the modal question's own loop, so timers drive the
    // test from inside it.
    SetMessageBoxHandler(nullptr);
    form_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    bool asked = false, leftOpen = false;
    // Shortly after the question appears, records that a box exists and sends the quit message.
    QTimer::singleShot(100, form_.get(), [&] {
        asked = !form_->findChildren<QMessageBox*>().isEmpty();
        ASSERT_TRUE(talvic::appmessage::SendAppMessage("talvic_app_msg", "1"));
    });
    // Whatever happens, no box stays open for good.
    QTimer::singleShot(5000, form_.get(), [&] {
        for (QMessageBox* box : form_->findChildren<QMessageBox*>()) {
            if (!box->isVisible()) continue;
            leftOpen = true;
            box->done(QMessageBox::No);
        }
    });
    EXPECT_TRUE(form_->close());
    EXPECT_TRUE(asked);
    EXPECT_FALSE(leftOpen);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_TRUE(calls_.empty());
}

TEST_F(MainWindowTest, ModulePostSetsTheStoredVolumeOrOpensTheDeviceTest) {
    const struct {
        const char* name;
        // wParam 1 reads "LastRecVolume": a positive number sets the record volume, while 0,
        // nothing stored or a non-number opens the device test; wParam 0 does nothing.
        intptr_t wParam;
        std::optional<std::string> stored;
        std::vector<std::string> expected;
    } rows[] = {
        {"stored volume", 1, "35", {"volume 35"}},
        {"stored zero", 1, "0", {"request goto:: micprobe"}},
        {"nothing stored", 1, std::nullopt, {"request goto:: micprobe"}},
        {"not a number", 1, "loud", {"request goto:: micprobe"}},
        {"other parameter", 0, "35", {}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> seen;
        form_->ReadDictionary = [&](const std::string& key) {
            EXPECT_EQ(key, "LastRecVolume");
            return row.stored.value_or("");
        };
        form_->SetRecordVolume = [&](int32_t volume) { seen.push_back("volume " + std::to_string(volume)); };
        form_->OnViewRequest = [&](std::u16string_view name, std::u16string_view args) {
            seen.push_back("request " + S(name) + " " + S(args));
        };
        // Posting from another thread and joining queues the message; only processEvents delivers
        // it.
        std::thread poster([&] { form_->PostMessage(WM_MODULE_POST, row.wParam, 0); });
        poster.join();
        EXPECT_TRUE(seen.empty()) << row.name;  // posted: nothing happens before the loop runs
        QCoreApplication::processEvents();
        EXPECT_EQ(seen, row.expected) << row.name;
    }
}

TEST_F(MainWindowTest, VolumeFromAWorkerThreadChangesTheBarOnTheLoop) {
    // 70 still counts as quiet and 71 as loud; going back to 5 returns to the quiet colour. Only
    // the low 24 colour bits are compared.
    for (const auto& [level, color] : {std::pair{70, VolumeQuietColor}, std::pair{71, VolumeLoudColor}, std::pair{5, VolumeQuietColor}}) {
        const int before = form_->prgVolume->Percent();
        std::thread worker([&, level = level] { form_->VolumeChanged(level); });
        worker.join();
        // The change from the worker is queued, so the bar keeps its value until the loop runs.
        EXPECT_EQ(form_->prgVolume->Percent(), before);
        QCoreApplication::processEvents();
        EXPECT_EQ(form_->prgVolume->Percent(), level);
        EXPECT_EQ(form_->prgVolume->BarColor() & 0xFFFFFFu, color) << level;
    }
}

TEST_F(MainWindowTest, CopyKeysAndReloadNeverReachTheModule) {
    ShowWithPage();
    QWindow* window = form_->windowHandle();
    // Ctrl+C, Ctrl+V, Ctrl+A and F5 are kept from the page, which sees only the Control presses;
    // plain Q passes through.
    QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_F5);
    QTest::keyClick(window, Qt::Key_Q);
    QTest::keyClick(window, Qt::Key_F1);
    // F1 is sent last, so once it is seen every earlier key has been handled.
    ASSERT_TRUE(WaitUntil([&] { return Seen().contains("key F1"); }));
    const QStringList seen = Seen();
    EXPECT_EQ(seen.count("key Control"), 3);
    EXPECT_FALSE(seen.contains("key c") || seen.contains("key v") || seen.contains("key a")) << seen.join(",").toStdString();
    EXPECT_FALSE(seen.contains("key F5"));
    EXPECT_TRUE(seen.contains("key q"));
    // F1 reached the page, yet no help opened, because no help file exists yet.
    EXPECT_TRUE(helpOpened_.empty());  // no help file installed

    fs::create_directories(root_ + "/help");
    // With help/Talvic.chm under the root, both F1 and a click on lblHelp open it.
    std::ofstream(root_ + "/help/Talvic.chm") << "help";
    QTest::keyClick(window, Qt::Key_F1);
    EXPECT_EQ(helpOpened_, std::vector<std::string>{root_ + "/help/Talvic.chm"});
    QTest::mouseClick(form_->lblHelp, Qt::LeftButton);
    EXPECT_EQ(helpOpened_.size(), 2u);
}

TEST_F(MainWindowTest, RightClicksInModulesAreDropped) {
    ShowWithPage();
    // Mouse events go to the browser's focus proxy when it has one, the widget that actually
    // receives input.
    QWidget* view = form_->Browser().focusProxy() ? form_->Browser().focusProxy() : &form_->Browser();
    QTest::mouseClick(view, Qt::RightButton, {}, QPoint(50, 50));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(50, 50));
    // The left click follows the right one, so once it is seen the right one would have been seen
    // too.
    ASSERT_TRUE(WaitUntil([&] { return Seen().contains("mouse 0"); }));
    EXPECT_FALSE(Seen().contains("mouse 2"));
    EXPECT_FALSE(Seen().contains("menu"));

    // Areas of the player and the rank movie; elsewhere right clicks pass.
    struct Counter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonPress) ++presses;
            return false;
        }
    };
    playerControl_->setGeometry(0, 0, 100, 100);
    playerControl_->show();
    for (QWidget* area : {playerControl_, static_cast<QWidget*>(form_->flaRank)}) {
        Counter counter;
        area->installEventFilter(&counter);
        QTest::mouseClick(area, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(5, 5));
        // Only the left press arrives: right presses are dropped over the player and rank areas.
        EXPECT_EQ(counter.presses, 1) << area->objectName().toStdString();
        area->removeEventFilter(&counter);
    }
    Counter counter;
    form_->imgBackground->installEventFilter(&counter);
    // Over the background a right press still arrives.
    QTest::mouseClick(form_->imgBackground, Qt::RightButton, {}, QPoint(300, 20));
    EXPECT_EQ(counter.presses, 1);
}

namespace {

// A screen-saver service for the inhibitor to talk to.
class FakeScreenSaver : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // The adaptor's public slots are exported on its parent object under the interface named in
    // Q_CLASSINFO.
    explicit FakeScreenSaver(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    QStringList calls;
public slots:
    uint Inhibit(const QString& app, const QString&) {
        calls << "Inhibit " + app;
        // A fixed cookie, so the matching UnInhibit can be checked.
        return 42;
    }
    void UnInhibit(uint cookie) { calls << "UnInhibit " + QString::number(cookie); }
};

}  // namespace

TEST(ScreenSaver, HeldOffWhileAskedAndLetGoAfter) {
    // A peer-to-peer server in the scratch folder with no bus daemon; each new connection gets the
    // service object registered at the screen saver's path.
    QDBusServer server(QStringLiteral("unix:tmpdir=") + QString::fromStdString(TestFolder()));
    QObject service;
    auto* saver = new FakeScreenSaver(&service);
    QObject::connect(&server, &QDBusServer::newConnection, [&](const QDBusConnection& connection) {
        QDBusConnection(connection).registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service);
    });
    QDBusConnection client = QDBusConnection::connectToPeer(server.address(), QStringLiteral("inhibitor-test"));
    ASSERT_TRUE(client.isConnected());
    {
        TScreenSaverInhibitor inhibitor(client);
        inhibitor.Hold(true);
        // A second hold while already held sends no second Inhibit.
        inhibitor.Hold(true);
        ASSERT_TRUE(WaitUntil([&] { return saver->calls.size() == 1; }, 5000));
        // Lets the Inhibit answer (cookie 42) arrive before the release.
        QTest::qWait(20);
        inhibitor.Hold(false);
        ASSERT_TRUE(WaitUntil([&] { return saver->calls.size() == 2; }, 5000));
        EXPECT_EQ(saver->calls, QStringList({"Inhibit Pelorin", "UnInhibit 42"}));

        // Focus lost while the answer is on its way: released as soon as it comes.
        inhibitor.Hold(true);
        inhibitor.Hold(false);
        ASSERT_TRUE(WaitUntil([&] { return saver->calls.size() == 4; }, 5000));
        EXPECT_EQ(saver->calls.last(), "UnInhibit 42");
    }
    QDBusConnection::disconnectFromPeer(QStringLiteral("inhibitor-test"));

    // Without a bus nothing happens.
    TScreenSaverInhibitor nowhere{QDBusConnection(QStringLiteral("none"))};
    nowhere.Hold(true);
    nowhere.Hold(false);
}

// The main window against a stand-in of the freedesktop screen-saver service on its session bus.
TEST_F(MainWindowTest, TheScreenSaverIsHeldOffWhileTheWindowHasTheFocus) {
    TPrivateBus& bus = *TPrivateSessionBus::bus;
    ASSERT_TRUE(bus.StartStandIn(TALVIC_SOURCE_DIR "/app/shell/tests/screensaver_standin.py",
                                 "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"))
        << bus.Output();
    auto calls = [&] {
        QStringList seen;
        for (const std::string& call : bus.Calls())
            if (call.starts_with("Inhibit ") || call.starts_with("UnInhibit ")) seen << QString::fromStdString(call);
        return seen;
    };
    const QString inhibit = QString::fromUtf8("Inhibit \"Pelorin\" \"正在学习\"");

    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    ASSERT_TRUE(WaitUntil([&] { return calls().size() == 1; }, 10000)) << bus.Output();
    EXPECT_EQ(calls(), QStringList{inhibit});

    // Another window takes the focus, and gives it back.
    QWidget other;
    // Activates a window and waits until the call count reaches callsAfter.
    auto focus = [&](QWidget* window, int callsAfter) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(WaitUntil([&] { return calls().size() == callsAfter; }, 10000));
    };
    other.show();
    focus(&other, 2);
    EXPECT_EQ(calls().last(), "UnInhibit 1");
    focus(form_.get(), 3);
    EXPECT_EQ(calls().last(), inhibit);
    // Lets the cookie arrive, so the next focus loss releases it at once.
    QTest::qWait(200);  // the answer has come
    focus(&other, 4);
    EXPECT_EQ(calls().last(), "UnInhibit 2");

    // The window closes while the service still answers: the answer is let go as it comes.
    ASSERT_TRUE(bus.CallMock("AnswerAfter", {"500"}));
    focus(form_.get(), 5);
    form_->QuietClose = true;
    EXPECT_TRUE(form_->close());
    form_.reset();
    ASSERT_TRUE(WaitUntil([&] { return calls().size() >= 6; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(calls(), (QStringList{inhibit, "UnInhibit 1", inhibit, "UnInhibit 2", inhibit, "UnInhibit 3"}));
}

TEST(Application, ErrorsOfEventHandlersGoToTheHandlerAndTheLoopGoesOn) {
    std::vector<std::string> errors;
    SetAppErrorHandler([&](const std::exception& e) { errors.push_back(e.what()); });
    // Thrown from a timer slot; the second timer proves the loop keeps running after the handler
    // takes the error.
    QTimer::singleShot(0, [] { throw std::runtime_error("late"); });
    bool after = false;
    QTimer::singleShot(1, [&] { after = true; });
    EXPECT_TRUE(WaitUntil([&] { return after; }, 5000));
    EXPECT_EQ(errors, std::vector<std::string>{"late"});
    SetAppErrorHandler(nullptr);
}

TEST(Application, MessageBoxesShowTheirButtonsInChineseOnAnySystem) {
    // The program's texts are Chinese: a system of another language gets simplified Chinese
    // buttons, a Chinese one its own variant.
    struct TRow {
        const char* system;
        const char* yes;
        const char* no;
        const char* save;
    };
    // Yes and No read the same for every system; only Save differs between the simplified and
    // traditional variants.
    const TRow rows[] = {
        {"en_US", "是(&Y)", "否(&N)", "保存"},
        {"de_DE", "是(&Y)", "否(&N)", "保存"},
        {"zh_CN", "是(&Y)", "否(&N)", "保存"},
        {"zh_TW", "是(&Y)", "否(&N)", "儲存"},
        {"zh_HK", "是(&Y)", "否(&N)", "儲存"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.system);
        ASSERT_TRUE(InstallQtTranslations(QLocale(row.system)));
        QMessageBox box(QMessageBox::Question, "标题", "要退出吗？", QMessageBox::Yes | QMessageBox::No | QMessageBox::Save);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text().toStdString(), row.yes);
        EXPECT_EQ(box.button(QMessageBox::No)->text().toStdString(), row.no);
        EXPECT_EQ(box.button(QMessageBox::Save)->text().toStdString(), row.save);
    }
    // Restores the translations of the system's own locale for later tests.
    InstallQtTranslations(QLocale::system());
}

TEST(Splash, OnePictureCentredWithoutBorder) {
    TFrmSpalsh splash;
    EXPECT_EQ(splash.size(), QSize(510, 284));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.img1->geometry(), splash.rect());
    EXPECT_FALSE(splash.img1->pixmap().isNull());
    // The splash is centred on the primary screen.
    EXPECT_EQ(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
}

#include "MainWindowTests.moc"
