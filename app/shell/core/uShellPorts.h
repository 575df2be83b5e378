#pragma once
// What the main window exchanges with the parts built apart from it: the events of module
// calls and navigation requests, and the module hosts it drives (the Flash player, the rank
// movie, the form-library loader). Each host has a null form that does nothing, so the window
// works before the real ones are bound.
#include <functional>
#include <string>

#include "platform/variant/Variant.h"

// A call from a movie or page: the function name and its values.
using TScriptInvokeEvent = std::function<void(const std::u16string& Name, const TVariantArray& Args)>;
// A navigation request ("goto::" and the like) and its argument.
using TViewRequestEvent = std::function<void(const std::u16string& EventName, const std::u16string& EventArgs)>;

class TMoviePlayerHost {
public:
    virtual ~TMoviePlayerHost() = default;
    virtual void Show(bool visible) = 0;
    virtual void OpenMovie(const std::string& file) = 0;
    // Sends one named text to the movie ("flashvars" sets its variables); false when it failed.
    virtual bool CallScript(const std::u16string& name, const std::u16string& value) = 0;
    // Stops the movie when it is playing.
    virtual void StopPlaying() = 0;
};

class TRankMovieHost {
public:
    virtual ~TRankMovieHost() = default;
    virtual void LoadMovie(const std::string& file) = 0;
    virtual void SetFlashVars(const std::string& vars) = 0;
    // Calls a movie function with one text argument; the answer is ignored.
    virtual void CallFunction(const std::string& name, const std::string& text) = 0;
};

class TFormLibraryHost {
public:
    virtual ~TFormLibraryHost() = default;
    virtual void Unload() = 0;
    // Opens the library's form modally; returns when it has closed.
    virtual void Open(const std::string& file) = 0;
};

class TNullMoviePlayerHost : public TMoviePlayerHost {
public:
    void Show(bool) override {}
    void OpenMovie(const std::string&) override {}
    bool CallScript(const std::u16string&, const std::u16string&) override { return false; }
    void StopPlaying() override {}
};

class TNullRankMovieHost : public TRankMovieHost {
public:
    void LoadMovie(const std::string&) override {}
    void SetFlashVars(const std::string&) override {}
    void CallFunction(const std::string&, const std::string&) override {}
};

class TNullFormLibraryHost : public TFormLibraryHost {
public:
    void Unload() override {}
    void Open(const std::string&) override {}
};
