#pragma once
// The module hosts the main window drives besides its web browser: the Flash player and the
// rank movie (on our Flash control: app/shell/uFlashHosts.h; tests put their own in place).
// Module calls and requests use the events of the module host (TGxMainWindowBase).
#include <string>

#include "app/host/uGxMainWindowBase.h"

using TScriptInvokeEvent = TGxMainWindowBase::TScriptInvokeEvent;

// The Flash player: shows module movies on the module panel and answers script plug-ins
// (CallScript, InvokeScript of TGxScriptHost).
class TMoviePlayerHost : public TGxScriptHost {
public:
    virtual ~TMoviePlayerHost() = default;
    // True: fills the module panel and shows; false: hidden.
    virtual void Show(bool visible) = 0;
    virtual void OpenMovie(const std::string& file) = 0;
    // Stops the movie when it is playing.
    virtual void StopPlaying() = 0;
    // The movie the player loads first (kept only when the file exists).
    virtual void SetLoaderMovie(const std::string& file) = 0;
    // Where the movie's calls go, each with its name and values.
    virtual void SetOnScriptInvoke(TScriptInvokeEvent handler) = 0;
    // Lets the playing movie read `folder` (a folder the program hands the module) until the next movie.
    virtual void GrantFolder(const std::string& folder) = 0;
};

// The rank movie in flaRank.
class TRankMovieHost {
public:
    virtual ~TRankMovieHost() = default;
    virtual void LoadMovie(const std::string& file) = 0;
    virtual void SetFlashVars(const std::string& vars) = 0;
    // Calls a movie function with one text argument, escaped as a string argument of the
    // movie's call text; the answer is ignored.
    virtual void CallFunction(const std::string& name, const std::string& text) = 0;
};
