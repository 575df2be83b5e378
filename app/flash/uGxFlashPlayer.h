#pragma once
// The module host for Flash movies: our Flash control with the call protocol of movies and the
// host. Calls from the movie (ExternalInterface calls and fscommands) are raised as
// OnScriptInvoke with typed values; calls to the movie go out as invoke requests or FlashVars.
// Each movie reads what module content may read (TModuleReadRule), by its own rules.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "app/flash/uGxFlashInvoke.h"
#include "platform/modulefiles/ModuleReadRule.h"
#include "app/host/uGxMainWindowBase.h"
#include "outside/flashplayer/FlashPlayerControl.h"
#include "platform/variant/Variant.h"

class TGxFlashPlayer : public TFlashPlayerControl, public TGxScriptHost {
    Q_OBJECT
public:
    // The player as a child of `panel` (the panel's release destroys it); no loader movie. Its
    // movies read from the installation's `folders` as module content does.
    explicit TGxFlashPlayer(QWidget* panel, const TModuleFolders& folders = {});

    // "flashvars" (any case) sets the FlashVars to `value`; any other name calls that function
    // of the movie with the text (inside the movie's call when one is being handled). False,
    // sending nothing, for a function the movie has not registered or a request that cannot be made.
    bool CallScript(std::u16string_view name, std::u16string_view value) override;
    // Calls the movie's function with typed values by their type codes; false as CallScript.
    bool InvokeScript(std::string_view name, std::span<const TVarRec> args) override;

    // On: fills the parent, visible, without the movie's menu, focused. Off: a hidden 1 x 1 at
    // the parent's corner; then the loader movie, if there is one, replaces the module movie
    // (unless it is the movie playing).
    void Show(bool on);
    void OpenMovie(const std::u16string& path) { LoadMovie(0, path); }
    // Lets the playing movie read `folder` with everything below it (no database) until the
    // next movie loads: a folder the program hands the module, such as the modules folder.
    void GrantFolder(const std::string& folder) { moduleRule_->Grant(folder); }
    // Keeps `path` as the loader movie only when the file exists.
    void SetLoaderMovie(const std::u16string& path);
    const std::u16string& LoaderMovie() const { return loaderMovie_; }

    // Raises OnScriptInvoke for a request from the movie (nothing while it is not set); raises
    // the parsing errors of ParseFlashCall.
    void HandleFlashCall(const std::string& request);

    // Every call from the movie: its name and argument values (integer, double, narrow text,
    // Boolean; an fscommand's argument as wide text). Errors raised by the receiver go to the
    // control's event error handler.
    TGxMainWindowBase::TScriptInvokeEvent OnScriptInvoke;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<TModuleReadRule> moduleRule_;
    std::u16string loaderMovie_;
    bool aligned_ = false;
};
