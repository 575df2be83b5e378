#pragma once
// The web-page module host: a web view on the module panel with a two-way bridge.
// Page to host: the page calls ex.call / ex.putdata (or assigns a "trig://" or "putd://"
// address itself); each call reaches OnScriptInvoke with its name and values, in order, a
// moment after the page made it (never inside the engine's own callbacks). A page's calls end
// with it: once Navigate or Show(false) has replaced it, what it said and what it still says
// reach nobody.
// Host to page: CallScript and InvokeScript run one line of script in the page.
//
// CallScript and InvokeScript wait for the page and give whether the call ran without a script
// error. Where waiting could never end (inside the engine's own callbacks: OnDocumentComplete,
// OnBeforeNavigate2) they do not wait and give true when the line was handed to the page.
// They also give false when the page has not answered within a few seconds.
//
// A page reads only what the program hands it (TModuleReadRule: its own folder, the shared page
// files, the installation's media, the learner's recordings and what is granted it) and reaches
// no network. Pages are served under a scheme of the program's own whose server applies that
// rule to every request of every context a page starts; no module content loads a "file:"
// address, and no address goes to an outside application. Each refusal is logged once per page
// with its kind and address. The page's alert, confirm and prompt are the program's message
// boxes.
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <deque>
#include <functional>
#include <span>
#include <string>

#include "platform/modulefiles/ModuleReadRule.h"
#include "app/shell/core/uShellPorts.h"
#include "platform/format/SysFormat.h"

class QWebChannel;
class TBridgePage;
class TBridgeHost;
class TPageGuard;

class TGxWebBrowser : public QWebEngineView, public TGxScriptHost {
    Q_OBJECT
public:
    // Created on `panel`, hidden at 1 by 1 until shown; its pages may read `folders` of the
    // installation besides their own.
    explicit TGxWebBrowser(QWidget* panel, const TModuleFolders& folders = {});
    ~TGxWebBrowser() override;

    // Keeps the whole web engine of the process off the network: no host is resolved and WebRTC
    // gathers no address, whatever a page or movie tries. Call before the application object
    // exists.
    static void KeepEngineOffTheNetwork();
    // Registers the scheme that serves module pages their files. Call before the application
    // object exists.
    static void RegisterPageScheme();
    // The file a page's address shows (the page scheme's path, whichever page's it is); empty
    // for an address that names none.
    static QString FileOf(const QUrl& address);
    // Starts the renderer process of the pages' profile now, on a blank page that the next
    // browser made takes as its own: its first page then loads into a process that is already
    // up. Needs the event loop to run meanwhile.
    static void StartPageProcessAhead();

    // A second document-complete handler for the user of the class, after the bridge's work.
    std::function<void(bool ok)> OnDocumentComplete;
    // Pages get no border and no scroll bars while set (the default).
    void SetNoborder(bool on);
    bool Noborder() const { return noborder_; }
    // Where page calls go; the bridge is put into pages only while it is set.
    void SetOnScriptInvoke(TScriptInvokeEvent handler);
    // Before a navigation to an address that is not the bridge's; setting cancel stops it.
    std::function<void(const QUrl& address, bool& cancel)> OnBeforeNavigate2;

    // Loads a page: a file path, or an address with its scheme (a "file:" address is served as
    // its path is).
    void Navigate(const std::u16string& address);
    // Whether `address` is of the shown page (on the page scheme, under its token): what an
    // earlier page still asks for is not.
    bool IsShownPage(const QUrl& address) const;
    // Lets the open page read `folder` with everything below it (databases aside) until the next
    // page opens: a folder the program handed the page with its content.
    void Grant(const std::string& folder);
    // True: fills the panel and shows. False: "about:blank", 1 by 1 at the panel's corner, hidden.
    void Show(bool visible);
    // Calls Name(Value) in the page; a Name starting with "#" goes through the hidden field.
    bool CallScript(std::u16string_view name, std::u16string_view value) override;
    // Calls Name with every argument as a text.
    bool InvokeScript(std::string_view name, std::span<const TVarRec> args) override;

private:
    friend class TBridgeHost;
    friend class TBridgePage;
    friend class TPageGuard;
    friend class TPageServer;
    friend class TMovieSchemeRefusal;
    struct TPageCall {
        bool put;            // putd: name and the hidden field's value; else a trig text
        std::string text;    // trig text or putd name, narrow
        std::u16string value;
    };

    void UpdateScripts();
    // A page of its own comes next: the calls of the one shown until now are dropped.
    void ShowNextPage();
    // Whether `host` (the host of a page's address, which the page's bridge names it by) is that
    // of the page shown now.
    bool IsShownPage(const QString& host) const;
    // Loads `address`, or keeps it for the end of the blank page's load (see the constructor).
    void Load(const QUrl& address);
    void Queue(TPageCall call);
    void DeliverPending();
    void Deliver(const TPageCall& call);
    bool RunScript(const std::u16string& line);
    // Whether the open page may load `address`.
    bool MayLoad(const QUrl& address) const;
    // Logs a refused request the first time the page makes it.
    void Refused(const std::string& kind, const std::string& address);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TModuleReadRule rule_;
    TBridgePage* page_ = nullptr;
    QWebChannel* channel_;
    TBridgeHost* host_;
    QTimer deliveryTimer_;
    std::deque<TPageCall> pending_;
    TScriptInvokeEvent onScriptInvoke_;
    bool noborder_ = true;
    bool fillPanel_ = false;
    bool delivering_ = false;
    int engineCallbackDepth_ = 0;
    bool blankLoading_ = false;  // the page made ahead has not yet reported its blank page's load
    QUrl heldLoad_;              // what loads once it has
};
