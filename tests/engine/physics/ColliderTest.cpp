/*
 * Checks how colliders become physics shapes and how those shapes keep up with later changes to
 * their objects. The tests build a small scene with the fixture's helpers, advance the app so that
 * shapes get made, often change a transform or a collider setting, and advance again. The outcome
 * is read from where a falling ball ends up, from the shared journal of contact events, or from
 * the shape count and the error log.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/physics/PhysicsFixture.hpp"

namespace skewer::testing {
namespace {

class ColliderTest : public PhysicsTest {
public:
    // The box is 0.5 high and centred on the object, so its top lies 0.25 above the given
    // position.
    Object* Ground(Vec2 position = {0, 0}) {
        Object* g = Make("ground", position);
        Box(g, {10, 0.5f});
        return g;
    }
};

struct DegenerateCase {
    const char* name;
    // Receives the fixture as an argument, so a case in the table can call the fixture's helpers
    // on the object under test.
    std::function<void(ColliderTest&, Object*)> add;
};

class DegenerateShape : public ColliderTest, public ::testing::WithParamInterface<DegenerateCase> {};

// Box2D asserts on shapes without area (a dynamic body's mass needs one): such shapes are left
// out, and said so once.
TEST_P(DegenerateShape, IsLeftOutWithOneLogLine) {
    Ground();
    Object* o = Make("flat", {0, 2});
    Body(o, BodyType::Dynamic);
    GetParam().add(*this, o);

    app.Advance(1);

    int lines = 0;
    // Both phrases must stand in the same line: the object's name, so that the message can be
    // traced to it, and the reason.
    for (auto& e : log.errors) lines += (e.find("flat") != std::string::npos && e.find("left out") != std::string::npos) ? 1 : 0;
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(app.physics().ShapeCount(), 1u) << "only the ground";
    // Free fall for one second covers about 4.9 units, which takes the body from 2 to about -2.9,
    // well past the ground.
    EXPECT_LT(o->transform().position().y, -1) << "the body still falls, through the ground";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateShape,
    ::testing::Values(
        DegenerateCase{"EmptyBox", [](ColliderTest& t, Object* o) { t.Box(o, {0, 0}); }},
        DegenerateCase{"FlatBox", [](ColliderTest& t, Object* o) { t.Box(o, {1, 0.001f}); }},
        DegenerateCase{"ZeroCircle", [](ColliderTest& t, Object* o) { t.Circle(o, 0); }},
        DegenerateCase{"NanCircle", [](ColliderTest& t, Object* o) { t.Circle(o, std::numeric_limits<float>::quiet_NaN()); }},
        DegenerateCase{"ZeroScale", [](ColliderTest& t, Object* o) {
                           o->transform().localScale = {0, 0};
                           t.Box(o, {1, 1});
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// The wheel is scaled to fit after it was made; its shape must grow with it.
class WorldScale : public ColliderTest, public ::testing::WithParamInterface<float> {};

// The ball falls along x = 1.2. At scale 1 the wheel's radius of 0.5 plus the ball's 0.1 reaches
// 0.6 and misses it; at scale 3 the radius is 1.5, and 1.6 reaches it.
TEST_P(WorldScale, RebuildsTheShapeWhenTheScaleChanges) {
    Object* holder = Make("holder", {0, 0});
    Object* wheel = Make("wheel", {0, 0}, holder);
    Circle(wheel, 0.5f);
    ContactProbe* probe = Probe(wheel);
    Object* ball = Make("ball", {1.2f, 3});
    Body(ball, BodyType::Dynamic);
    Circle(ball, 0.1f);
    // These frames let the shape be made at the old scale; without them the test would pass even
    // if a later change were ignored.
    app.AdvanceFrames(5);
    holder->transform().localScale = {GetParam(), GetParam()};

    app.Advance(1.5);

    const bool reaches = GetParam() * 0.5f + 0.1f > 1.2f;
    EXPECT_EQ(probe->CountFrom("ball"), reaches ? 1 : 0);
    // Hit off-centre, the ball is turned away outwards; otherwise it falls straight.
    EXPECT_EQ(ball->transform().position().x > 1.25f, reaches) << ball->transform().position().x;
}

INSTANTIATE_TEST_SUITE_P(Scales, WorldScale, ::testing::Values(1.0f, 3.0f));

struct PoseCase {
    const char* name;
    Vec2 position;
    float angle;
    // Moved: half the plank's height plus the ball's radius, 0.1 + 0.1 = 0.2. Turned by 90
    // degrees, the plank stands on end: half its length plus the radius, 2 + 0.1 = 2.1.
    float restY;  // where a ball dropped at x = 0 comes to rest
};

class StaticPose : public ColliderTest, public ::testing::WithParamInterface<PoseCase> {};

// The plank begins at x = 8 to 12, out of the ball's way, so the ball can come to rest on it only
// if the static shape moves after it was made.
TEST_P(StaticPose, StaticColliderFollowsItsTransform) {
    Object* plank = Make("plank", {10, 0});
    Box(plank, {4, 0.2f});
    Object* ball = Make("ball", {0, 5});
    Body(ball, BodyType::Dynamic);
    Circle(ball, 0.1f);
    app.AdvanceFrames(2);
    plank->transform().localPosition = GetParam().position;
    plank->transform().localAngle = GetParam().angle;

    app.Advance(2);

    EXPECT_NEAR(ball->transform().position().y, GetParam().restY, 0.03);
}

INSTANTIATE_TEST_SUITE_P(Cases, StaticPose,
                         ::testing::Values(PoseCase{"Moved", {0, 0}, 0, 0.2f}, PoseCase{"Turned", {0, 0}, 90, 2.1f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ColliderTest, EnabledAndTriggerChangesTakeEffectAtTheNextStep) {
    Object* ground = Ground();
    BoxCollider* shape = ground->GetComponent<BoxCollider>();
    shape->SetEnabled(false);
    Probe(ground);
    Object* ball = Make("ball", {0, 3});
    Body(ball, BodyType::Dynamic);
    Circle(ball, 0.1f);
    // The ball has dropped about 0.44 by now and is still well above the ground, so switching the
    // shape on does not catch it inside.
    app.Advance(0.3);
    EXPECT_EQ(journal, std::vector<std::string>{});

    shape->SetEnabled(true);
    app.Advance(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"ground<-ball"}));
    EXPECT_NEAR(ball->transform().position().y, 0.35f, 0.02f) << "resting on the ground";

    // Changed while the ball rests on it: the touching pair is reported again as a trigger entry,
    // and the support is gone.
    shape->isTrigger = true;
    app.Advance(0.5);
    EXPECT_EQ(journal, (std::vector<std::string>{"ground<-ball", "ground<-ball trigger"}));
    EXPECT_LT(ball->transform().position().y, 0) << "a trigger stops nothing";
}

TEST_F(ColliderTest, ColliderOnAChildObjectIsAShapeOfTheAncestorsBody) {
    Object* ground = Ground();
    ContactProbe* groundProbe = Probe(ground);
    Object* cart = Make("cart", {0, 2});
    Rigidbody* rb = Body(cart, BodyType::Dynamic);
    // The cart stands on one round wheel; free to turn, it could tip over and spoil the heights
    // checked below.
    rb->SetFreezeRotation(true);
    Box(cart, {0.2f, 0.2f});
    // The circle's lowest point is 0.7 below the cart's centre and the cart's own box ends at 0.1,
    // so the wheel alone meets the ground and comes to rest at 0.25 + 0.2 = 0.45.
    Object* wheel = Make("wheel", {0, -0.5f}, cart);
    Circle(wheel, 0.2f);
    Probe(wheel);
    Probe(cart);

    app.Advance(1.5);

    EXPECT_EQ(journal, (std::vector<std::string>{"ground<-wheel", "wheel<-ground"})) << "the shape's own object hears";
    ASSERT_EQ(groundProbe->hits.size(), 1u);
    EXPECT_EQ(groundProbe->hits[0].otherRigidbody, rb);
    EXPECT_NEAR(wheel->transform().position().y, 0.45f, 0.02f) << "carried by its parent's body";
    EXPECT_FLOAT_EQ(wheel->transform().localPosition.y, -0.5f);
}

} // namespace
} // namespace skewer::testing
