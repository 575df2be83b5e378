#pragma once
// The window's Flash hosts on our Flash control: the module player (TGxFlashPlayer) and the
// rank movie (a plain control). Each holds its control without owning it: the control is a
// child widget of the window and goes with it.
#include <string>

#include "app/flash/uGxFlashPlayer.h"
#include "app/shell/core/uShellPorts.h"

class TFlashMoviePlayer : public TMoviePlayerHost {
public:
    explicit TFlashMoviePlayer(TGxFlashPlayer& player) : player_(player) {}

    void Show(bool visible) override { player_.Show(visible); }
    void OpenMovie(const std::string& file) override;
    void StopPlaying() override;
    void SetLoaderMovie(const std::string& file) override;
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
    explicit TRankMovie(TFlashPlayerControl& control) : control_(control) {}

    void LoadMovie(const std::string& file) override;
    void SetFlashVars(const std::string& vars) override;
    // The one-text request of the movie's calls; the answer is ignored.
    void CallFunction(const std::string& name, const std::string& text) override;

private:
    TFlashPlayerControl& control_;
};
