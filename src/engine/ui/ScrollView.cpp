#include <algorithm>

#include "engine/ui/Ui.hpp"

namespace skewer {

float ScrollView::verticalNormalizedPosition() const {
    if (pendingVertical_ >= 0) return pendingVertical_;
    return maxOffset_.y > 0 ? 1 - offset_.y / maxOffset_.y : 1;
}

void ScrollView::SetVerticalNormalizedPosition(float position) {
    // Applied at the next layout too, since the content may not have its size yet.
    pendingVertical_ = Clamp01(position);
    offset_.y = (1 - pendingVertical_) * maxOffset_.y;
}

void ScrollView::SetScrollOffset(Vec2 offset) {
    // The layout clamps it to the content's overflow, which may not be known yet.
    pendingVertical_ = pendingHorizontal_ = -1;
    offset_ = {std::max(offset.x, 0.0f), std::max(offset.y, 0.0f)};
}

void ScrollView::DragBy(Vec2 screenDelta, Vec2 scale) {
    // Dragging up moves the content up, which scrolls further down it; dragging left scrolls right.
    Vec2 offset = offset_;
    if (vertical && scale.y != 0) offset.y += screenDelta.y / scale.y;
    if (horizontal && scale.x != 0) offset.x -= screenDelta.x / scale.x;
    SetScrollOffset({std::min(offset.x, maxOffset_.x), std::min(offset.y, maxOffset_.y)});
}

} // namespace skewer
