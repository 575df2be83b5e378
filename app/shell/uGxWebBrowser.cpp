#include "app/shell/uGxWebBrowser.h"

#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <memory>

#include "app/shell/core/uAppErrors.h"
#include "app/shell/core/uBridgeText.h"
#include "platform/text/TextCodec.h"

namespace {

// How long a script call waits for the page before it gives up.
constexpr int kScriptWaitMs = 5000;

const QString kBridgeScript = QStringLiteral("talvic-bridge");
const QString kNoborderScript = QStringLiteral("talvic-noborder");

QString ResourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

QString BridgeSource() {
    static const QString source = [] {
        QString text = ResourceText(QStringLiteral(":/shell/bridge/webbridge.js"));
        text.replace(QStringLiteral("/*@qwebchannel@*/"), ResourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")));
        return text;
    }();
    return source;
}

std::string Narrow(const QString& text) { return talvic::text::Utf16ToUtf8(text.toStdU16String()); }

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

public slots:
    void trig(const QString& text) { browser_->Queue({false, Narrow(text), {}}); }
    void putd(const QString& name, const QString& value) {
        browser_->Queue({true, Narrow(name), value.toStdU16String()});
    }
    // An address the page assigned itself, as the engine reports it.
    void address(const QString& url, const QString& fieldValue) {
        const std::string reported = Narrow(url);
        const bool put = reported.starts_with("putd://");
        if (!put && !reported.starts_with("trig://")) return;
        browser_->Queue({put, PageTextOfAddress(std::string_view(reported).substr(7)), fieldValue.toStdU16String()});
    }

private:
    TGxWebBrowser* browser_;
};

class TBridgePage : public QWebEnginePage {
public:
    TBridgePage(QWebEngineProfile* profile, TGxWebBrowser* browser) : QWebEnginePage(profile, browser), browser_(browser) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        TEngineCallback inside(browser_->engineCallbackDepth_);
        bool cancel = false;
        if (browser_->OnBeforeNavigate2 && url.toString() != QLatin1String("about:blank"))
            GuardAppErrors([&] { browser_->OnBeforeNavigate2(url, cancel); });
        return !cancel && QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    TGxWebBrowser* browser_;
};

TGxWebBrowser::TGxWebBrowser(QWidget* panel) : QWebEngineView(panel) {
    page_ = new TBridgePage(QWebEngineProfile::defaultProfile(), this);
    setPage(page_);
    // Module pages are the installation's own files: they play their sounds when they choose,
    // as pages of the embedded browser always could, not only after a click.
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    host_ = new TBridgeHost(this);
    channel_ = new QWebChannel(this);
    channel_->registerObject(QStringLiteral("talvicBridge"), host_);
    page_->setWebChannel(channel_);
    deliveryTimer_.setSingleShot(true);
    // At least 1 ms: a zero timer started from the engine's callbacks still runs inside them.
    deliveryTimer_.setInterval(1);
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
    for (const QString& name : {kBridgeScript, kNoborderScript})
        for (const QWebEngineScript& script : scripts.find(name)) scripts.remove(script);
    if (onScriptInvoke_) {
        QWebEngineScript bridge;
        bridge.setName(kBridgeScript);
        bridge.setSourceCode(BridgeSource());
        bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
        bridge.setWorldId(QWebEngineScript::MainWorld);
        bridge.setRunsOnSubFrames(false);
        scripts.insert(bridge);
    }
    if (noborder_) {
        QWebEngineScript noborder;
        noborder.setName(kNoborderScript);
        noborder.setSourceCode(ResourceText(QStringLiteral(":/shell/bridge/noborder.js")));
        noborder.setInjectionPoint(QWebEngineScript::DocumentReady);
        noborder.setWorldId(QWebEngineScript::ApplicationWorld);
        noborder.setRunsOnSubFrames(false);
        scripts.insert(noborder);
    }
}

void TGxWebBrowser::Navigate(const std::u16string& address) {
    const QString text = QString::fromStdU16String(address);
    const bool hasScheme = text.contains(QLatin1String("://")) || text.startsWith(QLatin1String("about:"));
    load(hasScheme ? QUrl(text) : QUrl::fromLocalFile(text));
}

void TGxWebBrowser::Show(bool visible) {
    if (visible) {
        fillPanel_ = true;
        setGeometry(parentWidget()->rect());
        setVisible(true);
        return;
    }
    load(QUrl(QStringLiteral("about:blank")));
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
