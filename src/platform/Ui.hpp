#pragma once
// PLACEHOLDER: the UI helper replaces this file with the UI elements. The app only relies on the
// UiSystem members declared here.
#include "platform/Input.hpp"
#include "platform/Object.hpp"

namespace skewer {

class UiSystem {
public:
    explicit UiSystem(App& app) : app_(app) {}
    // Routes this frame's pointer and text input to the elements (before Update).
    void ProcessInput(const InputState&) {}
    // Lays out canvases (before drawing).
    void Layout() {}
    bool IsPointerOverUi() const { return false; }

private:
    App& app_;
};

} // namespace skewer
