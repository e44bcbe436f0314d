#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace skewer {

class Component;

// What a suspended task waits for.
enum class WaitKind { None, Seconds, RealSeconds, NextFrame, EndOfFrame, Until };

// A timed task: a coroutine that suspends on the awaitables below and is resumed by the frame loop.
//   Task Countdown() { for (int i = 3; i > 0; --i) { Show(i); co_await Seconds(1); } }
class Task {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double waitStart = 0;     // clock value when the wait began
        double waitDuration = 0;  // seconds to wait
        std::int64_t waitFrame = 0;
        std::function<bool()> condition;
        const Component* owner = nullptr;  // named when the task fails

        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

struct TaskHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const TaskHandle&) const = default;
};

namespace detail {
// Clock readings the awaitables record when a wait begins; set by the frame loop.
double ScaledClock();
double RealClock();
std::int64_t FrameCount();
} // namespace detail

// Resumes on the first frame whose scaled clock has advanced by `seconds`.
struct Seconds {
    explicit Seconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::Seconds;
        p.waitStart = detail::ScaledClock();
        p.waitDuration = seconds;
        p.waitFrame = detail::FrameCount();
    }
    void await_resume() const noexcept {}
};

// As Seconds, on the unscaled clock: time scale 0 does not freeze it.
struct RealSeconds {
    explicit RealSeconds(double s) : seconds(s) {}
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        auto& p = h.promise();
        p.wait = WaitKind::RealSeconds;
        p.waitStart = detail::RealClock();
        p.waitDuration = seconds;
        p.waitFrame = detail::FrameCount();
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().waitFrame = detail::FrameCount();
    }
    void await_resume() const noexcept {}
};

// Resumes after this frame has been drawn.
struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept {
        h.promise().wait = WaitKind::EndOfFrame;
        h.promise().waitFrame = detail::FrameCount();
    }
    void await_resume() const noexcept {}
};

// Resumes once the condition holds; a condition that already holds does not suspend.
struct Until {
    explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(Task::Handle h) {
        h.promise().wait = WaitKind::Until;
        h.promise().condition = std::move(condition);
        h.promise().waitFrame = detail::FrameCount();
    }
    void await_resume() const noexcept {}
};

// Runs every task of the app. Tasks resume only from here, on the main thread.
class TaskScheduler {
public:
    TaskScheduler();
    ~TaskScheduler();
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    TaskHandle Start(Task task, Component* owner);
    // Takes effect at once for a suspended task, at its next suspension for a running one.
    void Stop(TaskHandle handle);
    void StopOwnedBy(const Component* owner);
    void StopAll();
    bool IsRunning(TaskHandle handle) const;
    std::size_t Count() const;

    // Resumes every task whose wait is over (all kinds but end-of-frame).
    void RunFrame(double scaledClock, double realClock, std::int64_t frame);
    void RunEndOfFrame(std::int64_t frame);

private:
    struct Slot {
        std::uint64_t id;
        Task::Handle handle;
        const Component* owner;
        bool stopped;
        bool running;
    };
    void Resume(std::size_t index);
    void Sweep();
    std::vector<Slot> slots_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;  // passes in progress; slots are only erased outside them
};

} // namespace skewer
