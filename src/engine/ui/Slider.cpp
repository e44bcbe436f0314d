/*
 * Keeps a value inside a range and turns presses, drags and taps into new values. Pointer
 * positions go through SetFromPointer to SetValue, which clamps, stores and notifies; OnLayout
 * turns the stored value back into anchors for the fill and the handle. For a switch,
 * OnPointerDown only notes the start of the gesture, and dragged_ keeps a drag from also counting
 * as a tap.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/Ui.hpp"

namespace skewer {

float Slider::Clamp(float v) const {
    // The limits may be given in reverse, as in a slider that runs from 10 down to 0.
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    if (!(v >= lo)) v = lo;  // NaN lands on the minimum
    if (v > hi) v = hi;
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    const float before = value_;
    SetValueWithoutNotify(v);
    // Compared after clamping and rounding, so dragging on past an end raises no further events.
    if (value_ != before) onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clamp(v); }

float Slider::normalizedValue() const {
    if (maxValue == minValue) return 0;
    // Clamps again because the public limits may have changed since value_ was stored. A reversed
    // range works too: 7 between 10 and 0 gives -3 / -10 = 0.3.
    return Clamp01((Clamp(value_) - minValue) / (maxValue - minValue));
}

void Slider::SetFromPointer(Vec2 screen) {
    const UiRect* rect = object().GetComponent<UiRect>();
    if (!rect) return;
    const ScreenRect& r = rect->rect();
    const float width = r.size().x;
    const float t = width > 0 ? Clamp01((screen.x - r.min.x) / width) : 0;
    SetValue(Lerp(minValue, maxValue, t));
}

bool Slider::isSwitch() const { return wholeNumbers && std::abs(maxValue - minValue) == 1; }

// Screen pixels the pointer moves before a press on a switch becomes a drag.
constexpr float SWITCH_DRAG = 10;

void Slider::OnPointerDown(Vec2 screen) {
    downAt_ = screen;
    dragged_ = false;
    // A switch waits: a tap flips it wherever it lands, and only a drag places it.
    if (IsInteractable() && !isSwitch()) SetFromPointer(screen);
}

void Slider::OnPointerDrag(Vec2 screen) {
    if (!IsInteractable()) return;
    if (isSwitch() && !dragged_ && Distance(screen, downAt_) < SWITCH_DRAG) return;
    dragged_ = true;
    SetFromPointer(screen);
}

void Slider::OnPointerClick() {
    if (IsInteractable() && isSwitch() && !dragged_) SetValue(value_ == maxValue ? minValue : maxValue);
}

void Slider::OnLayout() {
    const float t = normalizedValue();
    if (UiRect* fill = fillRect.get()) {
        fill->anchorMin = {0, 0};
        fill->anchorMax = {t, 1};
        fill->anchoredPosition = {0, 0};
        fill->sizeDelta.x = 0;
    }
    if (UiRect* handle = handleRect.get()) {
        handle->anchorMin = {t, 0};
        handle->anchorMax = {t, 1};
        handle->anchoredPosition.x = 0;
    }
}

} // namespace skewer
