#include "outside/flashplayer/FlashPlayerControl.h"

#include "outside/flashplayer/FlashContentServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <stdexcept>

namespace {

using flash_content::DeviceFont;
using flash_content::FileBelow;
using flash_content::InstallationRoot;
using flash_content::kDeviceFontPath;
using flash_content::kHost;
using flash_content::kPagePath;
using flash_content::kScheme;
using flash_content::PageUrl;
using flash_content::TFlashContentServer;
using flash_content::TFlashRequestGuard;
using flash_content::TPageEnd;

// A script string literal holding `text` (JSON strings are script literals).
QString ScriptString(const QString& text) {
    const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The address of the player's compiled code (the .wasm the player chose), once a page has asked
// for it, and the pages that were ready before: each page prepares the code as soon as it can.
struct TPlayerCode {
    QString address;
    std::vector<QPointer<TFlashPlayerControl>> waiting;
};

TPlayerCode& PlayerCode() {
    static TPlayerCode code;
    return code;
}

}  // namespace

QString flash_content::PlayerCodeAddress() { return PlayerCode().address; }

namespace {

// One profile for all controls of the process, off the record (nothing is stored on disk).
QWebEngineProfile* SharedProfile() {
    static QPointer<QWebEngineProfile> profile;
    if (!profile) {
        QObject* app = QCoreApplication::instance();
        profile = new QWebEngineProfile(app);
        profile->installUrlSchemeHandler(kScheme, new TFlashContentServer(app));
        profile->setUrlRequestInterceptor(new TFlashRequestGuard(app));
        profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    return profile;
}

TFlashPlayerControl::TEventErrorHandler& EventErrorHandler() {
    static TFlashPlayerControl::TEventErrorHandler handler;
    return handler;
}

// Controls whose pages wait for ReleasePages.
struct TPageHold {
    bool held = false;
    std::vector<QPointer<TFlashPlayerControl>> waiting;
};

TPageHold& PageHold() {
    static TPageHold hold;
    return hold;
}

}  // namespace

// The page: forwards its console, stays on the player page, opens no window and no dialog, and
// takes the movie's calls that the bridge hands over as prompts.
class TFlashPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

    // Answers a prompt of the page: false for one that is not a movie's call.
    std::function<bool(const QString& message, const QString& ticket, QString* answer)> OnPrompt;
    // What the page or its movie was refused: kind and address (or text).
    std::function<void(const QString& kind, const QString& detail)> OnRefused;
    // Whether a prompt is being answered (the page must outlive it).
    bool Prompting() const { return prompting_ > 0; }

protected:
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString& ticket, QString* answer) override {
        if (!OnPrompt) return false;
        ++prompting_;
        const auto onPrompt = OnPrompt;  // the handler may let go of the page meanwhile
        const bool answered = onPrompt(message, ticket, answer);
        --prompting_;
        if (!answered) Refused("prompt", message);
        return answered;
    }
    // A dialog would wait for a click nobody may give, and keep the program from ending.
    void javaScriptAlert(const QUrl&, const QString& message) override { Refused("alert", message); }
    bool javaScriptConfirm(const QUrl&, const QString& message) override {
        Refused("confirmation", message);
        return false;
    }
    QWebEnginePage* createWindow(WebWindowType) override {
        Refused("window", {});
        return nullptr;
    }

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        QString text = message;
        text.remove("%c");  // the player's style markers
        if (level == ErrorMessageLevel)
            qCWarning(lcFlash).noquote() << text << QFileInfo(source).fileName() << line;
        else
            qCDebug(lcFlash).noquote() << text << QFileInfo(source).fileName() << line;
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && url.toString() == PageUrl()) return true;
        Refused(isMainFrame ? "navigation" : "frame", url.toString(QUrl::FullyEncoded));
        return false;
    }

private:
    void Refused(const QString& kind, const QString& detail) {
        if (OnRefused) OnRefused(kind, detail.left(200));
    }

    int prompting_ = 0;
};

// The object the page's bridge calls. Its token names the page in its waits for the host
// ("/call?token=..&serial=.."); only the bridge reads it, movies never see it.
class TFlashPageHost : public QObject, public TPageEnd {
    Q_OBJECT
    Q_PROPERTY(QString token MEMBER token_ CONSTANT)
public:
    explicit TFlashPageHost(TFlashPlayerControl* control)
        : control_(control),
          token_(QString::number(QRandomGenerator::system()->generate64(), 16) +
                 QString::number(QRandomGenerator::system()->generate64(), 16)) {
        ByToken()[token_] = this;
    }
    ~TFlashPageHost() override { ByToken().erase(token_); }

    void WaitForCall(int serial, std::function<void(const QByteArray&)> reply) override {
        control_->AnswerWhenHandled(serial, std::move(reply));
    }
    // Whether the movie's call `request`, handed over with `ticket` ("call <token> <messages sent
    // before> <length> <load>"), comes from this page whole and may be handled now: every message
    // the page sent before it has been. (The engine cuts long prompts short.) `load` gets the load
    // serial of the movie that made it.
    bool MayTakeCall(const QString& ticket, const QString& request, int* load) const {
        const QStringList parts = ticket.split(' ');
        if (parts.size() != 5 || parts[0] != "call" || parts[1] != token_) return false;
        bool sentOk = false, lengthOk = false, loadOk = false;
        const qint64 sentBefore = parts[2].toLongLong(&sentOk);
        const qint64 length = parts[3].toLongLong(&lengthOk);
        *load = parts[4].toInt(&loadOk);
        return sentOk && lengthOk && loadOk && received_ >= sentBefore && length == request.size();
    }
    TModuleRead ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& movie, const QString& path,
                               const std::optional<TFilePart>& part) override {
        return control_->ServeMovieFile(job, movie, path, part);
    }
    // A new page counts its messages from 0.
    void PageStarts() { received_ = 0; }

    // Every message counts, in the order the page sent them.
    Q_INVOKABLE void pageReady() {
        ++received_;
        control_->PageReady();
    }
    Q_INVOKABLE void flashCall(int serial, const QString& request, int load) {
        ++received_;
        control_->MovieCall(serial, request, load);
    }
    Q_INVOKABLE void answers(const QJsonArray& answers) {
        ++received_;
        control_->AnswersArrived(answers);
    }
    Q_INVOKABLE void functionAdded(int loadSerial, const QString& name) {
        ++received_;
        control_->FunctionAdded(loadSerial, name);
    }
    Q_INVOKABLE void fsCommand(int load, const QString& command, const QString& args) {
        ++received_;
        if (!control_->IsShownLoad(load)) return;
        control_->Dispatch([&] {
            if (control_->OnFSCommand) control_->OnFSCommand(command.toStdU16String(), args.toStdU16String());
        });
    }
    Q_INVOKABLE void movieStarted(int serial) {
        ++received_;
        control_->MovieReported(serial, true, {});
    }
    Q_INVOKABLE void movieReady(int serial) {
        ++received_;
        control_->MovieReady(serial);
    }
    Q_INVOKABLE void playerCode(const QString& address) {
        ++received_;
        TFlashPlayerControl::PlayerCodeFound(address);
    }
    Q_INVOKABLE void movieFailed(int serial, const QString& reason) {
        ++received_;
        control_->MovieReported(serial, false, reason);
    }
    Q_INVOKABLE void callMissed(const QString& body) {
        ++received_;
        qCCritical(lcFlash) << "the player made an ExternalInterface call the bridge did not catch:" << body;
        emit control_->CallsMissed(body);
    }

private:
    TFlashPlayerControl* control_;
    QString token_;
    qint64 received_ = 0;  // messages from the current page
};


QByteArray TFlashPlayerControl::UrlScheme() { return kScheme; }

void TFlashPlayerControl::RegisterUrlScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // A renderer process costs its own copy of the player's compiled code and a base of its own:
    // the controls' pages share one. The engine never lets two profiles share a process, so
    // pages of other profiles (module pages) keep theirs.
    constexpr char kEngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
    const QByteArray flags = qgetenv(kEngineFlags);
    if (!flags.contains("--renderer-process-limit"))
        qputenv(kEngineFlags, (flags + " --renderer-process-limit=1").trimmed());
}

void TFlashPlayerControl::HoldPages() { PageHold().held = true; }

void TFlashPlayerControl::ReleasePages() {
    TPageHold& hold = PageHold();
    hold.held = false;
    for (const QPointer<TFlashPlayerControl>& control : std::exchange(hold.waiting, {}))
        if (control) control->StartPage();
}

void TFlashPlayerControl::SetEventErrorHandler(TEventErrorHandler handler) {
    EventErrorHandler() = std::move(handler);
}

TFlashPlayerControl::TFlashPlayerControl(QWidget* parent)
    : QWidget(parent), pageHost_(std::make_unique<TFlashPageHost>(this)) {
    view_ = new QWebEngineView(this);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    page_ = new TFlashPage(SharedProfile(), view_);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    page_->setBackgroundColor(Qt::transparent);

    auto* channel = new QWebChannel(page_);
    channel->registerObject("flashHost", pageHost_.get());
    page_->setWebChannel(channel);

    const auto refused = [alive = QPointer<TFlashPlayerControl>(this)](const QString& kind, const QString& address) {
        if (alive) alive->Refused(kind, address);
    };
    page_->OnRefused = refused;
    page_->setUrlRequestInterceptor(new TFlashRequestGuard(page_, refused));
    // Every address the engine would hand an outside application reaches the navigation check,
    // which refuses it with a line.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    page_->OnPrompt = [alive = QPointer<TFlashPlayerControl>(this)](const QString& message, const QString& ticket,
                                                                   QString* answer) {
        return alive && alive->MovieCallHandedOver(message, ticket, answer);
    };
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { PageLost(); });
    view_->setPage(page_);
    if (PageHold().held) {
        // A page that is shown starts its engine work at once even before it loads: the view
        // shows once the page may start. Meanwhile the control itself keeps the focus it is given.
        view_->hide();
        PageHold().waiting.emplace_back(this);
    } else {
        StartPage();
    }
}

TFlashPlayerControl::~TFlashPlayerControl() {
    // Answers still on their way must not reach a control that is going away.
    OnFlashCall = nullptr;
    OnFSCommand = nullptr;
    pending_.clear();
    movieCalls_.clear();
    answerHandlers_.clear();
    if (page_->Prompting()) {
        // Gone while handling a movie's call: the page outlives its answer.
        page_->setParent(nullptr);
        page_->deleteLater();
    }
    page_ = nullptr;
    delete view_;
}

void TFlashPlayerControl::StartPage() {
    if (pageStarted_) return;
    pageStarted_ = true;
    view_->show();
    setFocusProxy(view_);  // the focus the control has moves on to its view
    page_->load(QUrl(PageUrl()));
}

void TFlashPlayerControl::RunInMovie(const QString& script, TScriptResult onResult) {
    if (movieStarting_)
        movieCalls_.emplace_back(script, std::move(onResult));
    else
        RunInPage(script, std::move(onResult));
}

void TFlashPlayerControl::MovieReady(int serial) {
    if (serial != loadSerial_ || !movieStarting_) return;
    movieStarting_ = false;
    for (auto& [script, onResult] : std::exchange(movieCalls_, {})) {
        ++flushing_;
        RunInPage(script, [this, alive = QPointer<TFlashPlayerControl>(this), onResult = std::move(onResult)](
                              const QVariant& result) {
            if (!alive) return;
            if (flushing_ > 0) --flushing_;
            if (onResult) onResult(result);
        });
    }
}

bool TFlashPlayerControl::InsideMovieCall() const {
    // Calls that waited for the movie go first: while they are on their way, later ones follow them.
    return movieWaits_ && !movieStarting_ && flushing_ == 0;
}

void TFlashPlayerControl::DropMovieCalls(const QString& reason) {
    movieStarting_ = false;
    for (auto& [script, onResult] : std::exchange(movieCalls_, {})) {
        if (!onResult) continue;
        // Answered later, as the page answers, never inside the caller's own call.
        QMetaObject::invokeMethod(
            this, [onResult = std::move(onResult), reason] { onResult(QVariantMap{{"error", reason}}); },
            Qt::QueuedConnection);
    }
}

void TFlashPlayerControl::RunInPage(const QString& script, TScriptResult onResult) {
    if (!pageReady_) {
        pending_.emplace_back(script, std::move(onResult));
        return;
    }
    if (onResult)
        page_->runJavaScript(script, QWebEngineScript::MainWorld, onResult);
    else
        page_->runJavaScript(script, QWebEngineScript::MainWorld);
}

void TFlashPlayerControl::PlayerCodeFound(const QString& address) {
    TPlayerCode& code = PlayerCode();
    if (!code.address.isEmpty()) return;
    code.address = address;
    for (const QPointer<TFlashPlayerControl>& control : std::exchange(code.waiting, {}))
        if (control && control->pageReady_) control->PreparePlayerCode();
}

void TFlashPlayerControl::PreparePlayerCode() {
    RunInPage("flashBridge.prepare(" + ScriptString(PlayerCode().address) + ")");
}

void TFlashPlayerControl::PageReady() {
    pageReady_ = true;
    auto waiting = std::move(pending_);
    pending_.clear();
    if (PlayerCode().address.isEmpty())
        PlayerCode().waiting.emplace_back(this);
    else
        PreparePlayerCode();
    for (auto& [script, onResult] : waiting) RunInPage(script, std::move(onResult));
}

void TFlashPlayerControl::PageLost() {
    // The page's process ended: start the page again and put the movie back.
    qCWarning(lcFlash) << "the movie page's process ended; reloading it";
    pageReady_ = false;
    pageHost_->PageStarts();
    pending_.clear();
    flushing_ = 0;
    handled_.clear();
    waiting_.clear();
    answerHandlers_.clear();
    page_->load(QUrl(PageUrl()));
    if (!movie_.empty()) PlayMovie();  // under the rule it had, grants and all
}

void TFlashPlayerControl::Dispatch(const std::function<void()>& event) {
    try {
        event();
    } catch (const std::exception& error) {
        if (EventErrorHandler())
            EventErrorHandler()(error);
        else
            qCWarning(lcFlash) << "error in a movie event:" << error.what();
    } catch (...) {
        const std::runtime_error error("unknown error in a movie event");
        if (EventErrorHandler())
            EventErrorHandler()(error);
        else
            qCWarning(lcFlash) << error.what();
    }
}

std::optional<QJsonArray> TFlashPlayerControl::HandleMovieCall(bool waits, const QString& request, int load) {
    // A replaced movie's call is answered with nothing and reaches nobody.
    if (!IsShownLoad(load)) return QJsonArray();
    const bool outerWaits = std::exchange(movieWaits_, waits);
    QJsonArray outerInside = std::exchange(inside_, {});
    QPointer<TFlashPlayerControl> alive(this);
    Dispatch([&] {
        if (OnFlashCall) OnFlashCall(request.toStdU16String());
    });
    if (!alive) return std::nullopt;
    movieWaits_ = outerWaits;
    return std::exchange(inside_, std::move(outerInside));
}

bool TFlashPlayerControl::MovieCallHandedOver(const QString& request, const QString& ticket, QString* requests) {
    int load = 0;
    if (!pageHost_->MayTakeCall(ticket, request, &load)) return false;
    const std::optional<QJsonArray> inside = HandleMovieCall(true, request, load);
    if (!inside) return false;  // the control went away: the page goes with it
    *requests = QString::fromUtf8(QJsonDocument(*inside).toJson(QJsonDocument::Compact));
    return true;
}

void TFlashPlayerControl::MovieCall(int serial, const QString& request, int load) {
    // With serial 0 nobody waits: requests made meanwhile go the usual way.
    const std::optional<QJsonArray> requests = HandleMovieCall(serial != 0, request, load);
    if (!requests || serial == 0) return;
    const QByteArray body = QJsonDocument(*requests).toJson(QJsonDocument::Compact);
    // The page asks for one call at a time, so earlier answers have been taken.
    handled_.erase(handled_.begin(), handled_.lower_bound(serial));
    const auto wait = waiting_.find(serial);
    if (wait == waiting_.end()) {
        handled_[serial] = body;
        return;
    }
    const auto reply = std::move(wait->second);
    waiting_.erase(wait);
    reply(body);
}

void TFlashPlayerControl::AnswerWhenHandled(int serial, std::function<void(const QByteArray&)> reply) {
    const auto done = handled_.find(serial);
    if (done == handled_.end()) {
        waiting_[serial] = std::move(reply);
        return;
    }
    const QByteArray body = done->second;
    handled_.erase(done);
    reply(body);
}

void TFlashPlayerControl::AnswersArrived(const QJsonArray& answers) {
    for (const QJsonValue& item : answers) {
        const QJsonArray answer = item.toArray();
        const auto handler = answerHandlers_.find(answer.at(0).toInt());
        if (handler == answerHandlers_.end()) continue;
        const TAnswerHandler onAnswer = std::move(handler->second);
        answerHandlers_.erase(handler);
        const QJsonObject reply = answer.at(1).toObject();
        const bool ok = reply.contains("answer");
        const QString text = ok ? reply.value("answer").toString()
                                : reply.value("error").toString(QStringLiteral("the page did not answer"));
        Dispatch([&] { onAnswer(ok, text.toStdU16String()); });
    }
}

void TFlashPlayerControl::FunctionAdded(int loadSerial, const QString& name) {
    if (IsShownLoad(loadSerial)) functions_.insert(name.toStdU16String());
}

void TFlashPlayerControl::MovieReported(int serial, bool started, const QString& detail) {
    if (serial != loadSerial_) return;  // a movie replaced meanwhile
    if (started) {
        qCInfo(lcFlash) << "playing" << QString::fromStdU16String(movie_);
        emit MovieStarted(QString::fromStdU16String(movie_));
    } else {
        qCWarning(lcFlash) << "cannot play" << QString::fromStdU16String(movie_) << detail;
        playing_ = false;
        DropMovieCalls("the movie cannot play");
    }
}

void TFlashPlayerControl::LoadMovie(int layer, const std::u16string& path, TModuleScope scope) {
    if (layer != 0) {
        qCWarning(lcFlash) << "only layer 0 takes movies; refused layer" << layer;
        return;
    }
    const QString root = InstallationRoot();
    movieFile_ = FileBelow(root, QDir(root).relativeFilePath(QString::fromStdU16String(path)));
    if (movieFile_.isEmpty()) {
        readRule_->OpenModule({});
        qCWarning(lcFlash) << "no movie file inside the installation at" << QString::fromStdU16String(path);
        ++loadSerial_;
        DropMovieCalls("the movie was replaced before it was ready");
        functions_.clear();
        movie_.clear();
        playing_ = false;
        RunInPage("flashBridge.clear()");
        return;
    }
    readRule_->OpenModule(movieFile_.toStdString(), hostRule_ ? scope : TModuleScope::FileAlone);
    movie_ = path;
    PlayMovie();
}

void TFlashPlayerControl::PlayMovie() {
    ++loadSerial_;
    DropMovieCalls("the movie was replaced before it was ready");
    functions_.clear();
    playing_ = true;
    movieStarting_ = true;
    // The movie's address is its path: what it names relative to itself lies beside it.
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    // Its host is the movie's token: what it reads relative to itself is known as its own.
    url.setHost(QString::fromStdString(readRule_->ShownToken()));
    url.setPath(movieFile_);
    QJsonObject options{{"url", url.toString(QUrl::FullyEncoded)},
                        {"flashVars", QString::fromStdU16String(flashVars_)},
                        {"menu", menu_},
                        {"serial", loadSerial_}};
    if (!DeviceFont().Path.isEmpty())
        options["deviceFont"] = QJsonObject{{"url", PageUrl().replace(kPagePath, kDeviceFontPath)},
                                            {"families", DeviceFont().Families}};
    if (background_ >= 0) options["background"] = QString("#%1").arg(background_, 6, 16, QChar('0'));
    RunInPage("flashBridge.load(" + QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact)) + ")");
}

TModuleRead TFlashPlayerControl::ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& movie, const QString& path,
                                                const std::optional<TFilePart>& part) {
    // A movie no longer shown reads nothing, whatever the next one may.
    const TModuleRead served = !movie_.empty() && readRule_->IsShown(movie.toStdString())
                                   ? ServeModuleFile(job, *readRule_, path.toStdString(), part)
                                   : TModuleRead::Refused;
    if (served == TModuleRead::Refused) Refused("read", path);
    return served;
}

void TFlashPlayerControl::Refused(const QString& kind, const QString& address) {
    if (OnRefused)
        OnRefused(kind.toStdString(), QString::fromLatin1(QUrl::toPercentEncoding(address, ":/?#[]@!$&'()*+,;=")).toStdString());
    else
        qCDebug(lcFlash) << "refused" << kind << address;
}

std::u16string TFlashPlayerControl::CallFunction(const std::u16string& request, TAnswerHandler onAnswer) {
    const QString xml = QString::fromStdU16String(request);
    if (InsideMovieCall()) {
        QJsonObject inside{{"xml", xml}};
        if (onAnswer) {
            inside["answer"] = ++lastAnswer_;
            answerHandlers_[lastAnswer_] = std::move(onAnswer);
        }
        inside_.append(inside);
        return {};
    }
    TScriptResult onResult;
    if (onAnswer) {
        onResult = [this, onAnswer = std::move(onAnswer)](const QVariant& result) {
            if (!page_) return;  // the control is going away
            const QVariantMap reply = result.toMap();
            const bool ok = reply.contains("answer");
            const QString text = ok ? reply.value("answer").toString()
                                    : reply.value("error", "the page did not answer").toString();
            Dispatch([&] { onAnswer(ok, text.toStdU16String()); });
        };
    }
    RunInMovie("flashBridge.callFunction(" + ScriptString(xml) + ")", std::move(onResult));
    return {};
}

void TFlashPlayerControl::SetFlashVars(const std::u16string& vars) {
    flashVars_ = vars;
    const QString text = QString::fromStdU16String(vars);
    if (movie_.empty()) return;
    if (InsideMovieCall())
        inside_.append(QJsonObject{{"vars", text}});
    else
        RunInMovie("flashBridge.setVars(" + ScriptString(text) + ")");
}

void TFlashPlayerControl::SetMenu(bool on) {
    menu_ = on;
    RunInPage(on ? "flashBridge.setMenu(true)" : "flashBridge.setMenu(false)");
}

void TFlashPlayerControl::Stop() {
    playing_ = false;
    if (!movie_.empty()) RunInPage("flashBridge.stop()");
}

qint64 TFlashPlayerControl::RendererPid() const { return page_ ? page_->renderProcessPid() : 0; }

#include "FlashPlayerControl.moc"
