/*
 * Places the children of a row or column and measures the length they need together. Both methods
 * pick the axis by vertical_, so one body serves both directions. Arrange appends one rectangle
 * per slot, in slot order, and ContentSize adds up the wanted sizes, the spacing and the padding.
 */
#include <algorithm>

#include "engine/ui/Ui.hpp"

namespace skewer {

void LinearLayout::Arrange(std::vector<Slot>& slots, Vec2 inner, std::vector<ScreenRect>& out) const {
    const std::size_t n = slots.size();
    // With no slots the unsigned n - 1 below would wrap round to a huge count.
    if (n == 0) return;
    // Three children with a spacing of 10 in a length of 320 leave 20 for gaps, so an expanded
    // child gets (320 - 20) / 3 = 100.
    const float gaps = spacing * static_cast<float>(n - 1);
    const bool expandAlong = vertical_ ? childForceExpandHeight : childForceExpandWidth;
    const bool expandAcross = vertical_ ? childForceExpandWidth : childForceExpandHeight;
    const float innerAlong = vertical_ ? inner.y : inner.x;
    const float innerAcross = vertical_ ? inner.x : inner.y;
    // A fitted group is as long as its children, so sharing its length would be circular.
    const float shared = std::max(0.0f, (innerAlong - gaps) / static_cast<float>(n));

    // (along, across) of a child
    auto sizeOf = [&](const Slot& slot) {
        const float along = expandAlong && !fitContent ? shared : (vertical_ ? slot.size.y : slot.size.x);
        const float across = expandAcross ? innerAcross : (vertical_ ? slot.size.x : slot.size.y);
        return Vec2{along, across};
    };
    float total = gaps;
    for (const Slot& slot : slots) total += sizeOf(slot).x;
    const float alignAlong = vertical_ ? AlignY() : AlignX();
    const float alignAcross = vertical_ ? AlignX() : AlignY();
    // Free length goes before the first child by the alignment fraction: 300 long with 200 used
    // starts at 50 when centred. Children longer than the group make this negative unless the
    // fraction is 0.
    float at = (innerAlong - total) * alignAlong;
    for (const Slot& slot : slots) {
        const Vec2 size = sizeOf(slot);
        const float across = (innerAcross - size.y) * alignAcross;
        if (vertical_)
            out.push_back({{across, at}, {across + size.y, at + size.x}});
        else
            out.push_back({{at, across}, {at + size.x, across + size.y}});
        at += size.x + spacing;
    }
}

Vec2 LinearLayout::ContentSize(const std::vector<Slot>& slots, Vec2 ownSize) const {
    float along = slots.empty() ? 0 : spacing * static_cast<float>(slots.size() - 1);
    for (const Slot& slot : slots) along += vertical_ ? slot.size.y : slot.size.x;
    if (vertical_) return {ownSize.x, along + padding.top + padding.bottom};
    return {along + padding.left + padding.right, ownSize.y};
}

} // namespace skewer
