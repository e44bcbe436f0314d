/*
 * Keeps an element's placement data as given; size() reads back the rectangle and scale that the
 * layout pass stores.
 */
#include <algorithm>

#include "engine/ui/Ui.hpp"

namespace skewer {

// Disjoint inputs give a max below the min: 0..2 and 5..8 give 5..2.
ScreenRect ScreenRect::Intersect(const ScreenRect& o) const {
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)}, {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
}

UiRect* UiRect::Of(Object* object) {
    if (!object) return nullptr;
    if (UiRect* r = object->GetComponent<UiRect>()) return r;
    return object->AddComponent<UiRect>();
}

UiRect& UiRect::SetAnchors(Vec2 min, Vec2 max) {
    anchorMin = min;
    anchorMax = max;
    return *this;
}

UiRect& UiRect::Stretch(float inset) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    anchoredPosition = {0, 0};
    // With a centred pivot, an inset of 10 takes 20 off the size, 10 from each side.
    sizeDelta = {-2 * inset, -2 * inset};
    return *this;
}

UiRect& UiRect::SetSize(Vec2 size) {
    sizeDelta = size;
    return *this;
}

UiRect& UiRect::SetPosition(Vec2 position) {
    anchoredPosition = position;
    return *this;
}

UiRect& UiRect::Place(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
    return *this;
}

// Undoes the scale; an axis scaled to 0 gives 0 instead of dividing by it.
Vec2 UiRect::size() const {
    const Vec2 s = rect_.size();
    return {scale_.x != 0 ? s.x / scale_.x : 0, scale_.y != 0 ? s.y / scale_.y : 0};
}

} // namespace skewer
