#include <algorithm>
#include <cmath>

#include "engine/physics/Physics.hpp"

namespace skewer {

ColliderShape CircleCollider::Describe(const ColliderFrame& frame) const {
    ColliderShape shape;
    shape.kind = ColliderShape::Kind::Circle;
    shape.center = frame.Map(offset);
    // A circle stays round: it takes the larger of the two scales.
    shape.radius = std::fabs(radius) * std::max(std::fabs(frame.lossyScale.x), std::fabs(frame.lossyScale.y));
    return shape;
}

} // namespace skewer
