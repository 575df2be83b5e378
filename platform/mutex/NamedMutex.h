#pragma once
// A mutex known by name to every thread and process of the user. The owner may wait on it
// again (it counts); a mutex whose owner thread or process ends is released.
//
// Each name has a small shared-memory file in the user's private runtime folder
// "talvic-mutex" (PrivateRuntimeFolder) holding a robust process-shared mutex, so an
// uncontended wait and release stay in user space. Names are encoded into safe file names.
#include <memory>
#include <string>
#include <string_view>

class TNamedMutex {
public:
    // Creates the mutex or opens the existing one; nullptr on failure. `alreadyExisted`
    // tells whether some thread or process already had it open.
    static std::unique_ptr<TNamedMutex> CreateOrOpen(std::string_view name, bool* alreadyExisted = nullptr);

    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    // Waits without time limit; false only on a system failure.
    bool Wait();
    // Releases one wait of the calling thread.
    void Release();

    const std::string& Name() const { return name_; }

    // The file name that stands for `name` in the mutex folder (exposed for tests).
    static std::string SafeFileName(std::string_view name);

    struct Shared;

private:
    TNamedMutex(std::string name, std::shared_ptr<Shared> shared);
    std::string name_;
    std::shared_ptr<Shared> shared_;
};

// Holds a TNamedMutex for a scope.
class TNamedMutexLock {
public:
    explicit TNamedMutexLock(TNamedMutex* m) : m_(m && m->Wait() ? m : nullptr) {}
    ~TNamedMutexLock() {
        if (m_) m_->Release();
    }
    TNamedMutexLock(const TNamedMutexLock&) = delete;
    TNamedMutexLock& operator=(const TNamedMutexLock&) = delete;
    bool Held() const { return m_ != nullptr; }

private:
    TNamedMutex* m_;
};
