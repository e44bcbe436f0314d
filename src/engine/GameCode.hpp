#pragma once
#include <utility>

namespace skewer {

class Component;

namespace detail {
// Logs the exception being handled, naming the component (when there is one) and what was called.
void ReportGameCodeFailure(const Component* owner, const char* hook) noexcept;
} // namespace detail

// The one boundary between the engine and game code: every hook, delayed call, tween callback,
// event handler and backend callback runs through it. An exception is logged with the component
// and the hook, and the frame goes on. Returns false when the call threw.
template <class F>
bool CallGameCode(const Component* owner, const char* hook, F&& fn) noexcept {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (...) {
        detail::ReportGameCodeFailure(owner, hook);
        return false;
    }
}

} // namespace skewer
