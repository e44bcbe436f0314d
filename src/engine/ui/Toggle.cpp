/*
 * Holds an on/off state and shows one of two objects to match; SetIsOn does nothing for an
 * unchanged state, and otherwise updates the objects before it notifies.
 */
#include "engine/ui/Ui.hpp"

namespace skewer {

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.Invoke(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    SyncGraphics();
}

void Toggle::OnCreate() { SyncGraphics(); }

void Toggle::OnPointerClick() {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void Toggle::SyncGraphics() {
    if (Object* on = graphic.get()) on->SetActive(isOn_);
    if (Object* off = offGraphic.get()) off->SetActive(!isOn_);
}

} // namespace skewer
