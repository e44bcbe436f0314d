/*
 * Decides whether an element takes presses and which tint its graphic gets; being not interactable
 * wins over being pressed.
 */
#include "engine/ui/Ui.hpp"

namespace skewer {

bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    // The walk starts at the object itself, so a group beside this component counts too.
    for (const Object* o = &object(); o; o = o->transform().parent())
        if (const auto* group = o->GetComponent<OpacityGroup>())
            if (group->enabled() && !group->interactable) return false;
    return true;
}

Color Selectable::TintFor(const Graphic* graphic) const {
    const Graphic* target = targetGraphic.get();
    if (!target) target = object().GetComponent<UiImage>();
    if (!graphic || graphic != target) return Color::White();
    if (!IsInteractable()) return disabledColor;
    if (pressed_) return pressedColor;
    return Color::White();
}

} // namespace skewer
