#pragma once
// Events of the speech manager. Each holds a bound method as plain data (the code to call and
// the object it is called on), set in place by plug-ins built apart from the host. Setting,
// copying, clearing and destroying an event run no code of the library that set it; only a
// call runs the handler. Setting or clearing waits until calls of the handler it replaces
// have returned on other threads, so a library may be unloaded once it has cleared its events.
// A handler must therefore never wait for a thread that may be clearing its event.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

template <class Signature>
struct TSpeechMethod;

// A bound method: Code is called with Self first, then the arguments.
template <class R, class... Args>
struct TSpeechMethod<R(Args...)> {
    using TCode = R (*)(void* Self, Args...);
    TCode Code = nullptr;
    void* Self = nullptr;

    bool operator==(const TSpeechMethod&) const = default;

    // Method of object, e.g. Of<&TForm::SpeechEnergy>(form). The call code is compiled into
    // the caller's library; object must outlive the binding.
    template <auto Method, class C>
    static TSpeechMethod Of(C* object) {
        return {[](void* self, Args... args) -> R {
                    return (static_cast<C*>(self)->*Method)(std::forward<Args>(args)...);
                },
                object};
    }
    // A callable object that the caller keeps alive, called as it is.
    template <class F>
    static TSpeechMethod OfCallable(F& callable) {
        return {[](void* self, Args... args) -> R { return (*static_cast<F*>(self))(std::forward<Args>(args)...); },
                &callable};
    }
};

template <class Signature>
class TSpeechEvent;

template <class R, class... Args>
class TSpeechEvent<R(Args...)> {
public:
    using TMethod = TSpeechMethod<R(Args...)>;

    TSpeechEvent() = default;
    TSpeechEvent(const TSpeechEvent&) = delete;
    TSpeechEvent& operator=(const TSpeechEvent&) = delete;

    // Binds the event to method; returns when no other thread is inside the handler it replaced.
    void Set(TMethod method) { Replace(method, nullptr); }
    template <auto Method, class C>
    void Set(C* object) {
        Replace(TMethod::template Of<Method>(object), nullptr);
    }
    // Unbinds the event, waiting as Set does. A handler may clear its own event.
    void Clear() { Replace(TMethod{}, nullptr); }
    // Clears the event only while it is bound to object (checked and cleared as one step);
    // true when it was.
    bool ClearIfBoundTo(const void* object) { return Replace(TMethod{}, object); }

    // A copy of the bound method (null Code when the event is not set).
    TMethod Get() const {
        std::lock_guard lock(lock_);
        return method_;
    }
    // Set when its code is not null; the object is not looked at.
    bool IsSet() const { return Get().Code != nullptr; }
    explicit operator bool() const { return IsSet(); }
    // True when the event is set and bound to object.
    bool IsBoundTo(const void* object) const {
        TMethod method = Get();
        return method.Code != nullptr && method.Self == object;
    }

    // Calls the handler when the event is set; false when it is not.
    template <class... A>
    bool Call(A&&... args) {
        return Invoke([&](const TMethod& m) { m.Code(m.Self, std::forward<A>(args)...); });
    }
    // The same for an event with a result, which goes to result.
    template <class Out, class... A>
    bool CallInto(Out& result, A&&... args) {
        return Invoke([&](const TMethod& m) { result = m.Code(m.Self, std::forward<A>(args)...); });
    }

private:
    // At most this many threads inside one event at once; a further caller waits for a slot.
    static constexpr int kSlots = 8;
    struct TCall {
        std::thread::id Thread;
        TMethod Method;
    };

    bool Replace(TMethod next, const void* onlyIfBoundTo) {
        std::unique_lock lock(lock_);
        if (onlyIfBoundTo && (method_.Code == nullptr || method_.Self != onlyIfBoundTo)) return false;
        TMethod previous = method_;
        method_ = next;
        if (previous.Code == nullptr || previous == next) return true;
        // A handler that replaces its own event is inside it itself: it waits only for others.
        const std::thread::id self = std::this_thread::get_id();
        returned_.wait(lock, [&] {
            for (const TCall& call : calls_)
                if (call.Method == previous && call.Thread != self) return false;
            return true;
        });
        return true;
    }

    template <class F>
    bool Invoke(F&& call) {
        std::unique_lock lock(lock_);
        int slot = -1;
        returned_.wait(lock, [&] {
            for (int i = 0; i < kSlots; ++i)
                if (calls_[i].Method.Code == nullptr) return (slot = i), true;
            return false;
        });
        if (method_.Code == nullptr) return false;
        calls_[slot] = {std::this_thread::get_id(), method_};
        const TMethod method = method_;
        lock.unlock();
        // The slot is given back also when the handler throws.
        struct TRelease {
            TSpeechEvent& event;
            int slot;
            ~TRelease() {
                std::lock_guard lock(event.lock_);
                event.calls_[slot] = TCall{};
                event.returned_.notify_all();
            }
        } release{*this, slot};
        call(method);
        return true;
    }

    mutable std::mutex lock_;
    std::condition_variable returned_;
    TMethod method_;
    TCall calls_[kSlots];
};
