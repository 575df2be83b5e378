#include "app/shell/uGxWebBrowser.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <utility>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/core/uBridgeText.h"
#include "app/shell/core/uMainRules.h"
#include "app/host/uModuleRefusals.h"
#include "app/shell/uMessageBoxes.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "platform/text/TextCodec.h"
#include "platform/modulefiles/ModuleFileServer.h"
#include "shared/foundation/zuntLogger.h"

namespace {

// How long a script call waits for the page before it gives up.
constexpr int kScriptWaitMs = 5000;

const QString kBridgeScript = QStringLiteral("talvic-bridge");
const QString kNoborderScript = QStringLiteral("talvic-noborder");
const QString kFramesScript = QStringLiteral("talvic-frames");

QString ResourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

// The bridge of the pages.
QString BridgeSource() {
    static const QString source = [] {
        QString text = ResourceText(QStringLiteral(":/shell/bridge/webbridge.js"));
        text.replace(QStringLiteral("/*@qwebchannel@*/"), ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
        return text;
    }();
    return source;
}

// The frames' script, naming the page scheme as this file does.
QString FramesSource() {
    static const QString source = [] {
        QString text = ResourceText(QStringLiteral(":/shell/bridge/frames.js"));
        text.replace(QStringLiteral("/*@pagescheme@*/\"\""),
                     "\"" + QString::fromLatin1(TModuleReadRule::kPageScheme.data(), TModuleReadRule::kPageScheme.size()) + "\"");
        return text;
    }();
    return source;
}

std::string Narrow(const QString& text) { return talvic::text::Utf16ToUtf8(text.toStdU16String()); }

// Module pages and everything they load are served under this scheme, the address's host being
// the page's token and its path the file's absolute path: a page's `src = path` of a path the
// model handed it names the same file, and what an earlier page asks for is known as its own.
const QString kPageScheme = QString::fromLatin1(TModuleReadRule::kPageScheme.data(), TModuleReadRule::kPageScheme.size());
// A page's host is its token in this domain. The engine then takes every page for one site and
// keeps the pages in one renderer: a page of a site of its own goes to another renderer, which
// does not always run the bridge and frame scripts before the page's own.
const QString kPageDomain = QStringLiteral(".pages.local");
// Where the frames' script reports a connection it refused (see frames.js).
const QString kRefusalHost = QStringLiteral("refused");

QUrl PageAddress(const std::string& token, const QString& file) {
    QUrl address;
    address.setScheme(kPageScheme);
    address.setHost(QString::fromStdString(token) + kPageDomain);
    address.setPath(file);
    return address;
}

// The addresses the page's bridge reads itself; never a navigation.
bool IsBridgeAddress(const QUrl& url) {
    return url.scheme() == QLatin1String("trig") || url.scheme() == QLatin1String("putd");
}

// Schemes whose addresses the engine would load itself (refused as a page or frame); any other
// goes to an outside application (refused as a link).
bool IsLoadedScheme(const QString& scheme) {
    return scheme == kPageScheme || scheme == QLatin1String("file") || scheme.startsWith(QLatin1String("http")) ||
           scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

// The engine's switches that keep it off the network: every host name, address literals
// included, resolves to nothing, and WebRTC sends no datagram and gathers no address.
const char* const kOffTheNetwork[] = {
    "--host-resolver-rules=\"MAP * ~NOTFOUND\"",
    "--force-webrtc-ip-handling-policy=disable_non_proxied_udp",
};

// What a request was for, as the log names it.
const char* RequestKind(QWebEngineUrlRequestInfo::ResourceType type) {
    switch (type) {
        case QWebEngineUrlRequestInfo::ResourceTypeMainFrame: return "page";
        case QWebEngineUrlRequestInfo::ResourceTypeSubFrame: return "frame";
        case QWebEngineUrlRequestInfo::ResourceTypeStylesheet: return "style sheet";
        case QWebEngineUrlRequestInfo::ResourceTypeScript: return "script";
        case QWebEngineUrlRequestInfo::ResourceTypeImage: return "image";
        case QWebEngineUrlRequestInfo::ResourceTypeFontResource: return "font";
        case QWebEngineUrlRequestInfo::ResourceTypeMedia: return "media";
        case QWebEngineUrlRequestInfo::ResourceTypeWorker:
        case QWebEngineUrlRequestInfo::ResourceTypeSharedWorker:
        case QWebEngineUrlRequestInfo::ResourceTypeServiceWorker: return "worker";
        case QWebEngineUrlRequestInfo::ResourceTypeXhr: return "fetch";
        case QWebEngineUrlRequestInfo::ResourceTypePing: return "ping";
        case QWebEngineUrlRequestInfo::ResourceTypeWebSocket: return "WebSocket";
        default: return "request";
    }
}

// The kinds of connection the frames' script reports itself (the engine asks nobody for them).
bool IsScriptConnectionKind(const QString& kind) {
    return kind == QLatin1String("WebRTC") || kind == QLatin1String("WebTransport");
}

// Marks code that runs inside the engine's own callbacks, where a script call must not wait.
class TEngineCallback {
public:
    explicit TEngineCallback(int& depth) : depth_(depth) { ++depth_; }
    ~TEngineCallback() { --depth_; }

private:
    int& depth_;
};

}  // namespace

// What the page's bridge calls over the web channel.
class TBridgeHost : public QObject {
    Q_OBJECT
public:
    explicit TBridgeHost(TGxWebBrowser* browser) : QObject(browser), browser_(browser) {}

// Each names the page that calls by its token; a call of a page the browser no longer shows is
// dropped.
public slots:
    void trig(const QString& token, const QString& text) {
        if (browser_->IsShownPage(token)) browser_->Queue({false, Narrow(text), {}});
    }
    void putd(const QString& token, const QString& name, const QString& value) {
        if (browser_->IsShownPage(token)) browser_->Queue({true, Narrow(name), value.toStdU16String()});
    }
    // An address the page assigned itself, as the engine reports it.
    void address(const QString& token, const QString& url, const QString& fieldValue) {
        if (!browser_->IsShownPage(token)) return;
        const std::string reported = Narrow(url);
        const bool put = reported.starts_with("putd://");
        if (!put && !reported.starts_with("trig://")) return;
        browser_->Queue({put, PageTextOfAddress(std::string_view(reported).substr(7)), fieldValue.toStdU16String()});
    }

private:
    TGxWebBrowser* browser_;
};

// The requests of the browser's pages that the engine shows it (not all: not those of every
// kind of worker): refused ones are logged with what they were for. The page server applies the
// same rule to every file whoever asks.
class TPageGuard : public QWebEngineUrlRequestInterceptor {
public:
    explicit TPageGuard(TGxWebBrowser* browser) : QWebEngineUrlRequestInterceptor(browser), browser_(browser) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (browser_->MayLoad(url) || (url.scheme() == kPageScheme && url.host() == kRefusalHost)) return;
        info.block(true);
        browser_->Refused(RequestKind(info.resourceType()), Narrow(url.toString(QUrl::FullyEncoded)));
    }

private:
    TGxWebBrowser* browser_;
};

// Serves the browser's pages their files under the page scheme: every request of a page, its
// frames and every context it starts comes here, and gets a file only when the confinement
// allows it.
class TPageServer : public QWebEngineUrlSchemeHandler {
public:
    explicit TPageServer(TGxWebBrowser* browser) : QWebEngineUrlSchemeHandler(browser), browser_(browser) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        if (url.host() == kRefusalHost) {
            ReportedRefusal(QUrlQuery(url));
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
        // One open, judged on what was opened: what the guard let pass may have changed since.
        const TModuleRead served = job->requestMethod() == "GET" && browser_->IsShownPage(url)
                                       ? ServeModuleFile(job, browser_->rule_, Narrow(TGxWebBrowser::FileOf(url)))
                                       : TModuleRead::Refused;
        if (served == TModuleRead::Missing) job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        if (served != TModuleRead::Refused) return;
        browser_->Refused("read", Narrow(url.toString(QUrl::FullyEncoded)));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }

private:
    // A connection a frame's script was refused (WebRTC, WebTransport), with its address.
    void ReportedRefusal(const QUrlQuery& report) {
        const QString kind = report.queryItemValue(QStringLiteral("kind"), QUrl::FullyDecoded);
        if (!IsScriptConnectionKind(kind)) return;
        const QString address = report.queryItemValue(QStringLiteral("address"), QUrl::FullyDecoded);
        const QByteArray encoded = QUrl::toPercentEncoding(address, ":/?#[]@!$&'()*+,;=");  // no line breaks
        browser_->Refused(Narrow(kind), encoded.toStdString());
    }

    TGxWebBrowser* browser_;
};

// The movies' scheme is no page's to read. Without a handler of its own in the pages' profile the
// engine drops a page's request on it without a word, before the guard sees it.
class TMovieSchemeRefusal : public QWebEngineUrlSchemeHandler {
public:
    explicit TMovieSchemeRefusal(TGxWebBrowser* browser) : QWebEngineUrlSchemeHandler(browser), browser_(browser) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        browser_->Refused("read", Narrow(job->requestUrl().toString(QUrl::FullyEncoded)));
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
    }

private:
    TGxWebBrowser* browser_;
};

// The browser's page. One made ahead (StartPageProcessAhead) shows a blank page until a browser
// takes it; it asks nobody anything meanwhile.
class TBridgePage : public QWebEnginePage {
public:
    TBridgePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        // A module opens no window, to any address: the request is left unhandled and logged.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (browser_) browser_->Refused("window", Narrow(request.requestedUrl().toString(QUrl::FullyEncoded)));
        });
    }
    void TakenBy(TGxWebBrowser* browser) {
        setParent(browser);
        browser_ = browser;
    }

protected:
    void javaScriptAlert(const QUrl&, const QString& text) override {
        Box(text, TBoxIcon::Information, TBoxButtons::Ok);
    }
    bool javaScriptConfirm(const QUrl&, const QString& text) override {
        return Box(text, TBoxIcon::Question, TBoxButtons::OkCancel) == TBoxAnswer::Ok;
    }
    bool javaScriptPrompt(const QUrl&, const QString& text, const QString& offered, QString* result) override {
        std::string input = Narrow(offered);
        if (Box(text, TBoxIcon::Question, TBoxButtons::OkCancel, &input) != TBoxAnswer::Ok) return false;
        *result = QString::fromStdString(input);
        return true;
    }

    // The engine refuses every "file:" address of module content itself, before any request:
    // its console message is the only sign, and the refusal is logged from it.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        static const QString kRefusedFile = QStringLiteral("Not allowed to load local resource: file:");
        if (browser_ && level == ErrorMessageLevel && message.startsWith(kRefusedFile)) {
            const QUrl address(message.mid(kRefusedFile.size() - 5).trimmed());
            if (address.isLocalFile()) browser_->Refused("file", Narrow(address.toString(QUrl::FullyEncoded)));
        }
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }

    // Module content has no use for the learner's files: a file input chooses nothing.
    QStringList chooseFiles(FileSelectionMode, const QStringList&, const QStringList&) override {
        if (browser_) browser_->Refused("file choice", Narrow(url().toString(QUrl::FullyEncoded)));
        return {};
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!browser_) return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
        TEngineCallback inside(browser_->engineCallbackDepth_);
        // Whatever the engine would hand an outside application (a mail link, a custom scheme)
        // comes here too, clicked or assigned: it goes nowhere.
        if (IsBridgeAddress(url)) return false;  // the bridge has read it in the page
        if (!browser_->MayLoad(url)) {
            const char* kind = !IsLoadedScheme(url.scheme()) ? "link" : isMainFrame ? "page" : "frame";
            browser_->Refused(kind, Narrow(url.toString(QUrl::FullyEncoded)));
            return false;
        }
        bool cancel = false;
        if (browser_->OnBeforeNavigate2 && url.toString() != QLatin1String("about:blank"))
            GuardAppErrors([&] { browser_->OnBeforeNavigate2(url, cancel); });
        return !cancel && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    // The page's boxes are the program's: answered by whoever answers the program's boxes.
    TBoxAnswer Box(const QString& text, TBoxIcon icon, TBoxButtons buttons, std::string* input = nullptr) {
        if (!browser_) return TBoxAnswer::Cancel;  // a blank page asks nothing
        TEngineCallback inside(browser_->engineCallbackDepth_);
        return ShowMessageBox({browser_->window(), Narrow(text), AppTitle, icon, buttons, false, input});
    }

    TGxWebBrowser* browser_ = nullptr;
};

namespace {

// The pages' profile and its page, made by StartPageProcessAhead and taken by the next browser;
// until then a child of the application object, which may end without a browser.
class TPagesAhead : public QObject {
public:
    using QObject::QObject;
    ~TPagesAhead() override {
        delete page;  // a page goes before its profile
        delete profile;
    }
    QPointer<QWebEngineProfile> profile;
    QPointer<TBridgePage> page;
    bool blankLoaded = false;
};

QPointer<TPagesAhead>& PagesAhead() {
    static QPointer<TPagesAhead> ahead;
    return ahead;
}

}  // namespace

void TGxWebBrowser::StartPageProcessAhead() {
    if (PagesAhead()) return;
    auto* ahead = new TPagesAhead(QCoreApplication::instance());
    // Off the record, as the browser's own: nothing is kept.
    ahead->profile = new QWebEngineProfile(ahead);
    // The browser's own page: its first page then loads in the process this blank page started.
    ahead->page = new TBridgePage(ahead->profile, ahead->profile);
    QObject::connect(ahead->page, &QWebEnginePage::loadFinished, ahead, [ahead] { ahead->blankLoaded = true; });
    ahead->page->load(QUrl(QStringLiteral("about:blank")));
    PagesAhead() = ahead;
}

void TGxWebBrowser::RegisterPageScheme() {
    QWebEngineUrlScheme scheme(kPageScheme.toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Not a secure scheme: what the engine offers only to secure pages (WebTransport, service
    // workers) module pages never get, from any context they start.
    scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString TGxWebBrowser::FileOf(const QUrl& address) {
    if (address.scheme() != kPageScheme || address.host() == kRefusalHost) return {};
    return address.path(QUrl::FullyDecoded);
}

bool TGxWebBrowser::IsShownPage(const QString& host) const {
    return host.endsWith(kPageDomain) && rule_.IsShown(Narrow(host.chopped(kPageDomain.size())));
}

bool TGxWebBrowser::IsShownPage(const QUrl& address) const {
    return address.scheme() == kPageScheme && IsShownPage(address.host());
}

bool TGxWebBrowser::MayLoad(const QUrl& address) const {
    // A "file:" address never loads: module content reads files only through the page server,
    // and only the shown page's requests.
    if (address.scheme() == kPageScheme && !IsShownPage(address)) return false;
    return rule_.MayLoad(Narrow(address.scheme()), Narrow(FileOf(address)));
}

void TGxWebBrowser::Grant(const std::string& folder) { rule_.Grant(folder); }

void TGxWebBrowser::KeepEngineOffTheNetwork() {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const char* flag : kOffTheNetwork) {
        if (flags.contains(flag)) continue;
        if (!flags.isEmpty()) flags += ' ';
        flags += flag;  // after the user's own: the last of a switch counts
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

TGxWebBrowser::TGxWebBrowser(QWidget* panel, const TModuleFolders& folders)
    : QWebEngineView(panel), rule_(folders) {
    // A profile of its own, off the record: the pages keep nothing, and every request of
    // theirs, from workers too, meets the guard.
    QWebEngineProfile* profile = nullptr;
    if (TPagesAhead* ahead = PagesAhead()) {
        profile = std::exchange(ahead->profile, nullptr);
        if (profile) {
            profile->setParent(this);
            page_ = std::exchange(ahead->page, nullptr);
            blankLoading_ = !ahead->blankLoaded;
        }
        delete ahead;
    }
    if (!profile) profile = new QWebEngineProfile(this);
    profile->setUrlRequestInterceptor(new TPageGuard(this));
    profile->installUrlSchemeHandler(kPageScheme.toLatin1(), new TPageServer(this));
    profile->installUrlSchemeHandler(TFlashPlayerControl::UrlScheme(), new TMovieSchemeRefusal(this));
    if (!page_) page_ = new TBridgePage(profile, this);
    if (blankLoading_) {
        // A page that goes elsewhere while its blank page loads never reports the new page's
        // load: what is loaded meanwhile waits for the blank's report, and goes once that report
        // has reached everyone.
        connect(
            page_, &QWebEnginePage::loadFinished, this,
            [this] {
                QMetaObject::invokeMethod(this, [this] {
                    blankLoading_ = false;
                    if (const QUrl address = std::exchange(heldLoad_, {}); !address.isEmpty()) load(address);
                }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    page_->TakenBy(this);
    setPage(page_);
    // Module pages are the installation's own files: they play their sounds when they choose,
    // as pages of the embedded browser always could, not only after a click.
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Remote addresses go on to the guard, which refuses and logs them, rather than failing
    // unseen in the page.
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page_->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    // Every address the engine would hand an outside application reaches the page's navigation
    // check, which refuses and logs it, rather than some going out unasked.
    page_->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    host_ = new TBridgeHost(this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("talvicBridge"), host_);
    page_->setWebChannel(channel_);
    deliveryTimer_.setSingleShot(true);
    // Delivered from the event loop, after the engine callback that queued the call has returned,
    // so a handler may wait for a script.
    deliveryTimer_.setInterval(0);
    connect(&deliveryTimer_, &QTimer::timeout, this, &TGxWebBrowser::DeliverPending);
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        TEngineCallback inside(engineCallbackDepth_);
        if (OnDocumentComplete) GuardAppErrors([&] { OnDocumentComplete(ok); });
    });
    panel->installEventFilter(this);
    UpdateScripts();
    setGeometry(0, 0, 1, 1);
    hide();
}

TGxWebBrowser::~TGxWebBrowser() {
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    // The profile, its server and its guard outlive this part of the object until the widget's
    // children go: a request of the ending page must not reach a browser that is no more.
    QWebEngineProfile* profile = page_->profile();
    profile->removeAllUrlSchemeHandlers();
    profile->setUrlRequestInterceptor(nullptr);
    delete page_;  // before its profile
}

void TGxWebBrowser::SetNoborder(bool on) {
    noborder_ = on;
    UpdateScripts();
}

void TGxWebBrowser::SetOnScriptInvoke(TScriptInvokeEvent handler) {
    onScriptInvoke_ = std::move(handler);
    UpdateScripts();
}

void TGxWebBrowser::UpdateScripts() {
    QWebEngineScriptCollection& scripts = page_->scripts();
    for (const QString& name : {kBridgeScript, kNoborderScript, kFramesScript})
        for (const QWebEngineScript& script : scripts.find(name)) scripts.remove(script);
    // All in the page's own world: the page's scripts must see what they define, and a world of
    // its own would cost every page a script context for two style settings of noborder.js.
    const auto insert = [&](const QString& name, const QString& source, QWebEngineScript::InjectionPoint point,
                            bool subFrames) {
        QWebEngineScript script;
        script.setName(name);
        script.setSourceCode(source);
        script.setInjectionPoint(point);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(subFrames);
        scripts.insert(script);
    };
    insert(kFramesScript, FramesSource(), QWebEngineScript::DocumentCreation, true);
    if (onScriptInvoke_) insert(kBridgeScript, BridgeSource(), QWebEngineScript::DocumentCreation, false);
    if (noborder_)
        insert(kNoborderScript, ResourceText(QStringLiteral(":/shell/bridge/noborder.js")), QWebEngineScript::DocumentReady,
               false);
}

void TGxWebBrowser::Navigate(const std::u16string& address) {
    const QString text = QString::fromStdU16String(address);
    const bool hasScheme = text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("about:"));
    QUrl page = hasScheme ? QUrl(text) : QUrl::fromLocalFile(text);
    // An address on the page scheme names its file as a path does; a page is shown under a token
    // of its own.
    const QString file = page.isLocalFile() ? page.toLocalFile() : FileOf(page);
    rule_.OpenModule(Narrow(file));
    if (!file.isEmpty()) {
        const QUrl named = page;
        page = PageAddress(rule_.ShownToken(), file);
        page.setQuery(named.query());
        page.setFragment(named.fragment());
    }
    ShowNextPage();
    Load(page);
}

void TGxWebBrowser::Load(const QUrl& address) {
    if (blankLoading_)
        heldLoad_ = address;
    else
        load(address);
}

void TGxWebBrowser::ShowNextPage() {
    // What the page shown until now has said and not yet delivered goes nowhere; its later
    // calls carry its old token, the host of its address.
    pending_.clear();
}

void TGxWebBrowser::Show(bool visible) {
    if (visible) {
        fillPanel_ = true;
        setGeometry(parentWidget()->rect());
        setVisible(true);
        return;
    }
    rule_.OpenModule({});
    ShowNextPage();
    Load(QUrl(QStringLiteral("about:blank")));
    fillPanel_ = false;
    setGeometry(0, 0, 1, 1);
    setVisible(false);
}

bool TGxWebBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (fillPanel_ && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWebEngineView::eventFilter(watched, event);
}

void TGxWebBrowser::Queue(TPageCall call) {
    TEngineCallback inside(engineCallbackDepth_);
    pending_.push_back(std::move(call));
    if (!deliveryTimer_.isActive()) deliveryTimer_.start();
}

void TGxWebBrowser::DeliverPending() {
    // A handler waiting for a script runs the loop; the calls behind it wait for it to finish.
    if (delivering_) return;
    delivering_ = true;
    while (!pending_.empty()) {
        TPageCall call = std::move(pending_.front());
        pending_.pop_front();
        GuardAppErrors([&] { Deliver(call); });
    }
    delivering_ = false;
}

void TGxWebBrowser::Deliver(const TPageCall& call) {
    if (!onScriptInvoke_) return;
    const TScriptInvokeEvent handler = onScriptInvoke_;  // the handler may replace itself
    if (call.put) {
        if (call.text.empty()) return;
        const TVariantValue value(call.value);
        handler(talvic::text::Utf8ToUtf16(call.text).value_or(u""), std::span(&value, 1));
        return;
    }
    std::optional<TBridgeCall> parsed = ParseTriggerText(call.text);
    if (!parsed) return;
    handler(talvic::text::Utf8ToUtf16(parsed->Name).value_or(u""), parsed->Args);
}

bool TGxWebBrowser::CallScript(std::u16string_view name, std::u16string_view value) {
    return RunScript(IsFieldCall(name) ? FieldCallLine(name, value) : CallScriptLine(name, value));
}

bool TGxWebBrowser::InvokeScript(std::string_view name, std::span<const TVarRec> args) {
    return RunScript(InvokeScriptLine(name, args));
}

void TGxWebBrowser::Refused(const std::string& kind, const std::string& address) {
    LogModuleRefusal(rule_, "TGxWebBrowser", kind, address);
}

bool TGxWebBrowser::RunScript(const std::u16string& line) {
    const QString script = QString::fromStdU16String(line);
    if (engineCallbackDepth_ > 0) {
        page_->runJavaScript(script);
        return true;
    }
    struct TWait {
        bool done = false, ran = false;
        QEventLoop* loop = nullptr;
    };
    auto wait = std::make_shared<TWait>();
    QEventLoop loop;
    wait->loop = &loop;
    page_->runJavaScript(script, [wait](const QVariant& result) {
        wait->done = true;
        wait->ran = result.toBool();
        if (wait->loop) wait->loop->quit();
    });
    if (!wait->done) {
        QTimer::singleShot(kScriptWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    wait->loop = nullptr;
    return wait->done && wait->ran;
}

#include "uGxWebBrowser.moc"
