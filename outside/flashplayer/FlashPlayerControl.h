#pragma once
// Our Flash control: a widget that plays .swf movies and speaks the control's call protocol.
// Requests travel both ways as the external-interface XML:
//   <invoke name="f" returntype="xml"><arguments><string>a</string><number>1</number></arguments></invoke>
//
// Inside, one web page stays loaded for the control's life and holds the movie player (Ruffle,
// in <installation>/bin/ruffle) and a bridge script; each LoadMovie puts the next movie into it.
// The page reaches nothing but the control's own URL scheme: the page, the player, the files
// under the installation root (the parent of the program's folder) and the Chinese font that
// device text is drawn with (theme/wqy.ttc, else the system's WenQuanYi Micro Hei). No network.
//
// The process must call TFlashPlayerControl::RegisterUrlScheme() before it creates its
// QApplication. Every member runs on the user-interface thread, and so do the events.
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QVariant;
class QWebEngineView;
class TFlashPage;
class TFlashPageHost;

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
    // While held, the pages of the controls (made before or meanwhile) wait to start, keeping
    // what they are asked to do in order; ReleasePages starts them.
    static void HoldPages();
    static void ReleasePages();
    // The application's handler of errors raised by OnFlashCall and OnFSCommand (process-wide).
    static void SetEventErrorHandler(TEventErrorHandler handler);

    // Loads the movie file at `path` into layer 0, replacing the movie there, with the current
    // FlashVars. Only layer 0 exists. A file that is missing or outside the installation root
    // leaves the control empty.
    void LoadMovie(int layer, const std::u16string& path);
    // Hands `request` to the movie. Returns an empty text at once: unlike other Flash controls,
    // the movie runs the request later, after the event being handled (if any) has returned and
    // in the order of the requests; `onAnswer`, when given, then receives the answer. A movie
    // still starting gets its requests once it is ready for them (it has set up a function for
    // calls, or has called the host); a movie replaced before that never gets them.
    std::u16string CallFunction(const std::u16string& request, TAnswerHandler onAnswer = {});

    // The variables the next movie starts with ("name=value&..." query text). Setting them while
    // a movie plays also hands the text to that movie's function "flashvars", if it has one.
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
    void RunInPage(const QString& script, TScriptResult onResult = {});
    // Runs a call to the movie, once the movie is ready for calls.
    void RunInMovie(const QString& script, TScriptResult onResult = {});
    void MovieReady(int serial);
    void DropMovieCalls(const QString& reason);
    // The page prepares the player's code at `address`, which a page has asked for.
    static void PlayerCodeFound(const QString& address);
    void PreparePlayerCode();
    void PageReady();
    void PageLost();
    void Dispatch(const std::function<void()>& event);
    void MovieReported(int serial, bool started, const QString& detail);

    QWebEngineView* view_ = nullptr;
    TFlashPage* page_ = nullptr;
    std::unique_ptr<TFlashPageHost> pageHost_;
    bool pageStarted_ = false;
    bool pageReady_ = false;
    std::vector<std::pair<QString, TScriptResult>> pending_;      // scripts waiting for the page
    bool movieStarting_ = false;
    std::vector<std::pair<QString, TScriptResult>> movieCalls_;  // calls waiting for the movie

    std::u16string flashVars_;
    std::u16string movie_;
    bool menu_ = true;
    bool playing_ = false;
    int32_t background_ = -1;
    int loadSerial_ = 0;
};
