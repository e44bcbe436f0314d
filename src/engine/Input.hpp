#pragma once
#include <string>
#include <utility>

#include "types/Math.hpp"

namespace skewer {

// The keys the game and the UI listen to. Back is Escape on the desktop and the back key of a
// phone; Enter ends editing a field, Tab moves to the next field, Backspace deletes in it, Paste
// (Ctrl+V) types the clipboard into it and SelectAll (Ctrl+A) selects its whole text.
enum class Key { Back, Enter, Tab, Backspace, Paste, SelectAll };

// One thing a player did: the primary pointer (mouse or first finger) going down, moving or coming
// up at a point in screen pixels (origin bottom-left), a key, or typed text. Backends turn what
// their device reports into these, and `App::Inject` queues them from anywhere else (the autoplay,
// tests, a driving program). Both kinds take the same path in the next frame's input pass.
struct InputEvent {
    enum class Kind { PointerDown, PointerMove, PointerUp, Key, Text };
    Kind kind = Kind::PointerMove;
    Vec2 position{0, 0};  // pointer events only
    Key key = Key::Back;  // Kind::Key only
    std::string text;     // Kind::Text only (UTF-8)

    static InputEvent Down(Vec2 screen) { return {Kind::PointerDown, screen, Key::Back, {}}; }
    static InputEvent Move(Vec2 screen) { return {Kind::PointerMove, screen, Key::Back, {}}; }
    static InputEvent Up(Vec2 screen) { return {Kind::PointerUp, screen, Key::Back, {}}; }
    static InputEvent Press(Key key) { return {Kind::Key, {0, 0}, key, {}}; }
    static InputEvent Typed(std::string text) { return {Kind::Text, {0, 0}, Key::Back, std::move(text)}; }
};

// What happened in the current frame, summed up from its input events.
struct InputState {
    bool pointerDown = false;  // the primary pointer went down in this frame
    bool pointerUp = false;    // ... went up in this frame
    bool pointerHeld = false;
    Vec2 pointerPosition{0, 0};  // screen pixels, origin bottom-left
    bool backKeyUp = false;      // back key (Escape on desktop) released in this frame
    std::string text;            // text typed in this frame (UTF-8)
    bool backspace = false;
    bool submit = false;  // Enter
    bool tab = false;

    // Forgets the last frame's presses and keys; the pointer keeps its place and hold.
    void BeginFrame();
    void Apply(const InputEvent& event);
};

// The primary pointer (mouse or touch) and the keys of the current frame.
class Input {
public:
    static bool GetPointerDown();
    static Vec2 pointerPosition();
    static bool GetBackKeyUp();
    static const InputState& state();
    // True when the pointer is over a shown UI element that takes presses, and for the whole frame
    // of a press that such an element took (even when its handler has hidden it since): game code
    // that acts on a press checks it, so a press on a button or a panel is the UI's alone.
    static bool IsPointerOverUi();
};

} // namespace skewer
