/*
 * Registers colliders with the physics world and maps their points into body space; whichever of
 * OnDestroy and the destructor runs first unregisters, and the null world_ stops the second.
 */
#include "engine/App.hpp"
#include "engine/physics/Physics.hpp"

namespace skewer {

Vec2 ColliderFrame::Map(Vec2 local) const {
    if (sameObject) return local.Scaled(lossyScale);
    return (self->TransformPoint(local) - bodyPosition).Rotated(-bodyAngle);
}

float ColliderFrame::RelativeAngle() const { return sameObject ? 0.0f : self->angle() - bodyAngle; }

Collider::~Collider() {
    if (world_) world_->Unregister(*this);
}

void Collider::OnCreate() { app().physics().Register(*this); }

void Collider::OnDestroy() {
    if (world_) world_->Unregister(*this);
}

} // namespace skewer
