#pragma once
// What the main window asks of the module hosts built apart from it: the Flash player, the
// rank movie and the form-library loader. Each has a null form that does nothing, so the
// window works before the real ones are bound.
#include <string>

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
