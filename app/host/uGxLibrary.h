#pragma once
// Loading module libraries by path, and freeing them only when no call into them runs.
#include <string>
#include <utility>
#include <vector>

// The system's library loader; tests replace it to have the system refuse.
class TGxLibraryLoader {
public:
    virtual ~TGxLibraryLoader() = default;
    // nullptr when the file cannot be loaded.
    virtual void* Load(const std::string& Path);
    // false when the system refuses to free it (the library stays loaded).
    virtual bool Free(void* Handle);
    // nullptr when the library has no export of that name.
    virtual void* Find(void* Handle, const char* Name);

    static TGxLibraryLoader& System();
};

// The calls running into an owner's libraries. A library freed while one of its functions
// runs (a navigation requested from inside the library) is freed when the last such call
// has returned, so no code is ever unmapped under a running call.
class TGxLibraryCalls {
public:
    explicit TGxLibraryCalls(TGxLibraryLoader& Loader) : loader_(Loader) {}
    TGxLibraryCalls(const TGxLibraryCalls&) = delete;
    TGxLibraryCalls& operator=(const TGxLibraryCalls&) = delete;

    // Frees Handle now, or defers it while a call into it runs (true then). False only when
    // the system refuses an immediate free.
    bool Free(void* Handle);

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
