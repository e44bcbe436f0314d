#include <cmath>

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

float Canvas::ScaleFactorFor(Vec2 screen, Vec2 reference, float match) {
    if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
    // Blending the logarithms keeps a 2x-wide and a 2x-tall screen symmetric about match 0.5.
    const float byWidth = std::log2(screen.x / reference.x);
    const float byHeight = std::log2(screen.y / reference.y);
    return std::exp2(Lerp(byWidth, byHeight, Clamp01(match)));
}

void Canvas::OnCreate() { app().ui().Register(this); }

} // namespace skewer
