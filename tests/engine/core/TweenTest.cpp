/*
 * Runs tweens against a headless app and checks the values they leave on their target. A tween is
 * started through a static call, configured by chained calls, and then moves as the test advances
 * the app's clock, so a test reads the target between advances. The bounds are loose in mid-flight
 * and tight once a tween has ended.
 */
#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "engine/Tween.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

class TweenTest : public ::testing::Test {
protected:
    App app{std::make_unique<HeadlessBackend>()};
    Object* target = app.CreateObject("target");
};

TEST(EaseTest, EndpointsAndBounceShape) {
    for (Ease e : {Ease::Linear, Ease::OutBounce, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InOutSine, Ease::OutBack}) {
        EXPECT_NEAR(Evaluate(e, 0), 0, 1e-5);
        EXPECT_NEAR(Evaluate(e, 1), 1, 1e-5);
    }
    // The bounce touches 1 at 1/2.75 and dips before rising again.
    EXPECT_NEAR(Evaluate(Ease::OutBounce, 1 / 2.75f), 1, 1e-4);
    EXPECT_LT(Evaluate(Ease::OutBounce, 0.55f), 1);
    // By the usual bounce formula the second arc is 7.5625 * (t - 1.5/2.75)^2 + 0.75; at 0.5 that
    // is 0.015625 + 0.75.
    EXPECT_NEAR(Evaluate(Ease::OutBounce, 0.5f), 0.765625f, 1e-4);
}

TEST_F(TweenTest, ScaleReachesItsTargetAndCompletes) {
    bool done = false;
    Tween::Scale(target, {2, 2}, 0.5f).OnComplete([&] { done = true; });
    app.Advance(0.25);
    EXPECT_NEAR(target->transform().localScale.x, 1.5f, 0.05f);
    EXPECT_FALSE(done);
    app.Advance(0.3);
    EXPECT_FLOAT_EQ(target->transform().localScale.x, 2);
    EXPECT_TRUE(done);
}

TEST_F(TweenTest, PingPongGoesThereAndComesBack) {
    target->transform().localPosition = {0, 1};
    // Two loops make one trip out and one back: y is 3 at 0.5 s, halfway home at 0.75 s, and
    // exactly 1 once 1 s has passed.
    Tween::LocalMoveY(target, 3, 0.5f).SetLoops(2, LoopType::PingPong);
    app.Advance(0.5);
    EXPECT_NEAR(target->transform().localPosition.y, 3, 1e-3);
    app.Advance(0.25);
    EXPECT_NEAR(target->transform().localPosition.y, 2, 0.05);
    app.Advance(0.3);
    EXPECT_FLOAT_EQ(target->transform().localPosition.y, 1);
    EXPECT_EQ(Tween::CountOf(target), 0);
}

TEST_F(TweenTest, CompletionMayStartAnotherOrCancelAllOfItsObject) {
    Tween::Rotate(target, 90, 0.1f).OnComplete([&] { Tween::Rotate(target, 180, 0.1f); });
    app.Advance(0.3);
    EXPECT_FLOAT_EQ(target->transform().localAngle, 180);

    bool secondDone = false;
    // The fade ends after 0.1 s and takes the one-second scale with it, so the scale stops near a
    // tenth of its way.
    Tween::Fade(target, 0, 0.1f).OnComplete([&] { Tween::CancelAll(target); });
    Tween::Scale(target, {3, 3}, 1).OnComplete([&] { secondDone = true; });
    app.Advance(1.2);
    EXPECT_FLOAT_EQ(target->opacity, 0);
    EXPECT_FALSE(secondDone) << "cancelled tweens do not complete";
    EXPECT_LT(target->transform().localScale.x, 3);
}

TEST_F(TweenTest, CustomCurveAndDestroyedTargets) {
    Tween::Value(target, 0, 10, 1, [&](float v) { target->transform().localPosition.x = v; }).SetCurve([](float t) {
        return t * t * t;
    });
    app.Advance(0.5);
    // Halfway in time the cube gives 0.125, and 0.125 of the range 0 to 10 is 1.25.
    EXPECT_NEAR(target->transform().localPosition.x, 1.25f, 0.1f);
    app.Destroy(target);
    app.Advance(1);  // the tween of a destroyed object ends quietly
    EXPECT_EQ(app.tweens().Count(), 0u);
}

}  // namespace
}  // namespace skewer
