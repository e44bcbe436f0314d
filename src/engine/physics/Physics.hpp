#pragma once
// 2D rigid bodies and colliders over Box2D 2.4. Physics works in world units (100 pixels each);
// angles are degrees counter-clockwise, as in Transform.
//
// Which body a collider belongs to: the Rigidbody on its own object or on the nearest ancestor.
// Without one the collider is static and follows its object's transform every step (move such
// objects freely, e.g. the turning wheel). Kinematic bodies follow their transforms too, by
// taking the velocity that reaches the transform's world pose at the end of the step, so a
// kinematic child of a turning parent turns with it and pushes what it meets. Dynamic bodies
// drive their transforms: after each step their world pose is written back (through the parent).
// Moving a dynamic body's transform by code teleports the body there. As in Box2D, only pairs
// with a dynamic body touch, triggers included: two kinematic bodies, or a kinematic body and a
// static collider, never report a contact.
//
// Dynamic bodies are drawn between their last two steps: while a frame is drawn their transforms
// hold the pose interpolated by how far the frame's clock has run into the next step, and get the
// stepped pose back right after, so game code and contacts only ever see the fixed step's poses. A
// body that game code moved since the last step is drawn where it was put. Kinematic bodies and
// static colliders follow their transforms, which game code moves every frame: they are drawn
// where they are.
//
// Contact begins are gathered during the step and delivered after it, one per collider pair and
// step, pairs ordered by the creation order of their colliders (the older collider's object hears
// first), to every component of each collider's object: OnContactBegin, or OnTriggerEnter when
// either collider is a trigger. A side hears only if both objects are still present (not destroyed,
// active) when its turn comes; once it hears, all its components do unless it goes away itself.
// Switching a collider off in a handler does not recall the other events of the same step.
// All changes to the Box2D world happen outside its step: collider settings (enabled, isTrigger,
// offset, size, radius, world scale) are applied at the start of the next step, and bodies are
// made at their first step.
#include <cstdint>
#include <memory>
#include <vector>

#include "types/Math.hpp"
#include "engine/Object.hpp"

class b2Body;
class b2Fixture;
class b2World;

namespace skewer {

class PhysicsWorld;
class Rigidbody;

// One side's view of a collision that has just begun.
struct Contact {
    Collider* collider = nullptr;        // this side's collider
    Collider* otherCollider = nullptr;
    Object* otherObject = nullptr;       // check its tag to tell what was hit
    Rigidbody* otherRigidbody = nullptr; // null when the other collider is static
    Vec2 point;                          // world position where the shapes touch
    Vec2 normal;                         // unit length, from the other collider towards this one
};

enum class BodyType { Dynamic, Kinematic };

// A simulated body. Settings take effect at once; a body that has not been simulated yet (added
// this frame, or on an inactive object) keeps them until its first step.
class Rigidbody final : public Component {
public:
    Rigidbody() = default;
    ~Rigidbody() override;

    BodyType bodyType() const { return type_; }
    bool isKinematic() const { return type_ == BodyType::Kinematic; }
    // Turning a kinematic body dynamic starts it at rest (its follow velocity is dropped).
    void SetBodyType(BodyType type);

    float mass() const { return mass_; }
    void SetMass(float mass);  // must be > 0; the shapes do not change it
    float gravityScale() const { return gravityScale_; }
    void SetGravityScale(float scale);
    bool freezeRotation() const { return freezeRotation_; }
    void SetFreezeRotation(bool frozen);  // freezing stops the spin

    // A kinematic body's velocity is its transform's motion over the last step; setting it only
    // lasts until the next step.
    Vec2 velocity() const;
    void SetVelocity(Vec2 velocity);
    float angularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);  // ignored while rotation is frozen
    // Both act on dynamic bodies only. A force acts during the next step.
    void AddImpulse(Vec2 impulse);
    void AddForce(Vec2 force);

    // The body's world pose in the simulation (its transform's until first simulated).
    Vec2 position() const;
    float rotation() const;

protected:
    void OnCreate() override;
    void OnDestroy() override;

private:
    friend class PhysicsWorld;
    bool Writable() const;
    void ApplyVelocity();

    BodyType type_ = BodyType::Dynamic;
    float mass_ = 1;
    float gravityScale_ = 1;
    bool freezeRotation_ = false;
    Vec2 velocity_;            // until the body exists
    float angularVelocity_ = 0;
    Vec2 pendingImpulse_;
    Vec2 pendingForce_;

    PhysicsWorld* world_ = nullptr;
    b2Body* body_ = nullptr;
    Vec2 writtenPosition_;     // the transform's pose as the last step left it
    float writtenAngle_ = 0;
    Vec2 stepFromPosition_;    // the world pose at the start of the last step
    float stepFromAngle_ = 0;
    Vec2 steppedLocalPosition_;  // kept while the frame is drawn at the interpolated pose
    float steppedLocalAngle_ = 0;
    bool settingsDirty_ = false;  // changed while Box2D could not take it
    bool velocityDirty_ = false;
    bool massDirty_ = false;
    bool teleport_ = false;
};

// The shape of a collider in the frame of the body it is attached to.
struct ColliderShape {
    enum class Kind { Box, Circle };
    Kind kind = Kind::Box;
    Vec2 center;
    Vec2 halfSize;     // box
    float radius = 0;  // circle
    float angle = 0;   // box, radians
};

// Maps a point of a collider's object into its body's frame.
struct ColliderFrame {
    const Transform* self = nullptr;
    bool sameObject = true;  // the collider sits on the body's own object
    Vec2 bodyPosition;
    float bodyAngle = 0;     // degrees
    Vec2 lossyScale{1, 1};
    Vec2 Map(Vec2 local) const;
    float RelativeAngle() const;  // degrees
};

// A shape on an object. Several may share an object. `enabled` is the component's enabled flag;
// a disabled collider, or one on an inactive object, touches nothing. Offsets and sizes are in
// the object's local units and follow its world scale.
class Collider : public Component {
public:
    ~Collider() override;

    Vec2 offset{0, 0};
    bool isTrigger = false;


protected:
    Collider() = default;
    void OnCreate() override;
    void OnDestroy() override;
    virtual ColliderShape Describe(const ColliderFrame& frame) const = 0;
    virtual const char* KindName() const = 0;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    std::uint64_t serial_ = 0;       // creation order, for the order of contact events
    Rigidbody* attached_ = nullptr;  // as of the last step
    b2Fixture* fixture_ = nullptr;
    b2Body* staticBody_ = nullptr;   // own body when there is no Rigidbody
    Vec2 staticPosition_;
    float staticAngle_ = 0;
    ColliderShape shape_;            // what the fixture was built from
    bool fixtureTrigger_ = false;
    bool degenerateLogged_ = false;
};

class BoxCollider final : public Collider {
public:
    Vec2 size{1, 1};

protected:
    ColliderShape Describe(const ColliderFrame& frame) const override;
    const char* KindName() const override { return "box"; }
};

class CircleCollider final : public Collider {
public:
    float radius = 0.5f;

protected:
    ColliderShape Describe(const ColliderFrame& frame) const override;
    const char* KindName() const override { return "circle"; }
};

class PhysicsWorld {
public:
    static constexpr float PIXELS_PER_UNIT = 100;
    // Shapes smaller than this (half a pixel) in half-size or radius are left out.
    static constexpr float MIN_EXTENT = 0.005f;

    explicit PhysicsWorld(App& app);  // one per app
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // One fixed step of `dt` seconds, then the contact events of that step.
    void Step(float dt);
    // Puts dynamic bodies' transforms at the pose `alpha` (0..1) of the way from the last step's
    // start to its end, for drawing; EndDrawPoses puts the stepped poses back.
    void BeginDrawPoses(float alpha);
    void EndDrawPoses();
    // Forgets the bodies and colliders of an object that is being destroyed.
    void OnObjectDestroyed(Object& object);

    Vec2 gravity() const;
    // Box2D bodies and shapes in the world (static colliders' bodies included).
    std::size_t BodyCount() const;
    std::size_t ShapeCount() const;

private:
    friend class Rigidbody;
    friend class Collider;
    class ContactRecorder;
    struct PendingContact {
        Ref<Collider> first;  // the older collider
        Ref<Collider> second;
        std::uint64_t firstSerial;
        std::uint64_t secondSerial;
        Vec2 point;
        Vec2 normal;  // from first towards second
        bool trigger;
        std::uint32_t sequence;  // Box2D's report order, to break ties
    };

    void Register(Rigidbody& body);
    void Register(Collider& collider);
    void Unregister(Rigidbody& body);
    void Unregister(Collider& collider);
    bool Locked() const;

    void Sync(float dt);
    void FreeDoomed();
    void SyncBody(Rigidbody& body, float dt);
    void CreateBody(Rigidbody& body);
    void ApplySettings(Rigidbody& body);
    void ApplyMass(Rigidbody& body);
    void SyncCollider(Collider& collider, float dt);
    Rigidbody* ResolveBody(Collider& collider);
    void FollowStatic(Collider& collider);
    void CreateFixture(Collider& collider, b2Body& body, const ColliderShape& shape, Rigidbody* owner);
    void DestroyFixture(Collider& collider);
    void DestroyStaticBody(Collider& collider);
    void DisposeBody(b2Body* body);
    void WriteBack();
    void Deliver();
    void DeliverSide(const Ref<Collider>& self, const Ref<Collider>& other, const PendingContact& pending, bool selfIsFirst);

    std::unique_ptr<b2World> world_;
    std::unique_ptr<ContactRecorder> recorder_;
    std::vector<Rigidbody*> bodies_;     // registration order
    std::vector<Collider*> colliders_;   // registration order
    std::vector<PendingContact> pending_;
    std::vector<PendingContact> delivering_;
    std::vector<Rigidbody*> drawnAtInterpolatedPose_;
    std::vector<Ref<Component>> receivers_;
    // Released while Box2D was busy (which the design never lets happen); freed before the next step.
    std::vector<b2Body*> doomedBodies_;
    std::vector<b2Fixture*> doomedFixtures_;
    std::uint64_t nextSerial_ = 1;
    bool inDelivery_ = false;
};

} // namespace skewer
