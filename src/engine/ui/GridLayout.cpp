/*
 * Lays slots out in equal cells, left to right and then row by row. Columns decides how many fit,
 * and both Arrange and ContentSize build on it, so the measured height matches the rows placed
 * when both work from the same inner width.
 */
#include <algorithm>
#include <cmath>

#include "engine/ui/Ui.hpp"

namespace skewer {

int GridLayout::Columns(float innerWidth, std::size_t count) const {
    int columns = constraintColumns;
    if (columns <= 0) {
        const float step = cellSize.x + spacing.x;
        // The last column needs no gap after it, hence the extra spacing: width 320, cells 100 and
        // gap 10 give 330 / 110 = 3. The small addition keeps a quotient just under 3 from
        // flooring to 2.
        columns = step > 0 ? static_cast<int>(std::floor((innerWidth + spacing.x) / step + 1e-4f)) : 1;
    }
    columns = std::max(columns, 1);
    // Capping at the slot count lets a single short row be aligned by the cells it really has.
    return count > 0 ? std::min(columns, static_cast<int>(count)) : columns;
}

void GridLayout::Arrange(std::vector<Slot>& slots, Vec2 inner, std::vector<ScreenRect>& out) const {
    if (slots.empty()) return;
    const int columns = Columns(inner.x, slots.size());
    const int rows = static_cast<int>((slots.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns));
    const float usedW = static_cast<float>(columns) * cellSize.x + static_cast<float>(columns - 1) * spacing.x;
    const float usedH = static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y;
    const float x0 = (inner.x - usedW) * AlignX();
    const float y0 = (inner.y - usedH) * AlignY();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const auto col = static_cast<float>(static_cast<int>(i) % columns);
        const auto row = static_cast<float>(static_cast<int>(i) / columns);
        const Vec2 at{x0 + col * (cellSize.x + spacing.x), y0 + row * (cellSize.y + spacing.y)};
        out.push_back({at, at + cellSize});
    }
}

Vec2 GridLayout::ContentSize(const std::vector<Slot>& slots, Vec2 ownSize) const {
    const float innerW = ownSize.x - padding.left - padding.right;
    const int columns = Columns(innerW, slots.size());
    const std::size_t perRow = static_cast<std::size_t>(columns);
    const int rows = static_cast<int>((slots.size() + perRow - 1) / perRow);
    // Without slots there are no rows, and the formula would give a height of minus one gap.
    const float height = rows > 0 ? static_cast<float>(rows) * cellSize.y + static_cast<float>(rows - 1) * spacing.y : 0;
    return {ownSize.x, height + padding.top + padding.bottom};
}

} // namespace skewer
