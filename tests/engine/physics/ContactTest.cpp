/*
 * Checks which contact and trigger events reach which objects, in what order, and what happens
 * when objects vanish around a contact. Probes on both sides write to one shared journal, so its
 * order shows the delivery order across objects, while a probe's own hits hold the details of an
 * event. Within a pair the side with the older collider hears first, which is why the order of the
 * Box and Circle calls in a test decides the expected journal. Gravity is switched off where a
 * flight has to be easy to predict.
 */
#include <string>
#include <vector>

#include "engine/physics/PhysicsFixture.hpp"

namespace skewer::testing {
namespace {

class ContactTest : public PhysicsTest {};

// A knife-like box thrown straight up into a wheel-like static circle.
class LaunchIntoCircle : public PhysicsTest, public ::testing::WithParamInterface<float> {};

// Run with and without gravity. With it, the knife falls back after the hit, so the count also
// shows that parting does not bring a second begin.
TEST_P(LaunchIntoCircle, DeliversExactlyOneBeginToEachSide) {
    Object* wheel = Make("wheel", {0, 3});
    wheel->tag = "Wood";
    Circle(wheel, 1);
    ContactProbe* wheelProbe = Probe(wheel);
    Object* knife = Make("knife", {0, 0});
    Rigidbody* rb = Body(knife, BodyType::Dynamic, GetParam());
    BoxCollider* blade = Box(knife, {0.2f, 0.8f});
    ContactProbe* knifeProbe = Probe(knife);
    // The impulse comes before the first step, so it must be kept until the body is simulated.
    rb->AddImpulse({0, 8});

    app.Advance(3);

    ASSERT_EQ(knifeProbe->hits.size(), 1u);
    ASSERT_EQ(wheelProbe->hits.size(), 1u);
    const auto& k = knifeProbe->hits[0];
    const auto& w = wheelProbe->hits[0];
    EXPECT_EQ(k.other, "wheel");
    EXPECT_EQ(w.other, "knife");
    EXPECT_FALSE(k.trigger);
    EXPECT_EQ(k.collider, blade);
    EXPECT_EQ(w.otherCollider, blade);
    EXPECT_EQ(k.otherRigidbody, nullptr) << "the wheel is static";
    EXPECT_EQ(w.otherRigidbody, rb);
    // They touch at the bottom of the circle; each normal points from the other side to itself.
    EXPECT_NEAR(k.point.x, 0, 0.05);
    // The circle's lowest point: centre 3 minus radius 1.
    EXPECT_NEAR(k.point.y, 2, 0.05);
    EXPECT_NEAR(k.normal.y, -1, 1e-3);
    EXPECT_NEAR(w.normal.y, 1, 1e-3);
    EXPECT_EQ(journal, (std::vector<std::string>{"wheel<-knife", "knife<-wheel"})) << "the older collider hears first";
}

INSTANTIATE_TEST_SUITE_P(GravityScales, LaunchIntoCircle, ::testing::Values(0.0f, 1.0f));

// An apple-like trigger, kinematic or without a body, crossed by a flying body.
class TriggerEntry : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

// The knife flies at 5 units per second for one second without gravity, so any braking by the
// trigger would leave it short of y = 5. The parameter says whether the apple has a kinematic body
// or is a bare collider.
TEST_P(TriggerEntry, ReportsTheBodyToBothSidesWithoutSlowingIt) {
    Object* apple = Make("apple", {0, 2});
    if (GetParam()) Body(apple, BodyType::Kinematic);
    Circle(apple, 0.3f, true);
    ContactProbe* appleProbe = Probe(apple);
    Object* knife = Make("knife", {0, 0});
    Rigidbody* rb = Body(knife, BodyType::Dynamic, 0);
    Box(knife, {0.2f, 0.8f});
    ContactProbe* knifeProbe = Probe(knife);
    rb->SetVelocity({0, 5});

    app.Advance(1);

    EXPECT_EQ(appleProbe->CountFrom("knife", true), 1);
    EXPECT_EQ(knifeProbe->CountFrom("apple", true), 1);
    // Taken with the two counts above, a total of 2 leaves no room for an ordinary contact on
    // either side.
    EXPECT_EQ(appleProbe->hits.size() + knifeProbe->hits.size(), 2u) << "no contact begins for a trigger";
    EXPECT_NEAR(rb->velocity().y, 5, 1e-4);
    EXPECT_NEAR(knife->transform().position().y, 5, 0.01);
}

INSTANTIATE_TEST_SUITE_P(KinematicOrStatic, TriggerEntry, ::testing::Bool());

// Two boxes land on one ground in the same step: pairs come in the creation order of their
// colliders, whatever order Box2D found them in (the youngest collider is switched on late, which
// changes the order in which Box2D reports them).
class ContactOrder : public PhysicsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ContactOrder, FollowsTheCreationOrderOfTheColliders) {
    const bool leftFirst = GetParam();
    // The boxes are 0.5 wide and stand at x = -1 and 1, so they cannot touch each other. Equal
    // height and gravity bring them down in the same step.
    auto drop = [&](const std::string& name, float x) {
        Object* o = Make(name, {x, 1});
        Body(o, BodyType::Dynamic);
        Probe(o);
        return Box(o, {0.5f, 0.5f});
    };
    drop(leftFirst ? "left" : "right", leftFirst ? -1.0f : 1.0f);
    // Made between the two boxes on purpose: the ground is the younger side of one pair and the
    // older side of the other.
    Object* ground = Make("ground", {0, 0});
    Box(ground, {10, 0.5f});
    Probe(ground);
    BoxCollider* youngest = drop(leftFirst ? "right" : "left", leftFirst ? 1.0f : -1.0f);
    youngest->SetEnabled(false);
    app.AdvanceFrames(3);
    // Switched on well before landing: the box has to fall 0.5 units, which takes about 0.32 s,
    // and three frames are a small part of that.
    youngest->SetEnabled(true);

    app.Advance(2);

    const std::string a = leftFirst ? "left" : "right";
    const std::string b = leftFirst ? "right" : "left";
    // With the left box first this reads left<-ground, ground<-left, ground<-right, right<-ground:
    // the pair with the oldest collider leads, and within a pair the older side does.
    EXPECT_EQ(journal, (std::vector<std::string>{a + "<-ground", "ground<-" + a, "ground<-" + b, b + "<-ground"}));
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ContactOrder, ::testing::Bool());

// The wheel goes away just before the knife reaches it.
struct GoneCase {
    const char* name;
    bool destroy;  // else deactivate
};

class GoneBeforeContact : public PhysicsTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneBeforeContact, ProducesNoEventsAndLetsTheBodyPass) {
    Object* wheel = Make("wheel", {0, 3});
    Circle(wheel, 1);
    Probe(wheel);
    Object* knife = Make("knife", {0, 0});
    Rigidbody* rb = Body(knife, BodyType::Dynamic, 0);
    Box(knife, {0.2f, 0.8f});
    Probe(knife);
    rb->SetVelocity({0, 6});
    app.AdvanceFrames(2);  // bodies are made at the first fixed step
    // Counted while the wheel is still there. The wheel has no Rigidbody, yet its static collider
    // takes up a body of its own, which is why destroying it must lower the count by one.
    const std::size_t bodiesBefore = app.physics().BodyCount();

    // Top of the knife at 1.5: one more frame and a bit before the touch at 2.
    while (knife->transform().position().y < 1.1f) app.AdvanceFrames(1);
    if (GetParam().destroy)
        app.Destroy(wheel);
    else
        wheel->SetActive(false);
    app.Advance(1);

    EXPECT_EQ(journal, std::vector<std::string>{});
    // From at least 1.1, one second at 6 units per second ends above 7; a knife stopped by the
    // wheel would stay near 1.6.
    EXPECT_GT(knife->transform().position().y, 5) << "the knife flew through where the wheel was";
    if (GetParam().destroy) {
        EXPECT_EQ(app.physics().BodyCount(), bodiesBefore - 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoneBeforeContact,
                         ::testing::Values(GoneCase{"Destroyed", true}, GoneCase{"Deactivated", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the knife's handler does when it touches the wheel; the knife's collider is the older one,
// so it hears first.
enum class Reaction { DestroyOther, HideOther, DestroySelf, SpawnBody };

struct ReactionCase {
    const char* name;
    // What the first probe does inside its contact callback, while the wheel's side of the same
    // event is still to be delivered.
    Reaction reaction;
    std::vector<std::string> expected;
};

class HandlerReaction : public PhysicsTest, public ::testing::WithParamInterface<ReactionCase> {};

// Destroying or hiding either side in the first callback must cancel the delivery still due to the
// wheel, so the journal ends after one line. Spawning a body leaves both sides alive, and both
// lines appear.
TEST_P(HandlerReaction, IsSafeAndNothingReachesAnObjectThatIsGone) {
    Object* knife = Make("knife", {0, 0});
    Rigidbody* rb = Body(knife, BodyType::Dynamic, 0);
    Box(knife, {0.2f, 0.8f});
    ContactProbe* first = Probe(knife);
    ContactProbe* second = Probe(knife);
    // The second probe sits on the same object and would write the same line again; it is kept out
    // of the journal and its hits are checked instead.
    second->journal = nullptr;
    Object* wheel = Make("wheel", {0, 3});
    Circle(wheel, 1);
    Probe(wheel);
    rb->SetVelocity({0, 6});
    // A Ref can be tested after its object may have gone, which a plain pointer does not allow;
    // knifeRef below serves the same purpose.
    Ref<Object> spawned;
    first->react = [&](ContactProbe& self, Object& other) {
        switch (GetParam().reaction) {
            case Reaction::DestroyOther: app.Destroy(&other); break;
            case Reaction::HideOther: other.SetActive(false); break;
            case Reaction::DestroySelf: app.Destroy(&self.object()); break;
            case Reaction::SpawnBody: {
                Object* o = Make("spawned", {5, 5});
                o->AddComponent<Rigidbody>();
                o->AddComponent<CircleCollider>();
                spawned = o;
                break;
            }
        }
    };
    Ref<Object> knifeRef(knife);

    app.Advance(2);

    EXPECT_EQ(journal, GetParam().expected);
    const bool selfGone = GetParam().reaction == Reaction::DestroySelf;
    // After DestroySelf the second probe has gone with the knife, so its hits must not be read.
    if (!selfGone) {
        EXPECT_EQ(second->hits.size(), 1u) << "every component of the receiver hears";
    }
    EXPECT_EQ(static_cast<bool>(knifeRef), !selfGone);
    if (GetParam().reaction == Reaction::SpawnBody) {
        ASSERT_TRUE(spawned);
        // The touch comes after about 0.27 s, which leaves the new body over 1.5 s to fall from 5.
        EXPECT_LT(spawned->transform().position().y, 4) << "the body made in a handler is simulated";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reactions, HandlerReaction,
    ::testing::Values(ReactionCase{"DestroyOther", Reaction::DestroyOther, {"knife<-wheel"}},
                      ReactionCase{"HideOther", Reaction::HideOther, {"knife<-wheel"}},
                      ReactionCase{"DestroySelf", Reaction::DestroySelf, {"knife<-wheel"}},
                      ReactionCase{"SpawnBody", Reaction::SpawnBody, {"knife<-wheel", "wheel<-knife"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Three shapes belong to two bodies here: the ground's box, and the stack's box with its child's
// circle. Destroying the stack must take its body and both of its shapes.
TEST_F(ContactTest, DestroyingAWholeTouchingTreeAndTheAppLeavesNothingBehind) {
    Object* ground = Make("ground", {0, 0});
    Box(ground, {10, 0.5f});
    Object* stack = Make("stack", {0, 1});
    Body(stack, BodyType::Dynamic);
    Box(stack, {1, 0.5f});
    Object* child = Make("child", {0.5f, 0.5f}, stack);  // a second shape of the same body
    Circle(child, 0.2f);
    Probe(ground);
    app.Advance(1);
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(app.physics().ShapeCount(), 3u);

    app.Destroy(stack);
    app.AdvanceFrames(1);
    EXPECT_EQ(app.physics().BodyCount(), 1u);
    EXPECT_EQ(app.physics().ShapeCount(), 1u);
    // Steps on with the ground's probe still in place after its partner in a touching pair has
    // gone. The fixture then tears down the app with the ground still in it.
    app.Advance(0.5);
}

} // namespace
} // namespace skewer::testing
