/*
 * Passes a pointer click on to onClick while the button is interactable.
 */
#include "engine/ui/Ui.hpp"

namespace skewer {

void Button::OnPointerClick() {
    if (IsInteractable()) onClick.Invoke();
}

} // namespace skewer
