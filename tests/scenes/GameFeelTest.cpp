#include <gtest/gtest.h>

#include "SceneFixture.hpp"
#include "game/GeneralFunction.hpp"
#include "engine/render/Render.hpp"
#include "scenes/GameFeel.hpp"

namespace skewer {
namespace {

class GameFeelTest : public testing::SceneTest {
protected:
    GameFeel& feel() { return *gpm().object().GetComponent<GameFeel>(); }
    Vec2 cameraAt() { return Camera::main()->transform().localPosition; }
};

// A stick flashes the wheel and shakes the camera a little; a failure flashes the screen red and
// shakes it harder; both settle back, and the failure's timing is the game's own.
TEST_F(GameFeelTest, AHitFlashesAndShakesLightlyAFailureFlashesRedAndShakesHarder) {
    LoadGame();
    UseWheels(Wheel(4, {0, {}, {270}}));  // a knife stands where the fourth throw lands after a half turn
    app.AdvanceFrames(1);
    const Vec2 home = cameraAt();
    ASSERT_TRUE(Throw());
    Object* flash = circle()->object().FindChild("Flash");
    ASSERT_NE(flash, nullptr);
    EXPECT_GT(flash->opacity, 0.2f);
    EXPECT_FLOAT_EQ(feel().shakeAmplitude(), GameFeel::HIT_SHAKE);
    app.Advance(0.3);
    EXPECT_FLOAT_EQ(flash->opacity, 0);
    EXPECT_EQ(cameraAt(), home);

    Turn(180);  // the standing knife now points down at the thrower
    Object* sheet = app.Find("FailFlash");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FLOAT_EQ(sheet->opacity, 0);
    EXPECT_FALSE(Throw());
    EXPECT_TRUE(GameManager::isGameOver);
    EXPECT_GT(sheet->opacity, 0.5f);
    EXPECT_FLOAT_EQ(feel().shakeAmplitude(), GameFeel::FAIL_SHAKE);
    EXPECT_NE(cameraAt(), home);
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 0.6));  // the offer 0.5 s after the strike
    app.Advance(0.3);
    EXPECT_FLOAT_EQ(sheet->opacity, 0);
    EXPECT_EQ(cameraAt(), home);
}

// A cut apple falls apart in two halves and a "+1" flies from it to the apple counter, which
// already shows the stored count and pulses when the "+1" lands.
TEST_F(GameFeelTest, ACutAppleSplitsAndItsCountFliesToTheCounter) {
    LoadGame();
    UseWheels(Wheel(5, {1, {90}, {}}));  // an apple where the first knife lands
    app.AdvanceFrames(1);
    ASSERT_TRUE(RunUntil([&] { return KnifeReady(); }, 2));
    Press();
    app.AdvanceFrames(1);
    Release();
    ASSERT_TRUE(RunUntil([&] { return app.Find("FlyingApple") != nullptr; }, 1));
    EXPECT_NE(app.Find("AppleHalfLeft"), nullptr);
    EXPECT_NE(app.Find("AppleHalfRight"), nullptr);
    EXPECT_EQ(GameManager::Apple(), 1);
    EXPECT_EQ(GeneralFunction::intance->appleLbl->text, "1");
    UiRect* counter = GameFeel::AppleCounter();
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(RunUntil([&] { return app.Find("FlyingApple") == nullptr; }, GameFeel::APPLE_FLIGHT_SECONDS + 0.1));
    app.AdvanceFrames(2);
    EXPECT_GT(counter->object().transform().localScale.x, 1.01f);
    app.Advance(1.5);
    EXPECT_EQ(app.Find("AppleHalfLeft"), nullptr);
    EXPECT_FLOAT_EQ(counter->object().transform().localScale.x, 1);
}

// The boss intro names the boss it draws, the stage label names it during the intro, and that
// boss is the wheel of the stage; the banner slides in.
TEST_F(GameFeelTest, TheBossIntroNamesTheBossThatComes) {
    LoadGame();
    gpm().isDebug = true;
    gpm().cLevel = 4;
    gpm().circleTemplates[3] = MakeWheelTemplate(Wheel(1), false);
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossFightStart); }, 3));
    const std::string named = gpm().bossIntroName->GetComponent<Text>()->text;
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(gpm().lblStage->GetComponent<Text>()->text, "Boss : " + named);
    Object* banner = gpm().bossFightStart->FindChild("Banner");
    EXPECT_LT(banner->transform().localPosition.x, -100);  // coming in from the left
    app.Advance(0.5);
    EXPECT_NEAR(banner->transform().localPosition.x, 0, 1);
    ASSERT_TRUE(RunUntil([&] { return !Shown(gpm().bossFightStart); }, 2));
    app.AdvanceFrames(1);
    ASSERT_NE(circle(), nullptr);
    EXPECT_TRUE(circle()->isBoss);
    EXPECT_EQ(gpm().currentBossName, "Boss : " + named);
    EXPECT_EQ(gpm().upcomingBoss, -1);
}

// The continue ring's number counts the seconds left: 10 at the start, 1 at the end; it gives way
// to the points once the continue is taken.
TEST_F(GameFeelTest, TheCountdownShowsTheSecondsLeft) {
    StartGame();
    app.AdvanceFrames(1);
    gpm().GameOver();
    app.AdvanceFrames(2);
    Object* number = gpm().adsShowView->FindChild("Countdown")->FindChild("SecondsLeft");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->GetComponent<Text>()->text, "10");
    app.Advance(3.05);
    EXPECT_EQ(number->GetComponent<Text>()->text, "7");
    app.Advance(6.5);
    EXPECT_EQ(number->GetComponent<Text>()->text, "1");
    gpm().OnShowAds();
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().okButton); }, 2));
    app.AdvanceFrames(1);
    EXPECT_FALSE(number->activeInHierarchy());
}

} // namespace
} // namespace skewer
