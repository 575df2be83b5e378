/*
 * A frameless modal dialog plays a random sample sound, then records the learner, judges the
 * recording and shows a passed or failed page. Speech manager handlers only post notices to the
 * form. event() unpacks each notice and SpeechNotify moves the test on: Start click, play timer
 * ticks, play end, record and check, checked result. ShowStep applies StepLook's table to the
 * widgets and stores the recording volume in the host model. The speech manager and folders come
 * from the dispatcher's model when the form is shown; closing unbinds the handlers, drops queued
 * notices and sends the host "_kill".
 */
#include "plugins/micprobe/uFrmCheckrec.h"

#include <filesystem>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include "app/content/uDirectoryStruct.h"
#include "app/records/uGlobalResource.h"
#include "platform/format/SysFormat.h"
#include "platform/process/Process.h"
#include "plugins/micprobe/uCheckrecControls.h"
#include "plugins/micprobe/uGxFormDllDispatcher.h"
#include "shared/foundation/uCommonFunction.h"
#include "shared/model/uGxModelBase.h"
#include "shared/speech/uEvaHelper.h"
#include "shared/speech/uSpeechMgr.h"

namespace {

constexpr int kClientWidth = 558;
constexpr int kClientHeight = 377;
constexpr int kTabsHeight = 22;  // the pages begin below the tabs; the round region starts there
constexpr int kRegionCorner = 10;
// The colour of the progress bar's fill.
const QColor kInactiveCaptionGradient(215, 228, 242);

// Returns null when no dispatcher exists, so every caller checks the model before using it.
TGxModelBase* HostModel() { return GxFormDllDispatcher ? GxFormDllDispatcher->Model : nullptr; }

// Takes a 0xRRGGBB value such as kColorPlaying. fromRgb ignores the alpha byte, so the colour is
// opaque.
QColor Rgb(uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb)); }

void SetTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Builds a result-page caption in 32-pixel bold text. adjustSize then sizes the label to fit its
// text.
QLabel* Caption(QWidget* parent, const char* text, QPoint where, const QColor& color, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(32);
    font.setBold(true);
    label->setFont(font);
    SetTextColor(label, color);
    label->move(where);
    label->adjustSize();
    return label;
}

// The error_code overload returns false on an I/O error instead of throwing. A directory also
// counts as missing.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

// Returns this library's path only when its file name equals ModuleName, with a trailing ".dll"
// first changed to ".so". For example, "micprobe.dll" is compared as "micprobe.so"; any other name
// gives an empty string.
std::string GetModulePath(const std::string& ModuleName) {
    const std::string self = talvic::process::ModulePath(talvic::process::CurrentModule());
    std::string wanted = ModuleName;
    if (wanted.ends_with(".dll")) wanted.replace(wanted.size() - 3, 3, "so");
    return talvic::process::FileNameOf(self) == wanted ? self : std::string();
}

// Builds the three pages at fixed pixel positions, each widget owned by its Qt parent. CanClose
// starts false, and btnQuitClick sets it before closing.
TFrmCheckrec::TFrmCheckrec() : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FrmCheckrec"));
    setWindowTitle(QString::fromUtf8("试音"));
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);
    // pictureFolder_ has to be set before the Picture and Button calls below, since both prefix it
    // to their files.
    pictureFolder_ = QString::fromStdString(talvic::process::FolderOf(GetModulePath("micprobe.dll"))) + "/skin/";

    pct1 = new TPageControl(kTabsHeight, this);
    pct1->setObjectName(QStringLiteral("pct1"));
    pct1->setGeometry(0, 0, kClientWidth, kClientHeight);
    // A page is the client height minus the 22-pixel tabs, so wholePage is 558 by 355.
    const QRect wholePage(0, 0, kClientWidth, kClientHeight - kTabsHeight);

    // Page "开始": the test.
    tbsh0 = pct1->AddPage(QString::fromUtf8("开始"), QStringLiteral("tbsh0"));
    imgBg1 = Picture(tbsh0, QStringLiteral("bg_start.png"), wholePage, "imgBg1");
    prgTimeloss = new TPercentBar(tbsh0);
    prgTimeloss->setObjectName(QStringLiteral("prgTimeloss"));
    prgTimeloss->setGeometry(144, 284, 232, 25);
    prgTimeloss->SetBarColor(kInactiveCaptionGradient);
    imgRec = Picture(tbsh0, QStringLiteral("icon_rec.png"), QRect(80, 285, 27, 27), "imgRec");
    // The record and play icons share one spot, and ShowStep shows at most one of them.
    imgPlay = Picture(tbsh0, QStringLiteral("icon_play.png"), QRect(80, 285, 27, 27), "imgPlay");
    lblSpeech = new QLabel(QString::fromUtf8(kCaptionPlaying), tbsh0);
    lblSpeech->setObjectName(QStringLiteral("lblSpeech"));
    lblSpeech->setGeometry(109, 292, 30, 18);
    QFont speechFont(QString::fromUtf8("文泉驿等宽微米黑"));
    speechFont.setPixelSize(15);
    lblSpeech->setFont(speechFont);
    SetTextColor(lblSpeech, Rgb(kColorPlaying));
    imgContent = new QLabel(tbsh0);
    imgContent->setObjectName(QStringLiteral("imgContent"));
    imgContent->setGeometry(27, 139, 355, 121);
    btnQuit = Button(tbsh0, QStringLiteral("close"), QRect(528, 12, 19, 19), "btnQuit");
    btnStart = Button(tbsh0, QStringLiteral("start"), QRect(424, 283, 108, 36), "btnStart");
    pnlVolume = new QWidget(tbsh0);
    pnlVolume->setObjectName(QStringLiteral("pnlVolume"));
    pnlVolume->setGeometry(439, 128, 70, 150);
    imgBack = Picture(pnlVolume, QStringLiteral("meter_back.png"), QRect(0, 0, 70, 150), "imgBack");
    // The cover is created after the back image, so it is drawn on top. snEnergy notices shrink
    // its height, and a louder voice uncovers more of the meter.
    imgFront = Picture(pnlVolume, QStringLiteral("meter_cover.png"), QRect(0, 0, 70, 113), "imgFront");

    // Page "成功".
    tbsh1 = pct1->AddPage(QString::fromUtf8("成功"), QStringLiteral("tbsh1"));
    imgBg2 = Picture(tbsh1, QStringLiteral("bg_passed.png"), wholePage, "imgBg2");
    lbl2 = Caption(tbsh1, "成功", QPoint(192, 176), QColor(0x1E, 0x8C, 0x3A), "lbl2");
    btn2 = Button(tbsh1, QStringLiteral("close"), QRect(528, 12, 19, 19), "btn2");
    btnFinish = Button(tbsh1, QStringLiteral("finish"), QRect(224, 264, 108, 36), "btnFinish");

    // Page "失败".
    tbsh2 = pct1->AddPage(QString::fromUtf8("失败"), QStringLiteral("tbsh2"));
    imgBg3 = Picture(tbsh2, QStringLiteral("bg_failed.png"), wholePage, "imgBg3");
    lbl3 = Caption(tbsh2, "失败", QPoint(144, 136), QColor(0xC8, 0x28, 0x28), "lbl3");
    btn4 = Button(tbsh2, QStringLiteral("close"), QRect(528, 12, 19, 19), "btn4");
    btnExit = Button(tbsh2, QStringLiteral("exit"), QRect(312, 264, 108, 36), "btnExit");
    btnRetry = Button(tbsh2, QStringLiteral("retry"), QRect(133, 264, 108, 36), "btnRetry");

    // Starts on the first page. FormShow sets the Ready step again on every program-requested
    // show.
    pct1->SetActivePage(0);

    tmrPlay = new QTimer(this);
    tmrPlay->setObjectName(QStringLiteral("tmrPlay"));
    connect(tmrPlay, &QTimer::timeout, this, [this] { tmrPlayTimer(); });
    connect(btnStart, &QAbstractButton::clicked, this, [this] { btnStartClick(); });
    connect(btnRetry, &QAbstractButton::clicked, this, [this] { btnRetryClick(); });
    // The close, finish and exit buttons all go through btnQuitClick, which marks the form
    // closable before closing.
    for (TPictureButton* close : {btnQuit, btn2, btnFinish, btn4, btnExit})
        connect(close, &QAbstractButton::clicked, this, [this] { btnQuitClick(); });
    // The three backgrounds send their mouse events to eventFilter, so the frameless window can be
    // dragged by them.
    for (QLabel* background : {imgBg1, imgBg2, imgBg3}) background->installEventFilter(this);

    CanClose = false;
}

TFrmCheckrec::~TFrmCheckrec() {
    // Unloaded without closing (the host went first): the manager must not call in here again.
    DetachSpeechEvents();
}

QLabel* TFrmCheckrec::Picture(QWidget* parent, const QString& file, const QRect& where, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(where);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A missing file gives a null pixmap and an empty label, without any error.
    label->setPixmap(QPixmap(pictureFolder_ + file));
    return label;
}

TPictureButton* TFrmCheckrec::Button(QWidget* parent, const QString& pictures, const QRect& where, const char* name) {
    auto* button = new TPictureButton(pictureFolder_ + pictures, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(where);
    return button;
}

// The volume is stored before the page switches. With no speech manager, the Engine case stores 0.
void TFrmCheckrec::ShowStep(TCheckrecStep Step) {
    const TStepLook look = StepLook(Step);
    if (TGxModelBase* model = HostModel()) {
        if (look.Stores == TStoredVolume::Engine) model->SetLastRecVolume(SpeechMgr ? SpeechMgr->GetRecordVolume() : 0);
        if (look.Stores == TStoredVolume::Zero) model->SetLastRecVolume(0);
    }
    // Result steps skip this block, so the start page keeps what the last running step left,
    // including its disabled close button.
    if (look.ChangesStartPage) {
        if (look.DisablesQuit) btnQuit->setEnabled(false);
        btnStart->setVisible(look.ShowsStart);
        // Text and colour change only while the caption is shown; a hidden caption keeps its last
        // text.
        if (look.ShowsSpeech) {
            lblSpeech->setText(QString::fromUtf8(look.Recording ? kCaptionRecording : kCaptionPlaying));
            SetTextColor(lblSpeech, Rgb(look.Recording ? kColorRecording : kColorPlaying));
        }
        lblSpeech->setVisible(look.ShowsSpeech);
        imgPlay->setVisible(look.ShowsSpeech && !look.Recording);
        imgRec->setVisible(look.ShowsSpeech && look.Recording);
        prgTimeloss->setVisible(look.ShowsSpeech);
        pnlVolume->setVisible(look.ShowsVolume);
    }
    pct1->SetActivePage(static_cast<int>(look.Page));
}

void TFrmCheckrec::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Spontaneous shows come from the window system, for example when the window is restored. Only
    // a show requested by the program restarts the test and picks a new sample.
    if (!e->spontaneous()) FormShow();
}

// Order matters. The region uses the final size, and the sample sets DllDir and RecordDir. The
// handlers, and SpeechMgr with them, are bound last, after the paths they use.
void TFrmCheckrec::FormShow() {
    SetRoundRegion();
    ShowStep(TCheckrecStep::Ready);
    LoadRandomSample();
    AttachSpeechEvents();
}

void TFrmCheckrec::SetRoundRegion() {
    // The page tabs lie above the region, so pages change only by the steps.
    QPainterPath path;
    // For a 558 by 377 form, the region starts at y = 22 and covers 559 by 354 with 5-pixel radii.
    // The tabs are clipped away and cannot be clicked.
    path.addRoundedRect(QRectF(0, kTabsHeight, width() + 1, height() - 1 - kTabsHeight), kRegionCorner / 2.0,
                        kRegionCorner / 2.0);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void TFrmCheckrec::LoadRandomSample() {
    // kSampleCount - 1 is the upper argument, and the +1 makes sample numbers start at 1 to match
    // the pic and sound file names.
    sample_ = RandomRange(0, kSampleCount - 1) + 1;
    const std::string module = GetModulePath("micprobe.dll");
    // Without a library path, DllDir is empty and the sample paths become relative.
    DllDir = module.empty() ? std::string() : talvic::process::FolderOf(module) + "/";
    // The label is moved back to its place each time, and it takes the picture's own size only
    // when the picture loaded.
    imgContent->move(27, 139);
    const QPixmap picture(QString::fromStdString(SamplePictureFile(DllDir, sample_)));
    imgContent->setPixmap(picture);
    if (!picture.isNull()) imgContent->resize(picture.size());
    SampleFile = SampleSoundFile(DllDir, sample_);
    // Runs after DllDir is set, because RecordFolder falls back to DllDir.
    RecordDir = RecordFolder();
}

std::string TFrmCheckrec::RecordFolder() const {
    TGxModelBase* model = HostModel();
    // Shared object 1 is read as the global resource. Its temporary folder is used when it is set;
    // otherwise the library's folder is used.
    const auto* store = model ? static_cast<TGlobalResource*>(model->GetSharedObject(1)) : nullptr;
    if (store && store->Directory && !store->Directory->TempPath.empty()) return store->Directory->TempPath + "/";
    return DllDir;
}

void TFrmCheckrec::AttachSpeechEvents() {
    TGxModelBase* model = HostModel();
    // Shared object 0 is read as the speech manager. Without one, the form still opens, but Start
    // shows the failed page.
    SpeechMgr = model ? static_cast<TSpeechMgr*>(model->GetSharedObject(0)) : nullptr;
    if (!SpeechMgr) return;
    SpeechMgr->OnPlayEnd.Set<&TFrmCheckrec::SpeechPlayEnd>(this);
    SpeechMgr->OnPlayPosition.Set<&TFrmCheckrec::SpeechPlayPosition>(this);
    SpeechMgr->OnRecordChecked.Set<&TFrmCheckrec::SpeechRecordChecked>(this);
    SpeechMgr->OnRecordTime.Set<&TFrmCheckrec::SpeechRecordTime>(this);
    SpeechMgr->OnEnergy.Set<&TFrmCheckrec::SpeechEnergy>(this);
    // OnRecordData is cleared outright, whoever it was bound to.
    SpeechMgr->OnRecordData.Clear();
}

void TFrmCheckrec::DetachSpeechEvents() {
    // Runs both from FormClose and from the destructor. SpeechMgr stays set, so the second call
    // clears again but only touches handlers bound to this form.
    if (!SpeechMgr) return;
    // Each clear waits until a worker inside the handler has left it.
    SpeechMgr->OnPlayEnd.ClearIfBoundTo(this);
    SpeechMgr->OnPlayPosition.ClearIfBoundTo(this);
    SpeechMgr->OnRecordChecked.ClearIfBoundTo(this);
    SpeechMgr->OnRecordTime.ClearIfBoundTo(this);
    SpeechMgr->OnEnergy.ClearIfBoundTo(this);
    SpeechMgr->OnRecordData.Clear();
    // Also releases OnCheckRecord, which AttachSpeechEvents never sets here.
    SpeechMgr->OnCheckRecord.ClearIfBoundTo(this);
}

// Logs the reason with the subject, then switches the page directly instead of through ShowStep,
// so the start page's controls stay as they were.
void TFrmCheckrec::ShowCannotTest(const char* Reason, const std::string& Subject) {
    if (TGxModelBase* model = HostModel()) {
        const TVarRec args[] = {Reason, Subject.c_str()};
        model->LogError("TFrmCheckrec.btnStartClick %s [%s]", args, 1);
    }
    // Nothing was measured, so the stored volume stays as it is.
    pct1->SetActivePage(static_cast<int>(TCheckrecPage::Failed));
}

void TFrmCheckrec::btnStartClick() {
    if (!SpeechMgr) return ShowCannotTest("No Speech Manager", "");
    for (const std::string& file : {SamplePictureFile(DllDir, sample_), SampleFile})
        if (!FileExists(file)) return ShowCannotTest("Sample File No Exists", file);
    ShowStep(TCheckrecStep::Playing);
    int32_t seconds = 0;
    // PlayFile reports the sample's length in seconds through the out parameter. A 5-second sample
    // gives a 50 ms tick, which is 100 ticks over its length, and a 4-second recording.
    SpeechMgr->PlayFile(SampleFile, seconds);
    tmrPlay->setInterval(PlayTimerInterval(seconds));
    tmrPlay->start();
    // The bar starts at 1, so the first tick posts 2.
    prgTimeloss->SetPercent(1);
    RecordSeconds = RecordSecondsFor(seconds);
}

void TFrmCheckrec::tmrPlayTimer() {
    const int bar = prgTimeloss->Percent();
    if (bar >= 100) tmrPlay->stop();
    // Each tick posts the bar's value plus one instead of setting it, so the bar takes the same
    // queued path as the speech notices. Once the bar is at 100 the timer stops, and the posted
    // 101 is clamped to 100.
    Post(snTimerTick, bar + 1);
}

// Goes back to Ready and the start page with the same sample; no new sample is picked.
void TFrmCheckrec::btnRetryClick() { ShowStep(TCheckrecStep::Ready); }

void TFrmCheckrec::btnQuitClick() {
    CanClose = true;
    close();
}

// Escape arrives here. It becomes close(), so it passes through closeEvent's query and cleanup
// instead of only hiding the dialog.
void TFrmCheckrec::reject() { close(); }

// If the query refuses, the event is ignored and the form stays open. Otherwise the cleanup runs
// before done() ends the modal loop with Rejected.
void TFrmCheckrec::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
    QDialog::done(QDialog::Rejected);
}

void TFrmCheckrec::FormClose() {
    tmrPlay->stop();
    DetachSpeechEvents();
    // Runs after the timer stops and the handlers are unbound, so nothing new can be queued once
    // the pending notices are dropped.
    QCoreApplication::removePostedEvents(this, WM_SPEECH_NOTIFY);
    if (GxFormDllDispatcher && GxFormDllDispatcher->OnRequest) {
        // A failure of the host's navigation must not unwind through the window system's
        // loop; the host's loader would swallow it anyway.
        try {
            // Asks the host, through the dispatcher's request callback, to navigate "goto::" with
            // "_kill".
            GxFormDllDispatcher->OnRequest(u"goto::", u"_kill");
        } catch (...) {
        }
    }
}

void TFrmCheckrec::Post(int Kind, intptr_t LParam) {
    // Posting moves each notice onto the thread that owns the form, and Qt takes ownership of the
    // event object.
    QCoreApplication::postEvent(this, new TSpeechNotifyEvent(Kind, LParam));
}

bool TFrmCheckrec::event(QEvent* e) {
    // Only events of type WM_SPEECH_NOTIFY (1040) are handled here; every other event goes to
    // QDialog.
    if (e->type() != static_cast<QEvent::Type>(WM_SPEECH_NOTIFY)) return QDialog::event(e);
    const auto* notice = static_cast<TSpeechNotifyEvent*>(e);
    SpeechNotify(NoticeKind(notice->WParam), notice->LParam);
    return true;
}

void TFrmCheckrec::SpeechNotify(int Kind, intptr_t LParam) {
    switch (Kind) {
        case snPlayEnd: {
            if (!SpeechMgr) return;
            // Plays the signal, empties the bar and shows the recording step before the recording
            // starts.
            SpeechMgr->PlayMiniFile(SignalFile(DllDir));
            prgTimeloss->SetPercent(0);
            ShowStep(TCheckrecStep::Recording);
            // A recording left by an earlier test must not be judged in place of this one.
            const std::string recording = TestRecordingFile(RecordDir);
            std::error_code ec;
            std::filesystem::remove(recording, ec);
            // Records for RecordSeconds into the temporary recording file and passes
            // SpeechCheckRecord as the method that judges it.
            SpeechMgr->RecordAndCheck(recording, RecordSeconds,
                                      TCheckRecordMethod::Of<&TFrmCheckrec::SpeechCheckRecord>(this));
            return;
        }
        case snRecordChecked:
            prgTimeloss->SetPercent(0);
            // A result of 0 passes; any other value in the high half fails.
            ShowStep(CheckedResult(LParam) == 0 ? TCheckrecStep::Passed : TCheckrecStep::Failed);
            return;
        case snTimerTick:
        // Uses the low 16 bits, and SetPercent clamps them. Seven seconds recorded (91) shows 91,
        // and eight seconds (104) shows 100.
        case snRecordTime: prgTimeloss->SetPercent(static_cast<int>(LParam & 0xFFFF)); return;
        // Energy 9 gives notice 46, so the cover shrinks to 138 pixels.
        case snEnergy: imgFront->resize(imgFront->width(), CoverHeight(LParam)); return;
        default: return;
    }
}

// Like the handlers below, this only packs its values into a posted notice; the form's own thread
// does the work when event() receives it.
void TFrmCheckrec::SpeechPlayEnd(const std::string&) { Post(snPlayEnd, 100); }

// Position reports are ignored, because the play timer drives the bar.
void TFrmCheckrec::SpeechPlayPosition(int32_t) {}

void TFrmCheckrec::SpeechRecordChecked(const std::string&, int32_t Result, int32_t Detail) {
    Post(snRecordChecked, CheckedNotice(Result, Detail));
}

void TFrmCheckrec::SpeechRecordTime(int32_t Seconds) { Post(snRecordTime, RecordTimeNotice(Seconds)); }

void TFrmCheckrec::SpeechEnergy(int32_t Level) { Post(snEnergy, EnergyNotice(Level)); }

// Returns 1 when the file is missing or when CheckRecordFile returns true, and 0 otherwise. Detail
// is filled only by the check call.
int32_t TFrmCheckrec::SpeechCheckRecord(const std::string& FileName, int32_t& Detail) {
    // No recording was made (the microphone failed): nothing to pass.
    if (!FileExists(FileName)) return 1;
    return TEvaHelper::CheckRecordFile(FileName, Detail) ? 1 : 0;
}

bool TFrmCheckrec::eventFilter(QObject* watched, QEvent* e) {
    // Events from objects that are not widgets are passed on untouched.
    if (!qobject_cast<QWidget*>(watched)) return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            // Any press on a background starts a move, and the press is consumed.
            imgBg1MouseDown(static_cast<QMouseEvent*>(e)->globalPosition().toPoint());
            return true;
        case QEvent::MouseMove:
            // Moves and releases are consumed only while the form is being dragged by hand.
            if (!dragging_) return false;
            move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - dragOffset_);
            return true;
        case QEvent::MouseButtonRelease:
            if (!dragging_) return false;
            dragging_ = false;
            return true;
        default: return false;
    }
}

void TFrmCheckrec::imgBg1MouseDown(const QPoint& GlobalPos) {
    // The window system moves the window as by its caption; where it cannot, follow the mouse here.
    if (QWindow* window = windowHandle(); window && window->startSystemMove()) return;
    dragging_ = true;
    // A press at global (500, 300) with the window at (400, 200) stores (100, 100).
    dragOffset_ = GlobalPos - pos();
}
