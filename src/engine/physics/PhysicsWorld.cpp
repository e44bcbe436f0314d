#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "types/Log.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/physics/B2.hpp"

namespace skewer {

using b2::FromB2;
using b2::ToB2;

namespace {

constexpr int VELOCITY_ITERATIONS = 8;
constexpr int POSITION_ITERATIONS = 3;
// A kinematic body whose transform jumped further than this within one step is put there rather
// than swept there, so that a teleport does not shove everything on its way.
constexpr float MAX_FOLLOW_DISTANCE = 1.0f;         // world units per step
constexpr float MAX_FOLLOW_TURN = 90.0f * DEG2RAD;  // per step
// A kinematic body on a wheel that turns for hours would pile up its angle until float rounding
// shows; past this many radians it is brought back by whole turns.
constexpr float MAX_BODY_ANGLE = 64 * PI;
// Shapes are rebuilt only when they change by more than rounding (a child collider's pose is
// recomputed through the hierarchy every step).
constexpr float SHAPE_TOLERANCE = 1e-5f;

bool Near(float a, float b) {
    return std::fabs(a - b) <= SHAPE_TOLERANCE * std::max({1.0f, std::fabs(a), std::fabs(b)});
}
bool Near(Vec2 a, Vec2 b) { return Near(a.x, b.x) && Near(a.y, b.y); }

bool SameShape(const ColliderShape& a, const ColliderShape& b) {
    if (a.kind != b.kind || !Near(a.center, b.center)) return false;
    if (a.kind == ColliderShape::Kind::Circle) return Near(a.radius, b.radius);
    return Near(a.halfSize, b.halfSize) && Near(a.angle, b.angle);
}

bool Finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Box2D asserts on shapes without area; anything under half a pixel is left out.
bool Simulable(const ColliderShape& s) {
    if (!Finite(s.center)) return false;
    if (s.kind == ColliderShape::Kind::Circle) return std::isfinite(s.radius) && s.radius >= PhysicsWorld::MIN_EXTENT;
    return Finite(s.halfSize) && std::isfinite(s.angle) && s.halfSize.x >= PhysicsWorld::MIN_EXTENT &&
           s.halfSize.y >= PhysicsWorld::MIN_EXTENT;
}

bool Present(const Object& o) { return !o.destroyRequested() && o.activeInHierarchy(); }

Collider* ColliderOf(b2Fixture* fixture) { return reinterpret_cast<Collider*>(fixture->GetUserData().pointer); }

} // namespace

// Box2D calls this inside its step, so it only writes the event down.
class PhysicsWorld::ContactRecorder : public b2ContactListener {
public:
    explicit ContactRecorder(PhysicsWorld& world) : world_(world) {}

    void BeginContact(b2Contact* contact) override {
        b2Fixture* fa = contact->GetFixtureA();
        b2Fixture* fb = contact->GetFixtureB();
        Collider* a = ColliderOf(fa);
        Collider* b = ColliderOf(fb);
        if (!a || !b) return;
        const bool trigger = fa->IsSensor() || fb->IsSensor();
        Vec2 point, normal;
        if (!trigger) {
            b2WorldManifold manifold;
            contact->GetWorldManifold(&manifold);
            const int count = contact->GetManifold()->pointCount;
            for (int i = 0; i < count; ++i) point += FromB2(manifold.points[i]);
            if (count > 0) point = point / static_cast<float>(count);
            normal = FromB2(manifold.normal);  // from A towards B
        }
        if (a->serial_ > b->serial_) {
            std::swap(a, b);
            normal = -normal;
        }
        const auto sequence = static_cast<std::uint32_t>(world_.pending_.size());
        world_.pending_.push_back({Ref<Collider>(a), Ref<Collider>(b), a->serial_, b->serial_, point, normal, trigger, sequence});
    }

private:
    PhysicsWorld& world_;
};

PhysicsWorld::PhysicsWorld(App&)
    : world_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))), recorder_(std::make_unique<ContactRecorder>(*this)) {
    world_->SetContactListener(recorder_.get());
    // Room for a busy scene, so that steady frames do not allocate.
    bodies_.reserve(128);
    colliders_.reserve(128);
    pending_.reserve(64);
    delivering_.reserve(64);
    drawnAtInterpolatedPose_.reserve(128);
    receivers_.reserve(16);
}

PhysicsWorld::~PhysicsWorld() {
    // Components that outlive the world must not reach into it.
    for (Rigidbody* rb : bodies_) {
        rb->world_ = nullptr;
        rb->body_ = nullptr;
    }
    for (Collider* c : colliders_) {
        c->world_ = nullptr;
        c->fixture_ = nullptr;
        c->staticBody_ = nullptr;
        c->attached_ = nullptr;
    }
    world_->SetContactListener(nullptr);
    world_.reset();
}

Vec2 PhysicsWorld::gravity() const { return FromB2(world_->GetGravity()); }
std::size_t PhysicsWorld::BodyCount() const { return static_cast<std::size_t>(world_->GetBodyCount()); }

std::size_t PhysicsWorld::ShapeCount() const {
    std::size_t n = 0;
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext())
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
    return n;
}

bool PhysicsWorld::Locked() const { return world_->IsLocked(); }

// ---- registration ----

void PhysicsWorld::Register(Rigidbody& body) {
    if (body.world_) return;
    body.world_ = this;
    bodies_.push_back(&body);
}

void PhysicsWorld::Register(Collider& collider) {
    if (collider.world_) return;
    collider.world_ = this;
    collider.serial_ = nextSerial_++;
    colliders_.push_back(&collider);
}

void PhysicsWorld::Unregister(Rigidbody& body) {
    // The body's shapes go with it; its colliders find their new body at the next step.
    for (Collider* c : colliders_) {
        if (c->attached_ != &body) continue;
        if (c->fixture_ && c->fixture_->GetBody() == body.body_) c->fixture_ = nullptr;
        c->attached_ = nullptr;
    }
    if (body.body_) DisposeBody(body.body_);
    body.body_ = nullptr;
    std::erase(bodies_, &body);
    body.world_ = nullptr;
}

void PhysicsWorld::Unregister(Collider& collider) {
    DestroyFixture(collider);
    DestroyStaticBody(collider);
    std::erase(colliders_, &collider);
    collider.world_ = nullptr;
    collider.attached_ = nullptr;
}

void PhysicsWorld::OnObjectDestroyed(Object& object) {
    for (auto& comp : object.components()) {
        if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) {
            if (rb->world_ == this) Unregister(*rb);
        } else if (auto* c = dynamic_cast<Collider*>(comp.get())) {
            if (c->world_ == this) Unregister(*c);
        }
    }
}

void PhysicsWorld::DisposeBody(b2Body* body) {
    if (!Locked()) {
        world_->DestroyBody(body);
        return;
    }
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->GetUserData().pointer = 0;
    doomedBodies_.push_back(body);
}

void PhysicsWorld::DestroyFixture(Collider& collider) {
    b2Fixture* fixture = collider.fixture_;
    if (!fixture) return;
    collider.fixture_ = nullptr;
    b2Body* body = fixture->GetBody();
    if (Locked()) {
        fixture->GetUserData().pointer = 0;
        doomedFixtures_.push_back(fixture);
        if (collider.attached_) collider.attached_->massDirty_ = true;
        return;
    }
    body->DestroyFixture(fixture);
    // Box2D has just recomputed the mass from the remaining shapes; the body's own mass stands.
    if (collider.attached_ && collider.attached_->body_ == body) ApplyMass(*collider.attached_);
}

void PhysicsWorld::DestroyStaticBody(Collider& collider) {
    if (!collider.staticBody_) return;
    if (collider.fixture_ && collider.fixture_->GetBody() == collider.staticBody_) collider.fixture_ = nullptr;
    DisposeBody(collider.staticBody_);
    collider.staticBody_ = nullptr;
}

void PhysicsWorld::FreeDoomed() {
    for (b2Fixture* f : doomedFixtures_) {
        b2Body* body = f->GetBody();
        if (std::find(doomedBodies_.begin(), doomedBodies_.end(), body) == doomedBodies_.end()) body->DestroyFixture(f);
    }
    doomedFixtures_.clear();
    for (b2Body* b : doomedBodies_) world_->DestroyBody(b);
    doomedBodies_.clear();
}

// ---- the step ----

void PhysicsWorld::Step(float dt) {
    if (inDelivery_) {
        Log::Error("physics cannot step from inside a contact handler; the step is skipped");
        return;
    }
    if (!(dt > 0)) return;
    Sync(dt);
    for (Rigidbody* rb : bodies_)
        if (b2Body* b = rb->body_) {
            rb->stepFromPosition_ = FromB2(b->GetPosition());
            rb->stepFromAngle_ = b->GetAngle() * RAD2DEG;
        }
    world_->Step(dt, VELOCITY_ITERATIONS, POSITION_ITERATIONS);
    WriteBack();
    Deliver();
}

void PhysicsWorld::BeginDrawPoses(float alpha) {
    drawnAtInterpolatedPose_.clear();
    // First pick the bodies, then move them: a body under another one reads its pose through it.
    for (Rigidbody* rb : bodies_) {
        b2Body* b = rb->body_;
        // A body turned dynamic or woken since the step has no two stepped poses yet.
        if (!b || rb->type_ != BodyType::Dynamic || !b->IsEnabled() || rb->teleport_) continue;
        const Transform& t = rb->object().transform();
        // Moved by game code since the step (a teleport): drawn where it was put, no smear.
        if (!(t.position() == rb->writtenPosition_) || t.angle() != rb->writtenAngle_) continue;
        drawnAtInterpolatedPose_.push_back(rb);
    }
    for (Rigidbody* rb : drawnAtInterpolatedPose_) {
        Transform& t = rb->object().transform();
        rb->steppedLocalPosition_ = t.localPosition;
        rb->steppedLocalAngle_ = t.localAngle;
        const Vec2 from = rb->stepFromPosition_;
        const float turn = std::remainder(rb->writtenAngle_ - rb->stepFromAngle_, 360.0f);
        t.SetPosition(from + (rb->writtenPosition_ - from) * alpha);
        t.SetAngle(rb->writtenAngle_ - turn * (1 - alpha));
    }
}

void PhysicsWorld::EndDrawPoses() {
    for (auto it = drawnAtInterpolatedPose_.rbegin(); it != drawnAtInterpolatedPose_.rend(); ++it) {
        Transform& t = (*it)->object().transform();
        t.localPosition = (*it)->steppedLocalPosition_;
        t.localAngle = (*it)->steppedLocalAngle_;
    }
    drawnAtInterpolatedPose_.clear();
}

void PhysicsWorld::Sync(float dt) {
    if (!doomedFixtures_.empty() || !doomedBodies_.empty()) FreeDoomed();
    // By index: a collider may register a body that was found on an ancestor.
    for (std::size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i], dt);
    for (std::size_t i = 0; i < colliders_.size(); ++i) SyncCollider(*colliders_[i], dt);
    for (Rigidbody* rb : bodies_) {
        b2Body* b = rb->body_;
        if (!b) continue;
        if (rb->massDirty_) ApplyMass(*rb);
        if (rb->pendingImpulse_.x != 0 || rb->pendingImpulse_.y != 0) {
            b->ApplyLinearImpulseToCenter(ToB2(rb->pendingImpulse_), true);
            rb->pendingImpulse_ = {};
        }
        if (rb->pendingForce_.x != 0 || rb->pendingForce_.y != 0) {
            b->ApplyForceToCenter(ToB2(rb->pendingForce_), true);
            rb->pendingForce_ = {};
        }
    }
}

void PhysicsWorld::CreateBody(Rigidbody& rb) {
    const Transform& t = rb.object().transform();
    const bool dynamic = rb.type_ == BodyType::Dynamic;
    b2BodyDef def;
    def.type = dynamic ? b2_dynamicBody : b2_kinematicBody;
    def.position = ToB2(t.position());
    def.angle = t.angle() * DEG2RAD;
    def.gravityScale = rb.gravityScale_;
    def.fixedRotation = rb.freezeRotation_;
    if (dynamic) {
        def.linearVelocity = ToB2(rb.velocity_);
        def.angularVelocity = rb.freezeRotation_ ? 0 : rb.angularVelocity_ * DEG2RAD;
    }
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rb);
    rb.body_ = world_->CreateBody(&def);
    rb.writtenPosition_ = rb.stepFromPosition_ = t.position();
    rb.writtenAngle_ = rb.stepFromAngle_ = t.angle();
    rb.settingsDirty_ = rb.velocityDirty_ = rb.teleport_ = false;
    ApplyMass(rb);
}

void PhysicsWorld::ApplySettings(Rigidbody& rb) {
    b2Body* b = rb.body_;
    const b2BodyType type = rb.type_ == BodyType::Dynamic ? b2_dynamicBody : b2_kinematicBody;
    if (b->GetType() != type) {
        b->SetType(type);
        if (type == b2_dynamicBody) {
            b->SetLinearVelocity({0, 0});
            b->SetAngularVelocity(0);
        }
    }
    b->SetGravityScale(rb.gravityScale_);
    if (b->IsFixedRotation() != rb.freezeRotation_) b->SetFixedRotation(rb.freezeRotation_);
    rb.settingsDirty_ = false;
    ApplyMass(rb);
}

void PhysicsWorld::ApplyMass(Rigidbody& rb) {
    rb.massDirty_ = false;
    b2Body* b = rb.body_;
    if (!b || b->GetType() != b2_dynamicBody) return;
    // Keep Box2D's centre and inertia from the shapes, scaled to the body's own mass.
    b->ResetMassData();
    b2MassData data;
    b->GetMassData(&data);
    if (data.mass > 0) data.I *= rb.mass_ / data.mass;
    data.mass = rb.mass_;
    b->SetMassData(&data);
}

void PhysicsWorld::SyncBody(Rigidbody& rb, float dt) {
    Object& o = rb.object();
    const bool alive = rb.isActiveAndEnabled() && !o.destroyRequested();
    if (!rb.body_) {
        if (alive) CreateBody(rb);
        return;
    }
    b2Body* b = rb.body_;
    if (rb.settingsDirty_) ApplySettings(rb);
    if (rb.velocityDirty_) rb.ApplyVelocity();
    if (b->IsEnabled() != alive) {
        b->SetEnabled(alive);
        if (alive) rb.teleport_ = true;
    }
    if (!alive) return;
    const Transform& t = o.transform();
    const Vec2 pos = t.position();
    const float angle = t.angle();
    if (rb.type_ == BodyType::Kinematic) {
        if (std::fabs(b->GetAngle()) > MAX_BODY_ANGLE) b->SetTransform(b->GetPosition(), std::remainder(b->GetAngle(), 2 * PI));
        // Take the velocity that ends this step at the transform's pose.
        const Vec2 gap = pos - FromB2(b->GetPosition());
        const float turn = std::remainder(angle * DEG2RAD - b->GetAngle(), 2 * PI);
        if (rb.teleport_ || gap.Length() > MAX_FOLLOW_DISTANCE || std::fabs(turn) > MAX_FOLLOW_TURN) {
            b->SetTransform(ToB2(pos), b->GetAngle() + turn);
            b->SetLinearVelocity({0, 0});
            b->SetAngularVelocity(0);
        } else {
            b->SetLinearVelocity(ToB2(gap / dt));
            b->SetAngularVelocity(turn / dt);
        }
    } else if (rb.teleport_ || !(pos == rb.writtenPosition_) || angle != rb.writtenAngle_) {
        // Code moved the transform since the last step: the body goes there.
        b->SetTransform(ToB2(pos), angle * DEG2RAD);
        b->SetAwake(true);
        rb.writtenPosition_ = pos;
        rb.writtenAngle_ = angle;
    }
    rb.teleport_ = false;
}

Rigidbody* PhysicsWorld::ResolveBody(Collider& c) {
    // A body on the collider's own object is always the nearest one.
    if (c.attached_ && &c.attached_->object() == &c.object()) return c.attached_;
    for (Object* o = &c.object(); o; o = o->transform().parent())
        if (Rigidbody* rb = o->GetComponent<Rigidbody>()) return rb;
    return nullptr;
}

void PhysicsWorld::FollowStatic(Collider& c) {
    const Transform& t = c.object().transform();
    const Vec2 pos = t.position();
    const float angle = t.angle();
    if (!c.staticBody_) {
        b2BodyDef def;
        def.type = b2_staticBody;
        def.position = ToB2(pos);
        def.angle = angle * DEG2RAD;
        c.staticBody_ = world_->CreateBody(&def);
    } else if (!(pos == c.staticPosition_) || angle != c.staticAngle_) {
        c.staticBody_->SetTransform(ToB2(pos), angle * DEG2RAD);
    }
    c.staticPosition_ = pos;
    c.staticAngle_ = angle;
}

void PhysicsWorld::SyncCollider(Collider& c, float dt) {
    Object& o = c.object();
    Rigidbody* rb = ResolveBody(c);
    if (rb && !rb->world_) {
        // Its body has not been created yet (still being built): take it in now.
        Register(*rb);
        SyncBody(*rb, dt);
    }
    const bool wants = c.isActiveAndEnabled() && !o.destroyRequested() && (!rb || rb->body_);
    ColliderFrame frame;
    frame.self = &o.transform();
    frame.lossyScale = o.transform().lossyScale();
    b2Body* target = nullptr;
    if (rb) {
        if (c.staticBody_) DestroyStaticBody(c);
        target = rb->body_;
        frame.sameObject = &rb->object() == &o;
        if (!frame.sameObject) {
            frame.bodyPosition = rb->object().transform().position();
            frame.bodyAngle = rb->object().transform().angle();
        }
    } else if (wants) {
        FollowStatic(c);
        target = c.staticBody_;
    }

    ColliderShape shape;
    bool usable = false;
    if (wants) {
        shape = c.Describe(frame);
        usable = Simulable(shape);
        if (!usable && !c.degenerateLogged_) {
            c.degenerateLogged_ = true;
            Log::Error(std::string("the ") + c.KindName() + " collider of " + o.name +
                       " is too small or not a number; it is left out of the physics");
        }
    }
    if (c.fixture_ && (!usable || c.fixture_->GetBody() != target || c.fixtureTrigger_ != c.isTrigger || !SameShape(shape, c.shape_)))
        DestroyFixture(c);
    c.attached_ = rb;
    if (!c.fixture_ && usable && target) CreateFixture(c, *target, shape, rb);
}

void PhysicsWorld::CreateFixture(Collider& c, b2Body& body, const ColliderShape& shape, Rigidbody* owner) {
    b2PolygonShape box;
    b2CircleShape circle;
    b2FixtureDef def;
    if (shape.kind == ColliderShape::Kind::Box) {
        box.SetAsBox(shape.halfSize.x, shape.halfSize.y, ToB2(shape.center), shape.angle);
        def.shape = &box;
    } else {
        circle.m_p = ToB2(shape.center);
        circle.m_radius = shape.radius;
        def.shape = &circle;
    }
    def.density = 1;  // only the proportions matter: the body's mass is set explicitly
    def.isSensor = c.isTrigger;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
    c.fixture_ = body.CreateFixture(&def);
    c.shape_ = shape;
    c.fixtureTrigger_ = c.isTrigger;
    if (owner) ApplyMass(*owner);
}

void PhysicsWorld::WriteBack() {
    for (Rigidbody* rb : bodies_) {
        b2Body* b = rb->body_;
        if (!b || rb->type_ != BodyType::Dynamic || !b->IsEnabled()) continue;
        Transform& t = rb->object().transform();
        t.SetPosition(FromB2(b->GetPosition()));
        t.SetAngle(b->GetAngle() * RAD2DEG);
        // What the transform reads now (through its parent), so that only code moves count.
        rb->writtenPosition_ = t.position();
        rb->writtenAngle_ = t.angle();
    }
}

// ---- contact events ----

void PhysicsWorld::Deliver() {
    if (pending_.empty()) return;
    std::swap(pending_, delivering_);  // both keep their capacity
    std::sort(delivering_.begin(), delivering_.end(), [](const PendingContact& a, const PendingContact& b) {
        if (a.firstSerial != b.firstSerial) return a.firstSerial < b.firstSerial;
        if (a.secondSerial != b.secondSerial) return a.secondSerial < b.secondSerial;
        return a.sequence < b.sequence;
    });
    // One event per collider pair and step.
    delivering_.erase(std::unique(delivering_.begin(), delivering_.end(),
                                  [](const PendingContact& a, const PendingContact& b) {
                                      return a.firstSerial == b.firstSerial && a.secondSerial == b.secondSerial;
                                  }),
                      delivering_.end());
    inDelivery_ = true;
    for (const PendingContact& p : delivering_) {
        DeliverSide(p.first, p.second, p, true);
        DeliverSide(p.second, p.first, p, false);
    }
    inDelivery_ = false;
    delivering_.clear();
}

void PhysicsWorld::DeliverSide(const Ref<Collider>& selfRef, const Ref<Collider>& otherRef, const PendingContact& p,
                               bool selfIsFirst) {
    // A live component means a live object: components die with their objects. Once a side has
    // begun to hear, its later components still do unless the receiver itself goes away.
    if (!selfRef || !otherRef || !Present(selfRef->object()) || !Present(otherRef->object())) return;
    Collider* self = selfRef.get();
    Collider* other = otherRef.get();
    const Contact contact{self, other, &other->object(), other->attached_, p.point, selfIsFirst ? -p.normal : p.normal};
    receivers_.clear();
    for (auto& comp : self->object().components()) receivers_.emplace_back(comp.get());
    for (const Ref<Component>& ref : receivers_) {
        Component* comp = ref.get();
        if (!comp) continue;
        // A handler may have destroyed or hidden the receiver (or torn down the scene).
        if (!selfRef || !otherRef || !Present(self->object())) break;
        if (p.trigger)
            CallGameCode(comp, "OnTriggerEnter", [&] { comp->OnTriggerEnter(*otherRef.get()); });
        else
            CallGameCode(comp, "OnContactBegin", [&] { comp->OnContactBegin(contact); });
    }
}

} // namespace skewer
