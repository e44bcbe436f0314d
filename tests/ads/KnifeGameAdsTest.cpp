#include <string>

#include "economy/AccountManager.hpp"
#include "services/Ads.hpp"
#include "backends/sim/AdsSim.hpp"
#include "scenes/SceneFixture.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"

namespace skewer::testing {
namespace {

// The knife game's two requests for points, answered by the ads controller of the game scene.
class KnifeGameAdsTest : public SceneTest {
protected:
    KnifeGameAdsTest() { GameSettings::InitializeWithDefaults(); }
    AdsSim& ads() { return *dynamic_cast<AdsSim*>(Ads::Service()); }
};

TEST_F(KnifeGameAdsTest, TheBossPanelIsPaidInPointsByAWatchedVideo) {
    LoadGame();
    UseWheels(Wheel(1));
    gpm().isDebug = true;
    gpm().cLevel = 5;
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossFightEnd); }, 3));
    ASSERT_TRUE(ads().initialized());
    ads().ScriptNext({AdsSim::Outcome::Watched, SupportedAdTypes::Rewarded, 2});
    Tap(gpm().nextButton);
    ASSERT_TRUE(RunUntil([&] { return ads().isShowing(); }, 0.5));
    EXPECT_TRUE(Shown(gpm().nextButton));  // the panel waits for the video
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossOkButton); }, 7));
    EXPECT_EQ(ads().shown().back().network, "AdColony");
    EXPECT_TRUE(Shown(gpm().bossPointsViewItem));
    EXPECT_EQ(gpm().bossPointsItem->GetComponent<Text>()->text, "200");
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 200);
}

// A skipped video leaves the offer as it was, with the message; no points, no answer.
TEST_F(KnifeGameAdsTest, ASkippedVideoLeavesTheContinueOfferAsItWas) {
    LoadGame();
    UseWheels(Wheel(7));
    app.AdvanceFrames(1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Throw());
        Turn(45);
    }
    Turn(-45);
    ASSERT_FALSE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().adsShowView); }, 1));
    ads().ScriptNext({AdsSim::Outcome::Skipped});
    Tap(gpm().continueButton);
    ASSERT_TRUE(RunUntil([&] { return ads().isShowing(); }, 0.5));
    ASSERT_TRUE(RunUntil([&] { return !ads().isShowing(); }, 3));
    app.AdvanceFrames(2);
    EXPECT_TRUE(PopupManager::instance->IsShown());
    EXPECT_EQ(PopupManager::instance->POPUP_TITLE->text, "Skipped..");
    EXPECT_FALSE(Shown(gpm().okButton));
    EXPECT_TRUE(Shown(gpm().continueButton));
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 0);
}

// Leaving the run while the video plays: the award is still registered, and the answer meant for
// the run that is gone is dropped.
TEST_F(KnifeGameAdsTest, LeavingTheRunDuringTheVideoStillPaysTheAward) {
    LoadGame();
    UseWheels(Wheel(1));
    gpm().isDebug = true;
    gpm().cLevel = 5;
    app.AdvanceFrames(1);
    ASSERT_TRUE(Throw());
    ASSERT_TRUE(RunUntil([&] { return Shown(gpm().bossFightEnd); }, 3));
    Tap(gpm().nextButton);
    ASSERT_TRUE(RunUntil([&] { return ads().isShowing(); }, 0.5));
    ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
    EXPECT_EQ(GamePlayManager::instance, nullptr);
    ASSERT_TRUE(RunUntil([&] { return !ads().isShowing(); }, 7));
    app.AdvanceFrames(3);
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 200);
}

} // namespace
} // namespace skewer::testing
