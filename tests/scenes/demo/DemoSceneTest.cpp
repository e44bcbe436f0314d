/*
 * Drives the demo scene through a headless backend: the fixture loads the scene and runs one
 * frame, then the tests send taps in screen coordinates and read back particles, sounds, the
 * label's text and the star's angle.
 */
#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "engine/render/Render.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "scenes/DemoScene.hpp"

namespace skewer {
namespace {

class DemoSceneTest : public ::testing::Test {
protected:
    DemoSceneTest() {
        RegisterDemoScene(app);
        app.LoadSceneNow("DemoScene");
        app.AdvanceFrames(1);
    }
    // Sums over every particle system in the app, so the result is also zero once a finished
    // burst's object is gone.
    int Particles() const {
        int n = 0;
        for (auto& o : app.objects())
            if (auto* ps = o->GetComponent<ParticleSystem>()) n += ps->particleCount();
        return n;
    }
    // Must stay declared before app, whose initializer takes ownership of this backend; the
    // reference is valid only while app lives.
    HeadlessBackend& headless = *new HeadlessBackend();
    App app{std::unique_ptr<Backend>(&headless)};
};

TEST_F(DemoSceneTest, TappingTheStarTurnsItAndBurstsWithASound) {
    Object* star = app.Find("Star");
    ASSERT_NE(star, nullptr);
    // Taps use screen positions, so the star's world position goes through the camera first.
    headless.Tap(Camera::main()->WorldToScreenPoint(star->transform().position()));
    app.AdvanceFrames(2);
    EXPECT_GT(Particles(), 0);
    ASSERT_EQ(headless.soundsPlayed.size(), 1u);
    EXPECT_EQ(headless.soundsPlayed[0].clip, "wood_hit");
    app.Advance(1);
    EXPECT_NEAR(star->transform().localAngle, 90, 1e-3);
    EXPECT_EQ(Particles(), 0) << "the burst is over and removed itself";
}

TEST_F(DemoSceneTest, TheButtonBurstsAndTheLabelCounts) {
    auto* button = app.Find("BurstButton")->GetComponent<UiRect>();
    headless.Tap(button->ScreenCenter());
    app.AdvanceFrames(3);
    headless.Tap(button->ScreenCenter());
    app.AdvanceFrames(3);
    EXPECT_EQ(app.Find("Label")->GetComponent<Text>()->text, "Bursts: 2");
    EXPECT_EQ(headless.soundsPlayed.size(), 2u);
    app.Advance(1);
    EXPECT_NEAR(app.Find("Star")->transform().localAngle, 180, 1e-3) << "a quarter turn per burst";
}

}  // namespace
}  // namespace skewer
