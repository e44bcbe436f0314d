/*
 * Answers input queries from the current App's state, or from a default state with nothing pressed
 * when there is no App.
 */
#include "platform/Input.hpp"

#include "platform/App.hpp"
#include "platform/Ui.hpp"

namespace skewer {
namespace {
const InputState& Current() {
    // Static because the function returns a reference, which must outlive the call.
    static const InputState none;
    App* app = App::current();
    return app ? app->input() : none;
}
} // namespace

bool Input::GetPointerDown() { return Current().pointerDown; }
bool Input::GetPointerUp() { return Current().pointerUp; }
bool Input::GetPointer() { return Current().pointerHeld; }
Vec2 Input::pointerPosition() { return Current().pointerPosition; }
bool Input::GetBackKeyUp() { return Current().backKeyUp; }
const InputState& Input::state() { return Current(); }
bool Input::IsPointerOverUi() {
    App* app = App::current();
    return app && app->ui().IsPointerOverUi();
}

} // namespace skewer
