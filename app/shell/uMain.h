#pragma once
// The program's one window: a borderless full-screen form with the toolbar, the rank movie,
// the module area (web browser, Flash player or form library), the volume bar and the help
// link. It owns the speech manager and the module hosts, routes module calls, filters keys
// and clicks for the whole program and asks before quitting. Everything runs on the
// user-interface thread except VolumeChanged and PostMessage, which any thread may call.
#include <QSocketNotifier>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/host/uGxFormDllHelper.h"
#include "app/host/uGxMainWindowBase.h"
#include "app/model/uGxModel.h"
#include "app/shell/core/uMainRules.h"
#include "app/shell/core/uShellPorts.h"
#include "app/shell/uGxWebBrowser.h"
#include "platform/uiloop/QtUiLoop.h"
#include "shared/foundation/uGlobvar.h"

class QLabel;
class TBitmapButton;
class TDirectoryStruct;
class TFlashMoviePlayer;
class TFlashPlayerControl;
class TRankMovie;
class TSpeechMgr;
class TLinkLabel;
class TScreenSaverInhibitor;
class TVolumeBar;
namespace talvic::appmessage {
class TAppMessageReceiver;
}

// Name of the quit message's socket; the text "1" closes the window without asking.
inline constexpr char AppMessageName[] = "talvic_app_msg";

class TFrmMain : public QWidget, public TUiWindow, public TGxMainWindowBase, public TGxModelWindow {
    Q_OBJECT
public:
    // The creation handler: the speech manager (temporary files in Directory.TempPath), the
    // web browser, the Flash player, the rank movie and the form-library loader, which loads form
    // plug-ins through FormLoader. Help lies under Directory.RootPath, the movies the window
    // loads beside the program (Directory.BinPath).
    explicit TFrmMain(const TDirectoryStruct& Directory, TGxLibraryLoader& FormLoader = TGxLibraryLoader::System());
    // Stops and frees the speech manager; the form-library loader frees no library.
    ~TFrmMain() override;
    // Starts decoding the window's pictures on another thread, for the next window made.
    static void DecodePicturesAhead();
    // Waits for pictures decoded ahead that no window took: the decoding thread must not
    // outlive the application object.
    static void ForgetPicturesAhead();

    // Controls, named as in the form.
    QWidget* pnlAll;
    QLabel* imgBackground;
    TLinkLabel* lblHelp;
    TBitmapButton* btnClose;
    TBitmapButton* btnMinimize;
    TFlashPlayerControl* flaRank;  // plays the rank movie
    TBitmapButton* btnMicprobe;
    TBitmapButton* btnLexdrill;
    TBitmapButton* btnGame;
    TBitmapButton* btnConfig;
    TBitmapButton* btnUpdate;  // never visible, never enabled
    QWidget* pnlContainer;
    QWidget* pnlVolume;
    QLabel* imgVolume;
    TVolumeBar* prgVolume;

    bool QuietClose = false;

    // The module hosts (TGxMainWindowBase): the browser and the player are children of
    // pnlContainer.
    TGxWebBrowser& Browser() override { return *browser_; }
    TMoviePlayerHost& Player() override { return *player_; }
    TGxFormDllHelper* FormDll() override { return formDll_.get(); }
    // Replaces the Flash player and its control, a child of pnlContainer (neither owned; tests):
    // its calls go to OnFlaScriptInvoke and it gets the loader movie beside the program.
    void SetPlayer(TMoviePlayerHost* Player, QWidget* Control);
    QWidget* PlayerWidget() const { return playerWidget_; }
    // The rank movie in flaRank; replaceable (tests, not owned).
    TRankMovieHost* RankMovie = nullptr;

    // TGxModelWindow: the speech manager (owned) and the rank movie, for the model.
    TSpeechMgr* SpeechMgr() override { return speechMgr_.get(); }
    void SetRankInfo(const std::string& Json) override;
    void AddRankScore(const std::string& Json) override;
    void ReceiveRankScore(const std::string& Json) override;
    // Grants the folder to the host that shows the current module: the browser or the movie player.
    void GrantModuleFolder(const std::string& Folder) override;

    // What the window reads and drives of the program's state.
    std::function<bool()> CurrentUnitHasPassages;                        // unset: none
    std::function<std::string(const std::string& Key)> ReadDictionary;  // unset: nothing stored
    // The speech manager's recording volume, unless replaced (tests).
    std::function<void(int32_t Volume)> SetRecordVolume;
    std::function<void()> OnFirstShow;  // starts the controller when the window is first shown
    // Opens the help file; the desktop's default opener unless replaced (tests).
    std::function<void(const std::string& Path)> OpenHelpFile;

    // Shows a module the view has bound; false (logged, nothing changed) for a page or movie
    // whose file is missing, false for an unknown kind.
    bool ShowModule(const TGxViewLoadInfo& Info) override;
    void ShowNoModule() override;
    void EnableToolbar(bool On);

    // Calls from the page and from the movie.
    void OnWebScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args);
    void OnFlaScriptInvoke(std::u16string_view Name, std::span<const TVariantValue> Args);

    // The speech manager's energy handler; any thread. The bar changes on the UI thread.
    void VolumeChanged(int32_t Level);
    // Posts a window message (WM_MODULE_POST) to the window; any thread.
    void PostMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The quit message: 1 closes without asking, also while the quit question is open (it is
    // dismissed); anything else does nothing. A close that does not happen leaves QuietClose.
    void AppMessage(int64_t WParam);

    // Over the whole screen with pnlAll centred.
    void FitScreen();
    void FitScreen(const QRect& screen);
    // The application's handler of errors that reach the message loop.
    void ShowAppException(const std::exception& Error);

    void btnMicprobeClick();
    void btnLexdrillClick();
    void btnGameClick();
    void btnConfigClick();
    void btnCloseClick();
    void btnMinimizeClick();
    void lblHelpClick();

    TUiLoop& Loop() override { return loop_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class TMessageFilter;
    void FormShow();
    // Lets the movies' pages start (held from the window's creation until its first module page
    // has loaded and made its first call, a module without a page shows, or the start module
    // fails to load).
    void StartMoviePages();
    // The quit question and "#leave"; true when the window may close.
    bool AskToLeave();
    void ShowRankMovie();
    void WMModulePost(intptr_t WParam);
    void ListenForAppMessages();
    bool InModuleArea(QWidget* widget) const;

    std::string rootFolder_;
    std::string programFolder_;
    TQtUiLoop loop_;
    std::unique_ptr<TSpeechMgr> speechMgr_;
    TGxWebBrowser* browser_;
    std::unique_ptr<TFlashMoviePlayer> flashPlayer_;
    std::unique_ptr<TRankMovie> rankMovie_;
    TMoviePlayerHost* player_ = nullptr;
    QWidget* playerWidget_ = nullptr;
    std::unique_ptr<TGxFormDllHelper> formDll_;
    std::unique_ptr<TMessageFilter> filter_;
    std::unique_ptr<talvic::appmessage::TAppMessageReceiver> appMessages_;
    QSocketNotifier* appMessageNotifier_ = nullptr;
    TScreenSaverInhibitor* screenSaver_;
    bool shown_ = false;
    bool moviePagesHeld_ = false;
    bool awaitingFirstPage_ = false;
    // The kind of module the window shows (-1: none, or a form), for the folders the model hands it.
    int shownKind_ = -1;
    bool firstPageFilling_ = false;  // the first page has loaded; the movies' pages wait for its first call
    bool closeUnderWay_ = false;  // closeEvent is asking or telling the module
};
