#pragma once
// PLACEHOLDER: the physics helper replaces this file with the Box2D-backed rigid bodies and
// colliders. The app only relies on the PhysicsWorld members declared here.
#include "platform/Object.hpp"

namespace skewer {

class Collider;
struct Contact {};

class PhysicsWorld {
public:
    explicit PhysicsWorld(App& app) : app_(app) {}
    // One fixed step of `dt` seconds, then the contact events of that step.
    void Step(float dt) { (void)dt; }
    // Forgets the bodies and colliders of an object that is being destroyed.
    void OnObjectDestroyed(Object&) {}

private:
    App& app_;
};

} // namespace skewer
