#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ads/AdsFixture.hpp"
#include "economy/ECPMManager.hpp"
#include "game/GamePlayManager.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer::testing {
namespace {

using Outcome = AdsSim::Outcome;

// Awards of a guest with energy, through the points controller that the controller makes for the
// award when no screen has one (as in the game scene).
class AdsAwardTest : public AdsFixture {
protected:
    void SetUp() override {
        AdsFixture::SetUp();
        MakeController();
        Announce(std::nullopt);
        UntilReady();
    }
    // The knife game's request; frames until it is answered or `seconds` have passed.
    std::vector<int> RequestPoints(double seconds = 8) {
        std::vector<int> answers;
        GamePlayManager::OnShowPointsAd.Invoke(GamePlayManager::PointsCallback([&](int p) { answers.push_back(p); }));
        for (int i = 0; i < static_cast<int>(seconds * 60) && answers.empty(); ++i) app->AdvanceFrames(1);
        app->Advance(0.5);
        return answers;
    }
    static int LocalPoints() { return AccountManager::GetLocalPoints().Points; }
};

TEST_F(AdsAwardTest, AWatchedVideoPaysItsNetworksECPM) {
    const int energy = AccountManager::GetEnergy();
    sim->ScriptNext({Outcome::Watched, SupportedAdTypes::Rewarded, 9});
    EXPECT_EQ(RequestPoints(), std::vector<int>{200});  // trunc(0.4 x 500)
    EXPECT_EQ(LocalPoints(), 200);
    EXPECT_EQ(AccountManager::GetEnergy(), energy - 1);
    EXPECT_EQ(sim->shown().back().network, "IronSource");
}

// AppLovin's report prices its own video; a report that is not finite, negative or beyond the
// accepted eCPM is dropped and the video is paid at the default.
TEST_F(AdsAwardTest, AppLovinsRevenueReportPricesItsVideoWithinTheAcceptedRange) {
    struct Case {
        double revenue;
        int points;
    };
    const std::vector<Case> cases = {
        {std::numeric_limits<double>::quiet_NaN(), 200},
        {std::numeric_limits<double>::infinity(), 200},
        {-0.01, 200},
        {1e6, 200},
        {0.00725, 2900},  // eCPM 7.25
        {0.5, 2900},      // eCPM 500 is above the accepted 20: the measured 7.25 stays
    };
    int total = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revenue);
        sim->ScriptNext({Outcome::Watched, SupportedAdTypes::Rewarded, 6, c.revenue});
        EXPECT_EQ(RequestPoints(), std::vector<int>{c.points});
        total += c.points;
        EXPECT_EQ(LocalPoints(), total);
    }
    EXPECT_EQ(EncryptedSave::secureFetchOrDefault<Decimal>(ECPMManager::Key("AppLovin")), *Decimal::Parse("7.25"));
    // An interstitial of AppLovin is paid at the default all the same.
    sim->SetFill(SupportedAdTypes::Rewarded, false);
    sim->ScriptNext({Outcome::Watched, SupportedAdTypes::Interstitial, 6});
    EXPECT_EQ(RequestPoints(), std::vector<int>{200});
}

// A layer that reports one close twice pays once and answers once.
TEST_F(AdsAwardTest, AVideoThatClosesTwicePaysOnce) {
    sim->ScriptNext({Outcome::ClosesTwice, SupportedAdTypes::Rewarded});
    EXPECT_EQ(RequestPoints(), std::vector<int>{200});
    EXPECT_EQ(LocalPoints(), 200);
}

// A video that never reports its close pays nothing and never answers.
TEST_F(AdsAwardTest, AVideoThatNeverClosesPaysNothing) {
    sim->ScriptNext({Outcome::NeverCloses, SupportedAdTypes::Rewarded});
    EXPECT_TRUE(RequestPoints().empty());
    EXPECT_EQ(LocalPoints(), 0);
}

// With nothing to show, the flat minimum is paid, with no network and a zero eCPM.
TEST_F(AdsAwardTest, WithNothingToShowTheMinimumIsPaid) {
    sim->SetFill(SupportedAdTypes::Rewarded, false);
    sim->SetFill(SupportedAdTypes::Interstitial, false);
    EXPECT_EQ(RequestPoints(), std::vector<int>{25});
    EXPECT_EQ(LocalPoints(), 25);
    EXPECT_TRUE(sim->shown().empty());
    // An interstitial stands in for a missing video, at the interstitial's share.
    sim->SetFill(SupportedAdTypes::Interstitial, true);
    EXPECT_EQ(RequestPoints(), std::vector<int>{200});
    EXPECT_EQ(sim->shown().back().type, SupportedAdTypes::Interstitial);
    controller->ShowInterstitialForPoints();
    app->Advance(4);
    EXPECT_EQ(LocalPoints(), 425);
}

// A refused registration reports 0 although the video was watched.
TEST_F(AdsAwardTest, ARefusedRegistrationReportsZero) {
    AccountManager::UpdateLocalPoints(15000, false);  // the guest's cap
    EXPECT_EQ(RequestPoints(), std::vector<int>{0});
    EXPECT_EQ(LocalPoints(), 15000);
    EXPECT_EQ(PopupTitle(), "Maximum points reached");
}

} // namespace
} // namespace skewer::testing
