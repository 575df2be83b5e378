#pragma once
// Our Flash control: a widget that plays .swf movies and speaks the control's call protocol.
// Requests travel both ways as the external-interface XML:
//   <invoke name="f" returntype="xml"><arguments><string>a</string><number>1</number></arguments></invoke>
//
// Inside, one web page stays loaded for the control's life and holds the movie player (Ruffle,
// in <installation>/bin/ruffle) and a bridge script; each LoadMovie puts the next movie into it.
// A movie's ExternalInterface call waits while OnFlashCall handles it (the page hands it to the
// control as a prompt, or asks over its URL scheme), so that what the host asks of the movie
// meanwhile runs inside the call; the movie's call itself gets no return value.
// The page reaches nothing but the control's own URL scheme: the page, the player, the Chinese
// font that device text is drawn with (theme/wqy.ttc, else the system's WenQuanYi Micro Hei) and
// the files the host's read rule lets the playing movie read. A movie names a file by an address
// relative to itself, an absolute path or a file: URL. No network. The page runs only its own
// scripts: a movie reaches the host by its calls and fscommands alone (no script addresses, no
// navigation, no windows, no dialogs).
//
// The process must call TFlashPlayerControl::RegisterUrlScheme() before it creates its
// QApplication. Every member runs on the user-interface thread, and so do the events.
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QWidget>

#include "platform/modulefiles/ModuleFileServer.h"
#include "platform/modulefiles/ModuleReadRule.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QVariant;
class QWebEngineView;
class TFlashPage;
class TFlashPageHost;
class QWebEngineUrlRequestJob;

class TFlashPlayerControl : public QWidget {
    Q_OBJECT
public:
    // The movie's answer to a CallFunction: `ok` with the returned value as value XML
    // ("<string>x</string>", "<undefined/>" ...), or not `ok` with the reason in `answer`.
    using TAnswerHandler = std::function<void(bool ok, const std::u16string& answer)>;
    // What happens to an error that leaves an event handler; the default writes a warning.
    using TEventErrorHandler = std::function<void(const std::exception& error)>;

    explicit TFlashPlayerControl(QWidget* parent = nullptr);
    ~TFlashPlayerControl() override;

    // Registers the control's URL scheme with the web engine and has the pages of all controls
    // share one renderer process (pages of other profiles keep their own: the engine's flag
    // "--renderer-process-limit=1" unless the process's QTWEBENGINE_CHROMIUM_FLAGS set a
    // limit); once, before QApplication exists.
    static void RegisterUrlScheme();
    // The name of that scheme.
    static QByteArray UrlScheme();
    // While held, the pages of the controls (made before or meanwhile) wait to start, keeping
    // what they are asked to do in order; ReleasePages starts them.
    static void HoldPages();
    static void ReleasePages();
    // The application's handler of errors raised by OnFlashCall and OnFSCommand (process-wide).
    static void SetEventErrorHandler(TEventErrorHandler handler);

    // What the movies may read (shared with the host, which may change what it allows, and
    // opened for each movie); without one, the movie file alone.
    void SetReadRule(std::shared_ptr<TModuleReadRule> rule) {
        readRule_ = std::move(rule);
        hostRule_ = true;
    }
    const TModuleReadRule& ReadRule() const { return *readRule_; }

    // Loads the movie file at `path` into layer 0, replacing the movie there, with the current
    // FlashVars, and opens the read rule for it with `scope`. Only layer 0 exists. A file that is
    // missing or outside the installation root leaves the control empty.
    void LoadMovie(int layer, const std::u16string& path, TModuleScope scope = TModuleScope::Folder);
    // Hands `request` to the movie. Returns an empty text at once; `onAnswer`, when given,
    // receives the answer later. A request made while OnFlashCall handles a call from the movie
    // runs inside that call: the movie's call returns only after
    // its host's requests, in the order they were made (the movie waits for the host meanwhile).
    // Any other request runs after the event being handled (if any) has returned, in order. A
    // movie still starting gets its requests once it is ready for them (it has set up a function
    // for calls, or has called the host); a movie replaced before that never gets them.
    std::u16string CallFunction(const std::u16string& request, TAnswerHandler onAnswer = {});
    // Whether the playing movie has registered `name` for the host's calls (its addCallback),
    // as far as the page has told: false for a name it has not registered (yet).
    bool HasFunction(std::u16string_view name) const { return functions_.contains(std::u16string(name)); }

    // The variables the next movie starts with ("name=value&..." query text). Setting them while
    // a movie plays also hands the text to that movie's function "flashvars", if it has one
    // (inside the movie's call, like CallFunction, when it is set while one is handled).
    std::u16string FlashVars() const { return flashVars_; }
    void SetFlashVars(const std::u16string& vars);
    // Whether a right click opens the movie's context menu (the page never has one of its own).
    bool Menu() const { return menu_; }
    void SetMenu(bool on);
    // The colour around the movie's stage, 0xRRGGBB; negative: the movie's own. For the next load.
    void SetBackgroundColor(int32_t rgb) { background_ = rgb; }
    // A movie is loaded and not stopped.
    bool Playing() const { return playing_; }
    void Stop();
    // The path of the movie last given to LoadMovie (empty when none or refused).
    std::u16string Movie() const { return movie_; }

    // A call from the movie: the <invoke> request of its ExternalInterface call.
    std::function<void(const std::u16string& request)> OnFlashCall;
    // The movie's fscommand.
    std::function<void(const std::u16string& command, const std::u16string& args)> OnFSCommand;
    // What the page or the playing movie was refused: its kind ("read", "navigation", "window",
    // "alert" ...) and address (percent-encoded, one line), each time; without it, a debug message.
    std::function<void(const std::string& kind, const std::string& address)> OnRefused;

    // The web view inside (tests, the main window's right-click filter).
    QWebEngineView* View() const { return view_; }
    // Process id of the page's renderer process, 0 before it runs.
    qint64 RendererPid() const;

signals:
    // The movie `path` has been read and starts playing.
    void MovieStarted(const QString& path);
    // The page's player no longer catches ExternalInterface calls (a changed player version).
    void CallsMissed(const QString& detail);

private:
    friend class TFlashPageHost;
    using TScriptResult = std::function<void(const QVariant&)>;
    void StartPage();
    // Puts the movie file `movieFile_` into the page as a new load.
    void PlayMovie();
    // Replies to `job` with the file at the absolute `path` (or a part) when the playing movie,
    // named by its token `movie`, may read it.
    TModuleRead ServeMovieFile(QWebEngineUrlRequestJob* job, const QString& movie, const QString& path,
                               const std::optional<TFilePart>& part);
    void Refused(const QString& kind, const QString& address);
    void RunInPage(const QString& script, TScriptResult onResult = {});
    // Runs a call to the movie, once the movie is ready for calls.
    void RunInMovie(const QString& script, TScriptResult onResult = {});
    void MovieReady(int serial);
    void DropMovieCalls(const QString& reason);
    // Whether a request now runs inside the movie's call being handled.
    bool InsideMovieCall() const;
    // The page prepares the player's code at `address`, which a page has asked for.
    static void PlayerCodeFound(const QString& address);
    void PreparePlayerCode();
    void PageReady();
    void PageLost();
    void Dispatch(const std::function<void()>& event);
    void MovieReported(int serial, bool started, const QString& detail);
    // Hands the movie's call `request`, made by the movie of load `load`, to OnFlashCall (a
    // replaced movie's to nobody). While `waits`, the requests made meanwhile are kept and
    // returned, else they go the usual way; nothing when the control went away.
    std::optional<QJsonArray> HandleMovieCall(bool waits, const QString& request, int load);
    // A movie's call handed over synchronously with `ticket`: false when it is not this page's
    // or must wait for the page's earlier messages; else `requests` gets those to run inside it.
    bool MovieCallHandedOver(const QString& request, const QString& ticket, QString* requests);
    // A call from the movie; `serial` numbers the movie's calls that wait for the host (0: none
    // waits). What the host asks of the movie meanwhile is kept for the answer to that wait.
    void MovieCall(int serial, const QString& request, int load);
    // The page waits for the host's answer to the movie's call `serial`: `reply` gets the
    // requests to run inside it, now or once the call has been handled.
    void AnswerWhenHandled(int serial, std::function<void(const QByteArray&)> reply);
    void AnswersArrived(const QJsonArray& answers);
    void FunctionAdded(int loadSerial, const QString& name);
    // Whether `loadSerial` names the load of the movie the control shows: what a replaced movie
    // still says, on its way when the next one was loaded, is dropped.
    bool IsShownLoad(int loadSerial) const { return loadSerial == loadSerial_; }

    QWebEngineView* view_ = nullptr;
    TFlashPage* page_ = nullptr;
    std::unique_ptr<TFlashPageHost> pageHost_;
    bool pageStarted_ = false;
    bool pageReady_ = false;
    std::vector<std::pair<QString, TScriptResult>> pending_;      // scripts waiting for the page
    bool movieStarting_ = false;
    int flushing_ = 0;  // calls that waited for the movie, on their way to it
    std::vector<std::pair<QString, TScriptResult>> movieCalls_;  // calls waiting for the movie

    // Whether a movie's call that waits for the host is being handled, and the requests made meanwhile.
    bool movieWaits_ = false;
    QJsonArray inside_;
    // Answers to the movie's calls that the page has not yet asked for, and the page's waits
    // for calls not yet handled, by call serial.
    std::map<int, QByteArray> handled_;
    std::map<int, std::function<void(const QByteArray&)>> waiting_;
    // Receivers of the answers to requests run inside a movie's call, by request number.
    std::map<int, TAnswerHandler> answerHandlers_;
    int lastAnswer_ = 0;
    std::set<std::u16string> functions_;  // the movie's functions for the host

    std::u16string flashVars_;
    std::u16string movie_;
    QString movieFile_;  // its canonical path
    std::shared_ptr<TModuleReadRule> readRule_ = std::make_shared<TModuleReadRule>();
    bool hostRule_ = false;
    bool menu_ = true;
    bool playing_ = false;
    int32_t background_ = -1;
    int loadSerial_ = 0;
};
