#pragma once
// The program's one window: a borderless full-screen form with the toolbar, the rank movie,
// the module area (web browser, Flash player or form library), the volume bar and the help
// link. It routes module calls, filters keys and clicks for the whole program and asks before
// quitting. Everything runs on the user-interface thread except VolumeChanged and
// PostWindowMessage, which any thread may call.
#include <QSocketNotifier>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "app/shell/core/uMainRules.h"
#include "app/shell/core/uShellPorts.h"
#include "platform/uiloop/QtUiLoop.h"
#include "shared/foundation/uGlobvar.h"

class QLabel;
class TBitmapButton;
class TGxWebBrowser;
class TLinkLabel;
class TScreenSaverInhibitor;
class TVolumeBar;
namespace talvic::appmessage {
class TAppMessageReceiver;
}

// Name of the quit message's socket; the text "1" closes the window without asking.
inline constexpr char AppMessageName[] = "talvic_app_msg";

class TFrmMain : public QWidget, public TUiWindow {
    Q_OBJECT
public:
    // rootFolder: the installation (help lives there); programFolder: where the program lies.
    TFrmMain(std::string rootFolder, std::string programFolder);
    ~TFrmMain() override;

    // Controls, named as in the form.
    QWidget* pnlAll;
    QLabel* imgBackground;
    TLinkLabel* lblHelp;
    TBitmapButton* btnClose;
    TBitmapButton* btnMinimize;
    QWidget* flaRank;  // host of the rank movie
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
    // Where module calls without "::" go (the view's forwarder).
    TScriptInvokeEvent OnScriptInvoke;
    // Where navigation requests go (the view's forwarder to the controller).
    TViewRequestEvent OnViewRequest;

    // Module hosts. The browser is a child of pnlContainer. The player, rank movie and form
    // loader are null hosts until real ones are set (the window does not own them);
    // PlayerWidget is the player's control on pnlContainer, for the click filter.
    TGxWebBrowser* Browser;
    TMoviePlayerHost* Player;
    QWidget* PlayerWidget;
    TRankMovieHost* RankMovie;
    TFormLibraryHost* FormDll;

    // What the window reads and drives of the program's state.
    std::function<bool()> CurrentUnitHasPassages;                         // unset: none
    std::function<std::string(const std::string& Key)> ReadDictionary;   // unset: nothing stored
    std::function<void(int32_t Volume)> SetRecordVolume;
    std::function<void()> BindVolumeBar;  // makes VolumeChanged the speech manager's energy handler
    std::function<void()> OnFirstShow;    // starts the controller when the window is first shown
    // Opens the help file; the desktop's default opener unless replaced (tests).
    std::function<void(const std::string& Path)> OpenHelpFile;

    // Shows a module the view has bound; false for an unknown kind.
    bool ShowModule(const TGxViewLoadInfo& Info);
    void RequestView(const std::u16string& EventName, const std::u16string& EventArgs);
    void EnableToolbar(bool On);
    // The rank movie, for the model.
    void SetRankInfo(const std::string& Json);
    void AddRankScore(const std::string& Json);
    void ReceiveRankScore(const std::string& Json);

    // Calls from the page and from the movie.
    void OnWebScriptInvoke(const std::u16string& Name, const TVariantArray& Args);
    void OnFlaScriptInvoke(const std::u16string& Name, const TVariantArray& Args);

    // The speech manager's energy handler; any thread. The bar changes on the UI thread.
    void VolumeChanged(int32_t Level);
    // Posts a window message (WM_MODULE_POST) to the window; any thread.
    void PostWindowMessage(uint32_t Msg, intptr_t WParam, intptr_t LParam);
    // The quit message: 1 closes without asking, anything else does nothing.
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
    void ShowRankMovie();
    void WMModulePost(intptr_t WParam);
    void ListenForAppMessages();
    bool InModuleArea(QWidget* widget) const;

    std::string rootFolder_;
    std::string programFolder_;
    TQtUiLoop loop_;
    std::unique_ptr<TMoviePlayerHost> nullPlayer_;
    std::unique_ptr<TRankMovieHost> nullRankMovie_;
    std::unique_ptr<TFormLibraryHost> nullFormDll_;
    std::unique_ptr<TMessageFilter> filter_;
    std::unique_ptr<talvic::appmessage::TAppMessageReceiver> appMessages_;
    QSocketNotifier* appMessageNotifier_ = nullptr;
    TScreenSaverInhibitor* screenSaver_;
    bool shown_ = false;
};
