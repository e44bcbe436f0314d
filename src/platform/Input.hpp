#pragma once
#include <string>

#include "platform/types/Math.hpp"

namespace skewer {

// What the backend saw since the last frame.
struct InputState {
    bool pointerDown = false;  // the primary pointer went down in this frame
    bool pointerUp = false;    // ... went up in this frame
    bool pointerHeld = false;
    Vec2 pointerPosition{0, 0};  // screen pixels, origin bottom-left
    bool backKeyUp = false;      // back key (Escape on desktop) released in this frame
    std::string text;            // text typed in this frame (UTF-8)
    bool backspace = false;
    bool submit = false;  // Enter in a text field
};

// The primary pointer (mouse or touch) and the keys of the current frame.
class Input {
public:
    static bool GetPointerDown();
    static bool GetPointerUp();
    static bool GetPointer();
    static Vec2 pointerPosition();
    static bool GetBackKeyUp();
    static const InputState& state();
    // True when the pointer is over a shown UI element that takes presses.
    static bool IsPointerOverUi();
};

} // namespace skewer
