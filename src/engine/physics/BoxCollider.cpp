#include <cmath>

#include "engine/physics/Physics.hpp"

namespace skewer {

ColliderShape BoxCollider::Describe(const ColliderFrame& frame) const {
    ColliderShape shape;
    shape.kind = ColliderShape::Kind::Box;
    shape.center = frame.Map(offset);
    // A mirrored object (negative scale) keeps its box the same size.
    shape.halfSize = {std::fabs(size.x * frame.lossyScale.x) * 0.5f, std::fabs(size.y * frame.lossyScale.y) * 0.5f};
    shape.angle = frame.RelativeAngle() * DEG2RAD;
    return shape;
}

} // namespace skewer
