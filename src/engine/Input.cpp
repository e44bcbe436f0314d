/*
 * Sums up a frame's input events in an InputState and answers the static queries from the current
 * app's state. BeginFrame has to come before the frame's events are applied, or it would wipe
 * them.
 */
#include "engine/Input.hpp"

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {
const InputState& Current() {
    // Static because callers receive a reference; without an app they read this state, with
    // nothing pressed and the pointer at 0, 0.
    static const InputState none;
    App* app = App::current();
    return app ? app->input() : none;
}
} // namespace

void InputState::BeginFrame() {
    pointerDown = pointerUp = backKeyUp = backspace = submit = tab = false;
    text.clear();
}

// Events add up in order. A down and an up in one frame leave pointerDown and pointerUp both true,
// pointerHeld false and the position at the up.
void InputState::Apply(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::PointerDown:
            pointerDown = true;
            pointerHeld = true;
            pointerPosition = event.position;
            break;
        case InputEvent::Kind::PointerMove: pointerPosition = event.position; break;
        case InputEvent::Kind::PointerUp:
            pointerUp = true;
            pointerHeld = false;
            pointerPosition = event.position;
            break;
        case InputEvent::Kind::Key:
            switch (event.key) {
                case Key::Back: backKeyUp = true; break;
                case Key::Enter: submit = true; break;
                case Key::Tab: tab = true; break;
                case Key::Backspace: backspace = true; break;
                case Key::Paste:
                // Leaves no mark in the state.
                case Key::SelectAll: break;
            }
            break;
        // Appended, so "a" and then "b" in one frame read as "ab".
        case InputEvent::Kind::Text: text += event.text; break;
    }
}

bool Input::GetPointerDown() { return Current().pointerDown; }
Vec2 Input::pointerPosition() { return Current().pointerPosition; }
bool Input::GetBackKeyUp() { return Current().backKeyUp; }
const InputState& Input::state() { return Current(); }
bool Input::IsPointerOverUi() {
    App* app = App::current();
    return app && app->ui().IsPointerOverUi();
}

} // namespace skewer
