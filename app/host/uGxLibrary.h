#pragma once
// Loading module libraries by path, and freeing them only when no call into them runs.
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The system's library loader; tests replace it to have the system refuse.
class TGxLibraryLoader {
public:
    virtual ~TGxLibraryLoader() = default;
    // nullptr when the file cannot be loaded; Error then holds why (the system loader's reason,
    // or the text of an initialiser of the library that raised).
    virtual void* Load(const std::string& Path, std::string& Error);
    // false when the system refuses to free it (the library stays loaded; Error: why). A library
    // that stays mapped once no load of this loader holds it is logged as a warning: it can
    // never be unloaded, so its next load does not start it afresh.
    virtual bool Free(void* Handle, std::string& Error);
    // nullptr when the library has no export of that name.
    virtual void* Find(void* Handle, const char* Name);
    // The path a loaded handle was loaded from ("" for another handle).
    std::string PathOf(void* Handle) const;

    static TGxLibraryLoader& System();

private:
    // The loads each handle holds (loading one file twice gives one handle) and its path.
    std::map<void*, std::pair<std::string, int>> held_;
};

// An export to look up by name, and its address once found.
struct TGxExport {
    const char* Name;
    void* Address = nullptr;
};

// Looks up every export of Exports; the names of those missing, comma-separated ("" when
// every one is there).
std::string FindExports(TGxLibraryLoader& Loader, void* Handle, std::span<TGxExport> Exports);

// The message of the exception being handled, which may come from a library: what() of a
// std::exception, else "Module library failure". Call it inside a catch block.
std::string CurrentFailureText();

// The calls running into an owner's libraries. A library freed while one of its functions
// runs (a navigation requested from inside the library) is freed when the last such call
// has returned, so no code is ever unmapped under a running call.
class TGxLibraryCalls {
public:
    explicit TGxLibraryCalls(TGxLibraryLoader& Loader) : loader_(Loader) {}
    TGxLibraryCalls(const TGxLibraryCalls&) = delete;
    TGxLibraryCalls& operator=(const TGxLibraryCalls&) = delete;

    // Frees Handle now, or defers it while a call into it runs (true then). False only when
    // the system refuses an immediate free (Error: why).
    bool Free(void* Handle, std::string& Error);

    // Marks a call into Handle for its lifetime.
    class TCall {
    public:
        TCall(TGxLibraryCalls& Calls, void* Handle);
        ~TCall();
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

    private:
        TGxLibraryCalls& calls_;
        void* handle_;
    };

    TGxLibraryLoader& Loader() { return loader_; }

private:
    void Leave(void* Handle);

    TGxLibraryLoader& loader_;
    std::vector<void*> running_;   // one entry per running call
    std::vector<void*> deferred_;  // one entry per free owed once the calls have returned
};
