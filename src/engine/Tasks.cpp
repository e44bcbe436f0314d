#include "engine/Tasks.hpp"

#include <exception>
#include <string>

#include "engine/GameCode.hpp"
#include "types/Log.hpp"

namespace skewer {

// Far below a frame, so that a wait of t resumes on the first frame whose clock advanced by t
// despite rounding in the sum of frame steps.
constexpr double WAIT_TOLERANCE = 1e-6;

void Task::promise_type::unhandled_exception() { detail::ReportGameCodeFailure(owner, "a timed task"); }

TaskScheduler::TaskScheduler() { slots_.reserve(64); }

TaskScheduler::~TaskScheduler() {
    for (auto& s : slots_)
        if (s.handle) s.handle.destroy();
}

TaskHandle TaskScheduler::Start(Task task, Component* owner) {
    Task::Handle h = task.Release();
    if (!h) return {};
    const std::uint64_t id = nextId_++;
    h.promise().owner = owner;
    slots_.push_back({id, h, owner, false, false});
    Resume(slots_.size() - 1);
    // A task that finished or stopped itself before its first suspension has no handle to keep.
    for (auto& s : slots_)
        if (s.id == id) return (s.handle && !s.stopped) ? TaskHandle{id} : TaskHandle{};
    return {};
}

void TaskScheduler::Resume(std::size_t index) {
    ++depth_;
    {
        Slot& s = slots_[index];
        s.running = true;
        s.handle.promise().wait = WaitKind::None;
        s.handle.promise().condition = nullptr;
    }
    Task::Handle h = slots_[index].handle;
    const std::uint64_t id = slots_[index].id;
    h.resume();
    // The task may have started others; the vector may have moved. Find the slot again.
    for (std::size_t i = index; i < slots_.size(); ++i) {
        if (slots_[i].id != id) continue;
        Slot& s = slots_[i];
        s.running = false;
        if (h.done()) s.stopped = true;
        if (s.stopped) {
            h.destroy();
            s.handle = {};
        }
        break;
    }
    --depth_;
    if (depth_ == 0) Sweep();
}

void TaskScheduler::Stop(TaskHandle handle) {
    if (!handle) return;
    for (auto& s : slots_) {
        if (s.id != handle.id || !s.handle) continue;
        s.stopped = true;
        if (!s.running) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    if (depth_ == 0) Sweep();
}

void TaskScheduler::StopOwnedBy(const Component* owner) {
    for (auto& s : slots_) {
        if (s.owner != owner || !s.handle) continue;
        s.stopped = true;
        if (!s.running) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    if (depth_ == 0) Sweep();
}

void TaskScheduler::StopAll() {
    for (auto& s : slots_) {
        if (!s.handle) continue;
        s.stopped = true;
        if (!s.running) {
            s.handle.destroy();
            s.handle = {};
        }
    }
    if (depth_ == 0) Sweep();
}

bool TaskScheduler::IsRunning(TaskHandle handle) const {
    for (auto& s : slots_)
        if (s.id == handle.id) return s.handle && !s.stopped;
    return false;
}

std::size_t TaskScheduler::Count() const {
    std::size_t n = 0;
    for (auto& s : slots_) n += (s.handle && !s.stopped) ? 1 : 0;
    return n;
}

void TaskScheduler::RunFrame(double scaledClock, double realClock, std::int64_t frame) {
    ++depth_;
    // Tasks started during this pass have already run to their first suspension.
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Slot& s = slots_[i];
        if (!s.handle || s.stopped || s.running) continue;
        auto& p = s.handle.promise();
        if (p.waitFrame >= frame) continue;  // suspended in this very frame
        bool ready = false;
        switch (p.wait) {
            case WaitKind::Seconds:
                ready = scaledClock - p.waitStart >= p.waitDuration - WAIT_TOLERANCE;
                break;
            case WaitKind::RealSeconds:
                ready = realClock - p.waitStart >= p.waitDuration - WAIT_TOLERANCE;
                break;
            case WaitKind::NextFrame:
            case WaitKind::None:
                ready = true;
                break;
            case WaitKind::Until: {
                // The condition is game code: it may start tasks (the slots move) or stop this
                // one, which waits, as for a running task, until the condition has returned.
                s.running = true;
                const bool answered = CallGameCode(s.owner, "the wait condition of a timed task",
                                                   [&] { ready = !p.condition || p.condition(); });
                Slot& again = slots_[i];
                again.running = false;
                if (!answered) again.stopped = true;
                if (again.stopped) {
                    ready = false;
                    again.handle.destroy();
                    again.handle = {};
                }
                break;
            }
            case WaitKind::EndOfFrame:
                break;
        }
        if (ready) Resume(i);
    }
    --depth_;
    if (depth_ == 0) Sweep();
}

void TaskScheduler::RunEndOfFrame(std::int64_t frame) {
    ++depth_;
    const std::size_t count = slots_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Slot& s = slots_[i];
        if (!s.handle || s.stopped || s.running) continue;
        if (s.handle.promise().wait == WaitKind::EndOfFrame && s.handle.promise().waitFrame <= frame) Resume(i);
    }
    --depth_;
    if (depth_ == 0) Sweep();
}

void TaskScheduler::Sweep() {
    std::erase_if(slots_, [](const Slot& s) { return !s.handle; });
}

} // namespace skewer
