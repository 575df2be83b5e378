#include "app/shell/uMain.h"

#include <QCloseEvent>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <future>

#include "app/content/uDirectoryStruct.h"
#include "app/shell/core/uAppErrors.h"
#include "app/shell/uControls.h"
#include "app/shell/uFlashHosts.h"
#include "app/shell/uGxWebBrowser.h"
#include "app/shell/uMessageBoxes.h"
#include "app/shell/uScreenSaverInhibitor.h"
#include "platform/appmessage/AppMessage.h"
#include "platform/format/SysFormat.h"
#include "platform/process/Process.h"
#include "platform/text/TextCodec.h"
#include "shared/foundation/uModuleLog.h"
#include "shared/foundation/zuntLogger.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

// Events the window posts to itself.
const QEvent::Type kVolumeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kWindowMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class TVolumeEvent : public QEvent {
public:
    explicit TVolumeEvent(int32_t level) : QEvent(kVolumeEvent), Level(level) {}
    int32_t Level;
};

class TWindowMessageEvent : public QEvent {
public:
    TWindowMessageEvent(uint32_t msg, intptr_t wParam, intptr_t lParam)
        : QEvent(kWindowMessageEvent), Msg(msg), WParam(wParam), LParam(lParam) {}
    uint32_t Msg;
    intptr_t WParam, LParam;
};

// How long the movies' pages wait for a first page that has loaded to make its first call.
constexpr int kFirstPageFillMs = 100;

const QString kBackgroundPicture = QStringLiteral(":/shell/pictures/background.png");

// The background, decoded ahead by DecodePicturesAhead: a full-window picture takes tens of
// milliseconds to decode, which the start-up would otherwise wait for.
std::future<QImage>& BackgroundAhead() {
    static std::future<QImage> picture;
    return picture;
}

QPixmap BackgroundPicture() {
    std::future<QImage>& ahead = BackgroundAhead();
    return ahead.valid() ? QPixmap::fromImage(ahead.get()) : QPixmap(kBackgroundPicture);
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

// Places a control as designed (its object name is its control name).
template <typename W>
W* Placed(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(ToQRect(FindControlPlace(name)->Place));
    return widget;
}

std::u16string WideText(const std::string& text) { return talvic::text::Utf8ToUtf16(text).value_or(std::u16string()); }

TFilterKey FilterKey(int key) {
    switch (key) {
        case Qt::Key_Control: return TFilterKey::Ctrl;
        case Qt::Key_F1: return TFilterKey::F1;
        case Qt::Key_F5: return TFilterKey::F5;
        case Qt::Key_A: return TFilterKey::A;
        case Qt::Key_C: return TFilterKey::C;
        case Qt::Key_V: return TFilterKey::V;
        case Qt::Key_X: return TFilterKey::X;
        case Qt::Key_R: return TFilterKey::R;
        default: return TFilterKey::Other;
    }
}

}  // namespace

// The application-wide filter: it sees every event of every window of the program before it
// is delivered. Keys are judged once, where the window system hands them to a window; the
// shortcut pass that precedes a key is kept from acting on a key that will be dropped.
class TFrmMain::TMessageFilter : public QObject {
public:
    explicit TMessageFilter(TFrmMain* form) : form_(form) {}
    TKeyFilter Keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride: {
                auto* key = static_cast<QKeyEvent*>(event);
                if (!Keys.DropsKeyDown(FilterKey(key->key()))) return false;
                key->accept();  // no shortcut takes it; the key itself is dropped below
                return true;
            }
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                if (!watched->isWindowType()) return false;
                const TFilterKey key = FilterKey(static_cast<QKeyEvent*>(event)->key());
                const TKeyVerdict verdict = event->type() == QEvent::KeyPress ? Keys.KeyDown(key) : Keys.KeyUp(key);
                if (verdict.OpenHelp) GuardAppErrors([&] { form_->lblHelpClick(); });
                return verdict.Drop;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // No context menus in modules and in the rank movie.
                return static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && watched->isWidgetType() &&
                       form_->InModuleArea(static_cast<QWidget*>(watched));
            case QEvent::ContextMenu:
                return watched->isWidgetType() && form_->InModuleArea(static_cast<QWidget*>(watched));
            default: return false;
        }
    }

private:
    TFrmMain* form_;
};

TFrmMain::TFrmMain(const TDirectoryStruct& Directory, TGxLibraryLoader& FormLoader)
    : QWidget(nullptr, Qt::FramelessWindowHint), rootFolder_(Directory.RootPath), programFolder_(Directory.BinPath) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(QStringLiteral("FrmMain"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(FrmMainColor));
    setPalette(palette);
    resize(FrmMainClientWidth, FrmMainClientHeight);
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());

    pnlAll = Placed(new QWidget(this), "pnlAll");
    imgBackground = Placed(new QLabel(pnlAll), "imgBackground");
    imgBackground->setPixmap(BackgroundPicture());

    lblHelp = Placed(new TLinkLabel(QString::fromUtf8("帮助"), pnlAll), "lblHelp");
    QFont helpFont(QString::fromUtf8("文泉驿微米黑"));
    helpFont.setPixelSize(13);
    helpFont.setUnderline(true);
    lblHelp->setFont(helpFont);
    lblHelp->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lblHelp->setCursor(Qt::PointingHandCursor);

    btnClose = Placed(new TBitmapButton(QStringLiteral("close"), pnlAll), "btnClose");
    btnMinimize = Placed(new TBitmapButton(QStringLiteral("minimize"), pnlAll), "btnMinimize");
    // The movies' pages start once the first module's page has loaded: the learner's page
    // comes first. What the window asks of the movies meanwhile waits, in order.
    TFlashPlayerControl::HoldPages();
    moviePagesHeld_ = true;
    flaRank = Placed(new TFlashPlayerControl(pnlAll), "flaRank");
    flaRank->SetBackgroundColor(RankMovieColor);
    btnMicprobe = Placed(new TBitmapButton(QStringLiteral("micprobe"), pnlAll), "btnMicprobe");
    btnLexdrill = Placed(new TBitmapButton(QStringLiteral("lexdrill"), pnlAll), "btnLexdrill");
    btnGame = Placed(new TBitmapButton(QStringLiteral("game"), pnlAll), "btnGame");
    btnConfig = Placed(new TBitmapButton(QStringLiteral("config"), pnlAll), "btnConfig");
    btnUpdate = new TBitmapButton(QStringLiteral("config"), pnlAll);
    btnUpdate->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate->setEnabled(false);
    btnUpdate->hide();
    pnlContainer = Placed(new QWidget(pnlAll), "pnlContainer");
    pnlVolume = Placed(new QWidget(pnlAll), "pnlVolume");
    imgVolume = Placed(new QLabel(pnlVolume), "imgVolume");
    imgVolume->setPixmap(QPixmap(QStringLiteral(":/shell/pictures/microphone.png")));
    prgVolume = Placed(new TVolumeBar(pnlVolume), "prgVolume");

    auto click = [this](QAbstractButton* button, void (TFrmMain::*handler)()) {
        connect(button, &QAbstractButton::clicked, this, [this, handler] { GuardAppErrors([&] { (this->*handler)(); }); });
    };
    click(btnMicprobe, &TFrmMain::btnMicprobeClick);
    click(btnLexdrill, &TFrmMain::btnLexdrillClick);
    click(btnGame, &TFrmMain::btnGameClick);
    click(btnConfig, &TFrmMain::btnConfigClick);
    click(btnClose, &TFrmMain::btnCloseClick);
    click(btnMinimize, &TFrmMain::btnMinimizeClick);
    connect(lblHelp, &TLinkLabel::clicked, this, [this] { GuardAppErrors([&] { lblHelpClick(); }); });

    speechMgr_ = std::make_unique<TSpeechMgr>();
    speechMgr_->Init(this);
    speechMgr_->SetParam("TempPath", Directory.TempPath);
    speechMgr_->OnEnergy.Set<&TFrmMain::VolumeChanged>(this);
    SetRecordVolume = [this](int32_t volume) { speechMgr_->SetRecordVolume(volume); };

    // Module hosts.
    // Pages and movies read the media the model names them and their own files, nothing else.
    const TModuleFolders pageFolders{{Directory.DefaultSoundPath, Directory.DefaultImagePath,
                                    Directory.VirtualCharactersPath, Directory.VirtualTitlePath,
                                    Directory.TextBookPath},
                                   Directory.StudyRecordPath};
    browser_ = new TGxWebBrowser(pnlContainer, pageFolders);
    browser_->setObjectName(QStringLiteral("Browser"));
    browser_->SetOnScriptInvoke([this](std::u16string_view name, std::span<const TVariantValue> args) {
        OnWebScriptInvoke(name, args);
    });
    connect(browser_, &QWebEngineView::loadFinished, this, [this] {
        if (browser_->url() == QUrl(QStringLiteral("about:blank")) || !moviePagesHeld_ || firstPageFilling_) return;
        // A page fills itself from the model once it has loaded: its first call goes ahead of
        // the movies' pages, or a moment's wait when it makes none.
        firstPageFilling_ = true;
        QTimer::singleShot(kFirstPageFillMs, this, [this] { StartMoviePages(); });
    });
    auto* player = new TGxFlashPlayer(pnlContainer, pageFolders);
    player->setObjectName(QStringLiteral("Player"));
    player->Show(false);
    flashPlayer_ = std::make_unique<TFlashMoviePlayer>(*player);
    SetPlayer(flashPlayer_.get(), player);
    rankMovie_ = std::make_unique<TRankMovie>(*flaRank, pageFolders);
    RankMovie = rankMovie_.get();
    // Form plug-ins get the module panel and this window, as QWidget*.
    formDll_ = std::make_unique<TGxFormDllHelper>(static_cast<void*>(pnlContainer),
                                                  static_cast<void*>(static_cast<QWidget*>(this)), FormLoader);
    formDll_->OnRequest = RequestViewMethod();

    OpenHelpFile = [](const std::string& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };

    filter_ = std::make_unique<TMessageFilter>(this);
    qApp->installEventFilter(filter_.get());
    screenSaver_ = new TScreenSaverInhibitor(QDBusConnection::sessionBus(), this);
    ListenForAppMessages();
}

TFrmMain::~TFrmMain() {
    StartMoviePages();  // the hold is the process's; the pages go with the window
    if (speechMgr_) {
        speechMgr_->Stop();
        speechMgr_.reset();
    }
    formDll_.reset();
    qApp->removeEventFilter(filter_.get());
    if (shown_) SetAppErrorHandler(nullptr);
    delete appMessageNotifier_;  // before the socket it watches
}

void TFrmMain::DecodePicturesAhead() {
    BackgroundAhead() = std::async(std::launch::async, [] { return QImage(kBackgroundPicture); });
}

void TFrmMain::ForgetPicturesAhead() {
    // The future of std::async waits for its thread as it goes.
    BackgroundAhead() = std::future<QImage>();
}

void TFrmMain::ListenForAppMessages() {
    std::string error;
    appMessages_ = talvic::appmessage::TAppMessageReceiver::Listen(AppMessageName, &error);
    if (!appMessages_) {
        LogWarning("TFrmMain quit message not available: %s", {error});
        return;
    }
    appMessageNotifier_ = new QSocketNotifier(appMessages_->Descriptor(), QSocketNotifier::Read, this);
    connect(appMessageNotifier_, &QSocketNotifier::activated, this, [this] {
        for (const std::string& text : appMessages_->Take())
            if (auto wParam = AppMessageParam(text)) GuardAppErrors([&] { AppMessage(*wParam); });
    });
}

void TFrmMain::SetPlayer(TMoviePlayerHost* Player, QWidget* Control) {
    player_ = Player;
    playerWidget_ = Control;
    player_->SetOnScriptInvoke([this](std::u16string_view name, std::span<const TVariantValue> args) {
        OnFlaScriptInvoke(name, args);
    });
    player_->SetLoaderMovie(programFolder_ + "/loader.swf");
}

bool TFrmMain::InModuleArea(QWidget* widget) const {
    const QWidget* areas[] = {browser_, playerWidget_, flaRank};
    for (const QWidget* area : areas)
        if (area && (widget == area || area->isAncestorOf(widget))) return true;
    return false;
}

void TFrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    GuardAppErrors([this] { FormShow(); });
}

void TFrmMain::FormShow() {
    QuietClose = false;
    filter_->Keys.CtrlDown = false;
    ShowRankMovie();
    FitScreen();
    SetAppErrorHandler([this](const std::exception& error) { ShowAppException(error); });
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(AppTitle));
    setWindowTitle(QString::fromLatin1(AppTitle));
    // The movie pages start once no module page is on its way, also when the start module
    // fails to load and its failure goes on to the error box.
    const auto startMoviePagesUnlessAPageComes = [this] {
        if (!awaitingFirstPage_) StartMoviePages();
    };
    try {
        if (OnFirstShow) OnFirstShow();
    } catch (...) {
        startMoviePagesUnlessAPageComes();
        throw;
    }
    startMoviePagesUnlessAPageComes();
}

void TFrmMain::StartMoviePages() {
    awaitingFirstPage_ = false;
    firstPageFilling_ = false;
    if (!moviePagesHeld_) return;
    moviePagesHeld_ = false;
    TFlashPlayerControl::ReleasePages();
}

void TFrmMain::ShowRankMovie() {
    flaRank->setGeometry(ToQRect(RankMoviePlace()));
    RankMovie->LoadMovie(RankMoviePath(programFolder_));
    flaRank->setFocus();
    if (!CurrentUnitHasPassages || !CurrentUnitHasPassages()) btnGame->setEnabled(false);
}

void TFrmMain::FitScreen() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    FitScreen(screen ? screen->geometry() : QRect(0, 0, FrmMainClientWidth, FrmMainClientHeight));
}

void TFrmMain::FitScreen(const QRect& screen) {
    const TScreenFit fit = ::FitScreen(screen.width(), screen.height());
    setGeometry(QRect(screen.topLeft(), screen.size()));
    pnlAll->setGeometry(ToQRect(fit.PanelAll));
    imgBackground->move(fit.BackgroundLeft, imgBackground->y());
    pnlContainer->resize(fit.ContainerWidth, pnlContainer->height());
}

void TFrmMain::ShowAppException(const std::exception& Error) {
    ShowMessageBox({this, Error.what(), AppTitle, TBoxIcon::Error, TBoxButtons::Ok, false});
}

void TFrmMain::EnableToolbar(bool On) {
    const TToolbarState state = ToolbarState(On, CurrentUnitHasPassages && CurrentUnitHasPassages());
    btnMicprobe->setEnabled(state.Micprobe);
    btnLexdrill->setEnabled(state.Lexdrill);
    btnGame->setEnabled(state.Game);
    btnConfig->setEnabled(state.Config);
    btnUpdate->setEnabled(state.Update);
}

bool TFrmMain::ShowModule(const TGxViewLoadInfo& Info) {
    // A missing page or movie would leave an empty module area that tells nobody anything.
    std::error_code error;
    if ((Info.Kind == ModuleKindSwf || Info.Kind == ModuleKindHtm) &&
        !std::filesystem::is_regular_file(Info.ModuleFile, error)) {
        LogError("TFrmMain.ShowModule Module file missing [%s]", {Info.ModuleFile});
        return false;
    }
    if (Info.Kind == ModuleKindHtm)
        awaitingFirstPage_ = moviePagesHeld_;
    else
        StartMoviePages();
    ModuleLogNextModule(Info.ModuleFile);
    EnableToolbar(EnablesToolbar(Info.Params));
    speechMgr_->OnEnergy.Set<&TFrmMain::VolumeChanged>(this);  // a plug-in may have taken it
    // A form over the module (the device test) leaves the module shown beneath it.
    if (Info.Kind != ModuleKindOtd) shownKind_ = Info.Kind == ModuleKindSwf || Info.Kind == ModuleKindHtm ? Info.Kind : -1;
    switch (Info.Kind) {
        case ModuleKindSwf:
            formDll_->Unload();
            browser_->Show(false);
            // The movie is handed over before the player shows: a player shown first starts the
            // loader movie it holds hidden, whose file the module movie then reads in its place.
            player_->OpenMovie(Info.ModuleFile);
            player_->Show(true);
            return true;
        case ModuleKindHtm:
            formDll_->Unload();
            player_->Show(false);
            browser_->Show(true);
            browser_->Navigate(WideText(Info.ModuleFile));
            return true;
        case ModuleKindInd:
            formDll_->Unload();
            player_->Show(false);
            browser_->Show(false);
            formDll_->Open(Info.ModuleFile);
            return true;
        case ModuleKindOtd:
            formDll_->Unload();
            formDll_->Open(Info.ModuleFile);
            return true;
        default: return false;
    }
}

void TFrmMain::ShowNoModule() {
    shownKind_ = -1;
    formDll_->Unload();
    player_->Show(false);
    browser_->Show(false);
}

void TFrmMain::OnWebScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args) {
    RouteModuleCall(Name, Args);
    if (firstPageFilling_) StartMoviePages();
}

void TFrmMain::OnFlaScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args) {
    ModuleLogWrite(LogLevelInfo, "TFrmMain.Self_OnFlaScriptInvoke [%s]", {Name});  // the movie's name, bounded
    if (IsRequestName(Name)) player_->StopPlaying();
    RouteModuleCall(Name, Args);
}

void TFrmMain::SetRankInfo(const std::string& Json) { RankMovie->SetFlashVars(RankFlashVars(Json)); }

void TFrmMain::AddRankScore(const std::string& Json) { RankMovie->CallFunction("addscore", Json); }

void TFrmMain::ReceiveRankScore(const std::string& Json) { RankMovie->CallFunction("receivescore", Json); }

void TFrmMain::GrantModuleFolder(const std::string& Folder) {
    // Each host forgets its grants when its next page or movie opens.
    if (shownKind_ == ModuleKindHtm) browser_->Grant(Folder);
    if (shownKind_ == ModuleKindSwf) player_->GrantFolder(Folder);
}

void TFrmMain::btnMicprobeClick() {
    player_->CallScript(u"flashvars", u"flag=pause");
    RequestView(u"goto::", u"micprobe");  // the device test's form runs modally inside
    formDll_->Unload();
    player_->CallScript(u"flashvars", u"flag=resume");
    EnableToolbar(true);
}

void TFrmMain::btnLexdrillClick() { RequestView(u"goto::", u"lexdrill"); }

void TFrmMain::btnGameClick() { RequestView(u"goto::", u"Zureridi"); }

void TFrmMain::btnConfigClick() { RequestView(u"goto::", u"OrnShop"); }

void TFrmMain::btnCloseClick() { close(); }

void TFrmMain::btnMinimizeClick() { showMinimized(); }

void TFrmMain::lblHelpClick() {
    const std::string help = HelpFilePath(rootFolder_);
    std::error_code error;
    if (std::filesystem::is_regular_file(help, error) && OpenHelpFile) OpenHelpFile(help);
}

void TFrmMain::closeEvent(QCloseEvent* event) {
    if (talvic::process::IsDebuggerAttached() || QuietClose) {
        event->accept();
        return;
    }
    closeUnderWay_ = true;
    const bool leave = AskToLeave();
    closeUnderWay_ = false;
    // A quit message that came meanwhile ends the program, whatever the answer.
    if (leave || QuietClose)
        event->accept();
    else
        event->ignore();
}

bool TFrmMain::AskToLeave() {
    const TBoxAnswer answer = ShowMessageBox({this, SysFormat(CloseQuestionFormat, {AppTitle}), AppTitle,
                                              TBoxIcon::Question, TBoxButtons::YesNo, false});
    if (QuietClose) return true;  // the quit message dismissed the question: the module is not told
    if (answer != TBoxAnswer::Yes) return false;
    try {
        if (OnScriptInvoke) OnScriptInvoke(u"#leave", {});
        return true;
    } catch (const std::exception& error) {
        if (!QuietClose) HandleAppError(error);  // the window stays open
        return false;
    }
}

void TFrmMain::AppMessage(int64_t WParam) {
    if (WParam != 1) return;
    const bool quiet = QuietClose;
    QuietClose = true;
    // A close already under way cannot be started again: its question is dismissed instead and
    // the close goes on without asking.
    if (closeUnderWay_) {
        DismissMessageBoxes();
        return;
    }
    if (!close()) QuietClose = quiet;
}

void TFrmMain::VolumeChanged(int32_t Level) { QCoreApplication::postEvent(this, new TVolumeEvent(Level)); }

void TFrmMain::PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) {
    QCoreApplication::postEvent(this, new TWindowMessageEvent(Msg, WParam, LParam));
}

void TFrmMain::WMModulePost(intptr_t WParam) {
    if (WParam != 1) return;
    const int32_t volume = StoredRecordVolume(ReadDictionary ? ReadDictionary("LastRecVolume") : std::string());
    if (volume > 0) {
        if (SetRecordVolume) SetRecordVolume(volume);
        return;
    }
    btnMicprobeClick();
}

bool TFrmMain::event(QEvent* event) {
    if (event->type() == kVolumeEvent) {
        const int32_t level = static_cast<TVolumeEvent*>(event)->Level;
        prgVolume->SetBarColor(VolumeBarColor(level));
        prgVolume->SetPercent(level);
        return true;
    }
    if (event->type() == kWindowMessageEvent) {
        const auto* message = static_cast<TWindowMessageEvent*>(event);
        if (message->Msg == WM_MODULE_POST) GuardAppErrors([&] { WMModulePost(message->WParam); });
        return true;
    }
    return QWidget::event(event);
}

void TFrmMain::changeEvent(QEvent* event) {
    // No screen saver while the program has the focus.
    if (event->type() == QEvent::ActivationChange) screenSaver_->Hold(isActiveWindow());
    QWidget::changeEvent(event);
}
