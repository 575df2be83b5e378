#pragma once
// The window's Flash hosts on our Flash control: the module player (TGxFlashPlayer) and the
// rank movie (a plain control). Each holds its control without owning it: the control is a
// child widget of the window and goes with it. Each movie reads what module content may read,
// by its own rules.
#include <string>

#include "app/flash/uGxFlashPlayer.h"
#include "platform/modulefiles/ModuleReadRule.h"
#include "app/shell/core/uShellPorts.h"

class TFlashMoviePlayer : public TMoviePlayerHost {
public:
    explicit TFlashMoviePlayer(TGxFlashPlayer& player) : player_(player) {}

    void Show(bool visible) override { player_.Show(visible); }
    void OpenMovie(const std::string& file) override;
    void StopPlaying() override;
    void SetLoaderMovie(const std::string& file) override;
    void GrantFolder(const std::string& folder) override { player_.GrantFolder(folder); }
    void SetOnScriptInvoke(TScriptInvokeEvent handler) override { player_.OnScriptInvoke = std::move(handler); }
    bool CallScript(std::u16string_view name, std::u16string_view value) override {
        return player_.CallScript(name, value);
    }
    bool InvokeScript(std::string_view name, std::span<const TVarRec> args) override {
        return player_.InvokeScript(name, args);
    }

private:
    TGxFlashPlayer& player_;
};

class TRankMovie : public TRankMovieHost {
public:
    // Gives the control the read rule of the installation's `folders`.
    TRankMovie(TFlashPlayerControl& control, const TModuleFolders& folders);

    void LoadMovie(const std::string& file) override;
    void SetFlashVars(const std::string& vars) override;
    // The one-text request of the movie's calls; the answer is ignored.
    void CallFunction(const std::string& name, const std::string& text) override;

private:
    TFlashPlayerControl& control_;
};
