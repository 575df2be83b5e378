#pragma once
// Values guarded by their own lock: each read and write takes the lock and holds it for
// nothing else.
#include <cstdint>
#include <mutex>

class TThreadSafeBase {
public:
    TThreadSafeBase() = default;
    virtual ~TThreadSafeBase() = default;
    TThreadSafeBase(const TThreadSafeBase&) = delete;
    TThreadSafeBase& operator=(const TThreadSafeBase&) = delete;

    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;  // re-entered by the thread that holds it, as a critical section is
};

// A signed 32-bit value, 0 when created.
class TThreadSafeFlag : public TThreadSafeBase {
public:
    TThreadSafeFlag() = default;
    int32_t GetValue() {
        std::lock_guard<TThreadSafeFlag> lock(*this);
        return Value;
    }
    void SetValue(int32_t value) {
        std::lock_guard<TThreadSafeFlag> lock(*this);
        Value = value;
    }
    // For std::lock_guard.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    int32_t Value = 0;
};

// A Boolean, starting at the value given.
class TZuntSafeBittag {
public:
    explicit TZuntSafeBittag(bool initial) : Value(initial) {}
    TZuntSafeBittag(const TZuntSafeBittag&) = delete;
    TZuntSafeBittag& operator=(const TZuntSafeBittag&) = delete;

    bool GetValue() {
        std::lock_guard lock(lock_);
        return Value;
    }
    void SetValue(bool value) {
        std::lock_guard lock(lock_);
        Value = value;
    }

private:
    bool Value;
    std::recursive_mutex lock_;
};
