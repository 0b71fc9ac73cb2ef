#pragma once
// Timed sequences: C++20 coroutines owned by the scene's scheduler.
//
//   Sequence TakeOffHelmet() { co_await Wait(0.5f); helmet->SetActive(false); }
//   StartSequence("TakeOffHelmet", TakeOffHelmet());
//
// A sequence runs synchronously up to its first co_await when started. It may co_await
// another Sequence, which runs to completion (across frames) before the caller goes on.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace nagar {

struct SequenceTask;

class Sequence {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle h) noexcept;
        void await_resume() noexcept {}
    };

    struct promise_type {
        SequenceTask* task = nullptr;
        Handle parent;

        Sequence get_return_object() { return Sequence(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }

    explicit operator bool() const { return bool(handle_); }
    Handle Release() { return std::exchange(handle_, {}); }

    // Awaiting a sequence runs it as a nested step of the caller.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume() noexcept {}

private:
    Handle handle_;
};

enum class WaitKind : uint8_t { None, Seconds, NextFrame, EndOfFrame, NextPhysicsStep };

struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0.0;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) noexcept;
    void await_resume() const noexcept {}
};

// Resumes in the first frame (after the frame tick) at least `seconds` of scaled time later.
inline WaitAwaiter Wait(double seconds) { return {WaitKind::Seconds, seconds}; }
// Resumes after the next frame tick.
inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame}; }
// Resumes at the end of this frame, after rendering.
inline WaitAwaiter EndOfFrame() { return {WaitKind::EndOfFrame}; }
// Resumes after the next physics step.
inline WaitAwaiter NextPhysicsStep() { return {WaitKind::NextPhysicsStep}; }

} // namespace nagar
