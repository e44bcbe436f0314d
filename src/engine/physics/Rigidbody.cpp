/*
 * Passes settings, velocities and pushes on to a Box2D body when it can be written, and otherwise
 * keeps them in fields with dirty flags or pending sums. Writable() decides between the two. The
 * getters read the body once there is one, and before that the stored value or the transform.
 * Angles are degrees on this side and radians in Box2D.
 */
#include <cmath>

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/B2.hpp"

namespace skewer {

using b2::FromB2;
using b2::ToB2;

// Unregisters here too, so a body freed while world_ is still set does not stay known to the
// world.
Rigidbody::~Rigidbody() {
    if (world_) world_->Unregister(*this);
}

void Rigidbody::OnCreate() { app().physics().Register(*this); }

void Rigidbody::OnDestroy() {
    if (world_) world_->Unregister(*this);
}

bool Rigidbody::Writable() const { return body_ && world_ && !world_->Locked(); }

void Rigidbody::SetBodyType(BodyType type) {
    if (type == type_) return;
    type_ = type;
    // The next step places the body at its transform: a kinematic body stops there, a dynamic
    // one starts from there.
    teleport_ = true;
    if (!Writable()) {
        settingsDirty_ = true;
        return;
    }
    body_->SetType(type == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody);
    if (type == BodyType::Dynamic) {
        // A kinematic body's own motion must not carry over. SetType recomputes the mass from the
        // shapes, so ApplyMass has to come after it.
        body_->SetLinearVelocity({0, 0});
        body_->SetAngularVelocity(0);
        world_->ApplyMass(*this);
    }
}

void Rigidbody::SetMass(float mass) {
    // Written as !(mass > 0) so that NaN is refused along with zero and negatives; isfinite then
    // refuses infinity.
    if (!(mass > 0) || !std::isfinite(mass)) {
        Log::Error("a rigid body's mass must be positive; " + object().name + " keeps its mass");
        return;
    }
    mass_ = mass;
    if (Writable())
        world_->ApplyMass(*this);
    else
        massDirty_ = true;
}

void Rigidbody::SetGravityScale(float scale) {
    gravityScale_ = scale;
    if (Writable())
        body_->SetGravityScale(scale);
    else
        settingsDirty_ = true;
}

void Rigidbody::SetFreezeRotation(bool frozen) {
    freezeRotation_ = frozen;
    // Clears the stored spin, so an old value cannot come back with a later ApplyVelocity().
    if (frozen) angularVelocity_ = 0;
    if (!Writable()) {
        settingsDirty_ = true;
        return;
    }
    body_->SetFixedRotation(frozen);  // recomputes the mass from the shapes
    world_->ApplyMass(*this);
}

Vec2 Rigidbody::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : velocity_; }

void Rigidbody::SetVelocity(Vec2 velocity) {
    velocity_ = velocity;
    if (Writable())
        body_->SetLinearVelocity(ToB2(velocity));
    else
        velocityDirty_ = true;
}

float Rigidbody::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * RAD2DEG : angularVelocity_; }

void Rigidbody::SetAngularVelocity(float degreesPerSecond) {
    // Box2D would still turn a body with fixed rotation by its angular velocity.
    if (freezeRotation_) return;
    angularVelocity_ = degreesPerSecond;
    if (Writable())
        body_->SetAngularVelocity(degreesPerSecond * DEG2RAD);
    else
        velocityDirty_ = true;
}

// Needs a body that can be written: body_ is used without a check.
void Rigidbody::ApplyVelocity() {
    body_->SetLinearVelocity(ToB2(velocity_));
    body_->SetAngularVelocity(freezeRotation_ ? 0 : angularVelocity_ * DEG2RAD);
    velocityDirty_ = false;
}

void Rigidbody::AddImpulse(Vec2 impulse) {
    if (type_ != BodyType::Dynamic) return;
    // An impulse is divided by the mass at once, so it waits for a new mass: 6 on mass 2 adds 3,
    // but on a stale mass of 1 it would add 6.
    if (Writable() && !massDirty_ && !settingsDirty_) {
        body_->ApplyLinearImpulseToCenter(ToB2(impulse), true);
    } else if (!body_) {
        // As Box2D would: the velocity changes by impulse / mass at once.
        velocity_ += impulse / mass_;
        velocityDirty_ = true;
    } else {
        pendingImpulse_ += impulse;
    }
}

void Rigidbody::AddForce(Vec2 force) {
    if (type_ != BodyType::Dynamic) return;
    // Box2D divides a force by the mass only in its step, so a waiting mass does not hold it back
    // as in AddImpulse.
    if (Writable() && !settingsDirty_)
        body_->ApplyForceToCenter(ToB2(force), true);
    else
        pendingForce_ += force;
}

Vec2 Rigidbody::position() const { return body_ ? FromB2(body_->GetPosition()) : transform().position(); }

float Rigidbody::rotation() const { return body_ ? body_->GetAngle() * RAD2DEG : transform().angle(); }

} // namespace skewer
