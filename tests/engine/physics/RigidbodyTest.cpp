/*
 * Checks how a body and its object's transform drive each other. A dynamic body writes its
 * simulated pose to the transform, while a kinematic one follows the transform and derives its
 * velocity from that movement. The tests set up motion with known numbers, advance the app, and
 * compare the transform with what the Rigidbody reports. Several switch the body type, activity or
 * parent midway, because the direction of control or the source of movement changes there and old
 * velocity or pose must not leak through.
 */
#include <cmath>
#include <string>

#include "engine/physics/PhysicsFixture.hpp"

namespace skewer::testing {
namespace {

class RigidbodyTest : public PhysicsTest {};

struct FallCase {
    const char* name;
    float gravityScale;
    bool underTurnedParent;  // the body's object is a child of a moved, turned, scaled parent
};

class Fall : public PhysicsTest, public ::testing::WithParamInterface<FallCase> {};

// The same fall is expected in world space whether or not the object has a parent, so the pose
// must be converted back through the parent's turn and scale before it is stored.
TEST_P(Fall, DynamicBodyDrivesItsTransformUnderGravity) {
    Object* parent = nullptr;
    if (GetParam().underTurnedParent) {
        parent = Make("parent", {3, 1});
        parent->transform().localAngle = 90;
        parent->transform().localScale = {2, 2};
    }
    Object* ball = Make("ball", {0, 0}, parent);
    // A world position: under the turned parent (1, 10) is (-2, 9) from the parent's origin, which
    // turned back by 90 degrees and halved becomes the local position (4.5, 1).
    ball->transform().SetPosition({1, 10});
    const float startAngle = ball->transform().angle();
    Rigidbody* rb = Body(ball, BodyType::Dynamic, GetParam().gravityScale);
    Circle(ball, 0.25f);

    app.Advance(1);  // 50 fixed steps

    const float drop = 0.5f * 9.81f * GetParam().gravityScale;
    const Vec2 at = ball->transform().position();
    EXPECT_NEAR(at.x, 1, 1e-3);
    // Steps only approximate the formula's 4.905. Adding velocity before movement over 50 whole
    // steps would give about 5.00, some 2% more, hence the allowance of 3%.
    EXPECT_NEAR(10 - at.y, drop, drop * 0.03f);
    EXPECT_NEAR(rb->velocity().y, -9.81f * GetParam().gravityScale, 0.01f);
    EXPECT_NEAR(rb->position().y, at.y, 1e-3) << "the transform shows the body's pose";
    EXPECT_NEAR(ball->transform().angle(), startAngle, 1e-3);
    EXPECT_EQ(ball->transform().parent(), parent) << "written back through the parent, not detached";
}

INSTANTIATE_TEST_SUITE_P(Cases, Fall,
                         ::testing::Values(FallCase{"Root", 1, false}, FallCase{"HeavierGravity", 2.5f, false},
                                           FallCase{"UnderTurnedParent", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The velocity must be right immediately after the impulse, before any step, for a body already in
// the simulation and for one that is not there yet. A mass of 0.5 gives 20 units per second, a
// mass of 2 gives 5.
TEST_F(RigidbodyTest, ImpulseChangesVelocityByImpulseOverMass) {
    for (float mass : {0.5f, 1.0f, 2.0f}) {
        // One body already simulated, one made this frame (before its first step).
        Object* old = Make("old", {0, 0});
        Rigidbody* simulated = Body(old, BodyType::Dynamic, 0);
        Box(old, {1, 3});  // the shapes' area does not change the mass
        app.AdvanceFrames(2);
        Rigidbody* fresh = Body(Make("fresh", {5, 0}), BodyType::Dynamic, 0);
        // The mass is set before the impulse because the impulse is divided by it.
        simulated->SetMass(mass);
        fresh->SetMass(mass);
        simulated->AddImpulse({0, 10});
        fresh->AddImpulse({0, 10});
        EXPECT_NEAR(simulated->velocity().y, 10 / mass, 1e-4) << mass;
        EXPECT_NEAR(fresh->velocity().y, 10 / mass, 1e-4) << mass;
        app.Advance(0.5);
        EXPECT_NEAR(old->transform().position().y, fresh->object().transform().position().y, 1e-4) << mass;
        // Half a second at 10 / mass covers 5 / mass; the lower bound leaves room for steps that
        // have not run yet.
        EXPECT_GT(fresh->object().transform().position().y, 4.5f / mass) << mass;
        EXPECT_NEAR(fresh->velocity().y, 10 / mass, 1e-4) << mass;
        app.Destroy(old);
        app.Destroy(&fresh->object());
        // Lets the destroyed bodies leave the simulation before the next mass is tried at the same
        // places.
        app.AdvanceFrames(1);
    }
}

TEST_F(RigidbodyTest, KinematicBodiesIgnoreImpulsesAndForces) {
    Object* o = Make("o", {0, 0});
    Rigidbody* rb = Body(o, BodyType::Kinematic);
    Box(o, {1, 1});
    rb->AddImpulse({0, 10});
    rb->AddForce({0, 100});
    app.Advance(0.5);
    EXPECT_FLOAT_EQ(o->transform().position().y, 0);
    EXPECT_FLOAT_EQ(rb->position().y, 0);
}

// The knife is carried by its parent's turning alone, yet its body must report the speed of that
// movement, or it would not push the ball properly.
TEST_F(RigidbodyTest, KinematicChildTurnsWithItsParentAndPushesWhatItMeets) {
    Object* wheel = Make("wheel", {0, 0});
    wheel->AddComponent<Spinner>()->degreesPerSecond = 90;
    Object* knife = Make("knife", {2, 0}, wheel);
    Rigidbody* rb = Body(knife, BodyType::Kinematic);
    Box(knife, {0.4f, 0.4f});
    Probe(knife);
    // In the knife's path, a quarter of the way round: it gets there after about 0.67 s.
    Object* ball = Make("ball", {2 * std::cos(60 * DEG2RAD), 2 * std::sin(60 * DEG2RAD)});
    Rigidbody* ballBody = Body(ball, BodyType::Dynamic, 0);
    Circle(ball, 0.1f);

    // The knife is at 45 degrees now. Its half width and the ball's radius close the gap some 9
    // degrees before the centres meet, at about 51 degrees or 0.57 s, so nothing has touched yet.
    app.Advance(0.5);
    EXPECT_EQ(journal, std::vector<std::string>{});
    const Vec2 expected = knife->transform().position();
    EXPECT_NEAR(rb->position().x, expected.x, 1e-3);
    EXPECT_NEAR(rb->position().y, expected.y, 1e-3);
    EXPECT_NEAR(rb->rotation(), knife->transform().angle(), 1e-2);
    EXPECT_NEAR(rb->rotation(), 45, 0.1);
    // Radius 2 times a quarter turn per second in radians, about 3.14 units per second.
    EXPECT_NEAR(rb->velocity().Length(), 2 * 90 * DEG2RAD, 0.01) << "it moves at the rim's speed";
    EXPECT_NEAR(rb->angularVelocity(), 90, 0.1);

    app.Advance(0.3);
    EXPECT_EQ(journal, (std::vector<std::string>{"knife<-ball"}));
    EXPECT_GT(ballBody->velocity().Length(), 0.5f) << "the ball was pushed along";
    EXPECT_NEAR(knife->transform().localPosition.x, 2, 1e-5) << "the body never moves its transform";
}

// The body's angle may differ from the transform's by whole turns, so that it does not grow
// without end. Taking turns off must not show up as a jump in angular velocity.
TEST_F(RigidbodyTest, KinematicBodyOnALongTurningWheelKeepsItsAngleSmall) {
    Object* wheel = Make("wheel", {0, 0});
    wheel->AddComponent<Spinner>()->degreesPerSecond = 3000;  // 60 degrees a step
    Object* knife = Make("knife", {1, 0}, wheel);
    Rigidbody* rb = Body(knife, BodyType::Kinematic);
    Box(knife, {0.2f, 0.5f});
    app.Advance(10);  // 30000 degrees, some 83 turns

    // The limit is 11880 degrees, so an angle that simply followed the wheel to 30000 would fail.
    EXPECT_LT(std::fabs(rb->rotation()), 64 * 180 + 360) << "brought back by whole turns";
    // The remainder by 360 drops whole turns and leaves the difference in direction.
    EXPECT_NEAR(std::remainder(rb->rotation() - knife->transform().angle(), 360.0f), 0, 0.05);
    EXPECT_NEAR(rb->angularVelocity(), 3000, 1);
}

// The knife's life: in hand (kinematic, shapes off), thrown (dynamic, up), stuck (kinematic,
// child of the turning wheel, which has no body).
TEST_F(RigidbodyTest, ThrownKnifeSticksInTheTurningWheelAndTurnsWithIt) {
    Object* wheel = Make("wheel", {0, 3});
    wheel->tag = "Wood";
    wheel->AddComponent<Spinner>()->degreesPerSecond = 120;
    Circle(wheel, 1);
    Object* spawn = Make("spawn", {0, -2});
    Object* knife = Make("knife", {0, 0}, spawn);
    Rigidbody* rb = Body(knife, BodyType::Kinematic);
    rb->SetFreezeRotation(true);
    BoxCollider* blade = Box(knife, {0.15f, 0.6f});
    // The handle spans 0.7 to 0.3 below the knife's centre and the blade 0.3 either side of it, so
    // the blade's tip is what meets the wheel.
    BoxCollider* handle = Box(knife, {0.25f, 0.4f});
    handle->offset = {0, -0.5f};
    blade->SetEnabled(false);
    handle->SetEnabled(false);
    ContactProbe* probe = Probe(knife);
    int sticks = 0;
    probe->react = [&](ContactProbe&, Object& other) {
        // Sticking is done once: a later touch, by the handle for instance, must not attach the
        // knife again.
        if (other.tag != "Wood" || sticks > 0) return;
        ++sticks;
        // Made kinematic first, so that from here on the body follows its transform. The new
        // parent then carries it round.
        rb->SetBodyType(BodyType::Kinematic);
        rb->SetVelocity({0, 0});
        knife->transform().SetParent(&other);
    };
    app.Advance(0.5);
    EXPECT_FLOAT_EQ(knife->transform().position().y, -2) << "a kinematic knife waits in hand";

    blade->SetEnabled(true);
    handle->SetEnabled(true);
    // The order matters: a kinematic body ignores impulses, so the knife has to be dynamic before
    // it is thrown.
    rb->SetBodyType(BodyType::Dynamic);
    rb->AddImpulse({0, 20});
    app.Advance(0.5);
    ASSERT_EQ(sticks, 1);
    ASSERT_EQ(knife->transform().parent(), wheel);
    const Vec2 local = knife->transform().localPosition;
    const float localAngle = knife->transform().localAngle;
    const float wheelAngle = wheel->transform().angle();
    // The wheel's radius of 1 plus half the blade's length, 0.3. This holds only if taking the
    // wheel as parent keeps the knife's place in the world.
    EXPECT_NEAR(local.Length(), 1.3f, 0.05f) << "the blade's tip at the rim";

    app.Advance(1);
    EXPECT_NEAR(wheel->transform().angle() - wheelAngle, 120, 0.1);
    // Compared exactly: had the body written its pose back, rounding through the turning parent
    // would be likely to show here.
    EXPECT_EQ(knife->transform().localPosition, local) << "stuck: nothing moves it inside the wheel";
    EXPECT_EQ(knife->transform().localAngle, localAngle);
    const Vec2 world = knife->transform().position();
    EXPECT_NEAR(rb->position().x, world.x, 1e-3);
    EXPECT_NEAR(rb->position().y, world.y, 1e-3);
    EXPECT_NEAR(std::remainder(rb->rotation() - knife->transform().angle(), 360.0f), 0, 1e-2);
    EXPECT_EQ(sticks, 1);
}

// The speed a kinematic body gets from its transform belongs to that movement and must not turn
// into a throw when the body becomes dynamic.
TEST_F(RigidbodyTest, TurningKinematicDynamicStartsItAtRest) {
    Object* o = Make("o", {0, 0});
    Rigidbody* rb = Body(o, BodyType::Kinematic, 0);
    Box(o, {0.5f, 0.5f});
    // Moves 0.1 units in every fixed step of 0.02 s, which is 5 units per second.
    class Slide : public Component {
    protected:
        void FixedUpdate() override { transform().localPosition.x += 0.1f; }
    };
    Slide* slide = o->AddComponent<Slide>();
    app.Advance(0.5);
    EXPECT_NEAR(rb->velocity().x, 5, 1e-3) << "a kinematic body moves as its transform does";

    // Stopped before the switch, so that any movement afterwards could come only from velocity
    // left in the body.
    slide->SetEnabled(false);
    rb->SetBodyType(BodyType::Dynamic);
    const float x = o->transform().position().x;
    app.Advance(0.5);
    EXPECT_NEAR(o->transform().position().x, x, 1e-3);
    EXPECT_EQ(rb->velocity(), Vec2(0, 0));
}

TEST_F(RigidbodyTest, FrozenRotationKeepsTheAngleAndFreeRotationSpins) {
    Object* frozen = Make("frozen", {0, 0});
    Rigidbody* a = Body(frozen, BodyType::Dynamic, 0);
    Box(frozen, {0.2f, 1});
    a->SetFreezeRotation(true);
    // Set on a frozen body, this must leave the angle alone.
    a->SetAngularVelocity(90);
    Object* free = Make("free", {3, 0});
    Rigidbody* b = Body(free, BodyType::Dynamic, 0);  // no shapes: spins all the same
    b->SetAngularVelocity(90);
    app.Advance(1);
    EXPECT_FLOAT_EQ(frozen->transform().angle(), 0);
    EXPECT_NEAR(free->transform().angle(), 90, 0.01);
    EXPECT_NEAR(b->angularVelocity(), 90, 1e-3);

    // Freed, as a failing knife is.
    a->SetFreezeRotation(false);
    // Set again after the rotation is freed; half a second at -180 degrees per second ends at -90.
    a->SetAngularVelocity(-180);
    app.Advance(0.5);
    EXPECT_NEAR(frozen->transform().angle(), -90, 0.01);
}

// At -2 units per second, each active half second lowers y by 1: from 10 to 9, no change while
// inactive, then 8, and from 0 to -1 after the move.
TEST_F(RigidbodyTest, InactiveBodyStandsStillAndCodeMovesTeleport) {
    Object* o = Make("o", {0, 10});
    Rigidbody* rb = Body(o, BodyType::Dynamic, 0);
    Circle(o, 0.2f);
    rb->SetVelocity({0, -2});
    app.Advance(0.5);
    EXPECT_NEAR(o->transform().position().y, 9, 1e-3);

    o->SetActive(false);
    app.Advance(0.5);
    EXPECT_NEAR(o->transform().position().y, 9, 1e-3);
    o->SetActive(true);
    app.Advance(0.5);
    EXPECT_NEAR(o->transform().position().y, 8, 1e-3) << "it goes on where it stopped";

    // Written straight to the transform of a dynamic body: the body must take the new place over
    // instead of overwriting it with its own pose at the next step.
    o->transform().SetPosition({4, 0});
    app.Advance(0.5);
    EXPECT_NEAR(rb->position().x, 4, 1e-3);
    EXPECT_NEAR(o->transform().position().y, -1, 1e-3) << "it keeps its velocity after the move";
}

} // namespace
} // namespace skewer::testing
