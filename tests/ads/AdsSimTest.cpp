/*
 * Drives the simulated ad service directly, with no controller in between. A typical test calls
 * Ready, requests an ad with a callback from Record, advances the app's clock and compares what
 * Closes gathered. Outcomes are steered by fill switches, by weights or by ScriptNext, which
 * prepares a coming request. Tests that press buttons turn playsItself off, because otherwise the
 * video closes without the player.
 */
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "ads/AdsFixture.hpp"
#include "support/LogCapture.hpp"
#include "engine/Random.hpp"

namespace skewer::testing {
namespace {

using Outcome = AdsSim::Outcome;

class AdsSimTest : public AdsFixture {
protected:
    void Ready() {
        sim->Initialize({});
        UntilReady();
    }
    struct Closes {
        int count = 0;
        bool completed = false;
        std::string network;
    };
    // The callback keeps a reference, so c must outlive each close that can still arrive. It
    // counts calls and never resets, which is how a second close or a missing one shows up.
    AdsService::RewardedClosed Record(Closes& c) {
        return [&c](bool completed, const std::string& network) {
            ++c.count;
            c.completed = completed;
            c.network = network;
        };
    }
    // A null object counts as not shown, and so does an active one under an inactive parent.
    static bool Shown(Object* o) { return o && o->activeInHierarchy(); }
};

// The kept consent is read only as a small regular file: a pipe in its place must not hang.
TEST_F(AdsSimTest, AConsentFileThatIsNoRegularFileIsLoggedAndReadsAsUnset) {
    const std::string fifo = dir.File("consent-fifo");
    // Opening a pipe for reading blocks until someone opens it for writing. Nobody does here, so a
    // plain open would stall the whole run.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    LogCapture log;
    auto other = std::make_shared<AdsSim>(std::vector<int>{0}, fifo);
    EXPECT_FALSE(other->UserConsentWasSet());
    EXPECT_TRUE(log.HasError(fifo + " is a pipe"));
}

TEST_F(AdsSimTest, NothingIsAvailableBeforeTheLayerIsReady) {
    EXPECT_FALSE(sim->IsRewardVideoAvailable());
    Closes c;
    // A request made too early is still answered: one close, not completed, seen after the next
    // frame.
    sim->ShowRewardedVideo(Record(c));
    app->AdvanceFrames(1);
    EXPECT_EQ(c.count, 1);
    EXPECT_FALSE(c.completed);
    Ready();
    EXPECT_TRUE(sim->IsRewardVideoAvailable());
    EXPECT_TRUE(sim->IsInterstitialAvailable());
}

// The player's view: the network's name and a countdown with Skip; Close once it has run out.
TEST_F(AdsSimTest, AVideoCountsDownWithSkipThenOffersClose) {
    sim->playsItself = false;
    Ready();
    Closes c;
    sim->ShowRewardedVideo(Record(c));
    app->AdvanceFrames(1);
    ASSERT_NE(sim->view(), nullptr);
    // Rectangles come from the layout pass, so it has to run before they are read or tapped.
    app->ui().Layout();
    const ScreenRect cover = UiRect::Of(sim->view()->FindChild("AdPanel"))->rect();
    EXPECT_LE(cover.min.x, 0);
    EXPECT_GE(cover.max.y, 1920);
    EXPECT_EQ(sim->view()->FindChild("AdPanel")->FindChild("Network")->GetComponent<Text>()->text, "AdMob");
    Text* counter = sim->view()->FindChild("AdPanel")->FindChild("Countdown")->GetComponent<Text>();
    EXPECT_EQ(counter->text, "5");
    EXPECT_TRUE(Shown(sim->skipButton()));
    EXPECT_FALSE(Shown(sim->closeButton()));
    // The countdown starts at 5. After 2.05 seconds just under 3 are left, shown as 3; the next 3
    // seconds pass the end and swap Skip for Close.
    app->Advance(2.05);
    EXPECT_EQ(counter->text, "3");
    app->Advance(3);
    EXPECT_FALSE(Shown(sim->skipButton()));
    EXPECT_TRUE(Shown(sim->closeButton()));
    EXPECT_EQ(c.count, 0);  // waits for the player
    // Close has only now become active, so the layout runs again before its centre is used for the
    // tap.
    app->ui().Layout();
    headless->Tap(UiRect::Of(sim->closeButton())->ScreenCenter());
    app->AdvanceFrames(2);
    EXPECT_EQ(c.count, 1);
    EXPECT_TRUE(c.completed);
    EXPECT_EQ(c.network, "AdMob");
    app->AdvanceFrames(1);
    EXPECT_EQ(sim->view(), nullptr);
    EXPECT_FALSE(sim->isShowing());
}

TEST_F(AdsSimTest, TheSkipButtonReportsTheVideoSkipped) {
    sim->playsItself = false;
    Ready();
    Closes c;
    sim->ShowRewardedVideo(Record(c));
    app->AdvanceFrames(1);
    app->ui().Layout();
    headless->Tap(UiRect::Of(sim->skipButton())->ScreenCenter());
    app->AdvanceFrames(2);
    EXPECT_EQ(c.count, 1);
    EXPECT_FALSE(c.completed);
    // A skipped video still names its network, unlike one that failed to show, which reports an
    // empty name.
    EXPECT_EQ(c.network, "AdMob");
}

// Fill per type and per network: the order moves on to the next network that has one.
TEST_F(AdsSimTest, FillIsSwitchedPerTypeAndNetwork) {
    Ready();
    // Network 0 is AdMob, first in the fixture's order 0, 6, 9, 2. Without its fill the request
    // moves on to 6, AppLovin.
    sim->SetFill(0, SupportedAdTypes::Rewarded, false);
    Closes c;
    sim->ShowRewardedVideo(Record(c));
    app->Advance(6);
    EXPECT_EQ(c.network, "AppLovin");
    // Without a network number the switch covers the type on all networks; interstitials keep
    // their fill.
    sim->SetFill(SupportedAdTypes::Rewarded, false);
    EXPECT_FALSE(sim->IsRewardVideoAvailable());
    EXPECT_TRUE(sim->IsInterstitialAvailable());
    std::string interstitialNetwork;
    sim->ShowInterstitial([&](const std::string& n) { interstitialNetwork = n; });
    app->Advance(4);
    EXPECT_EQ(interstitialNetwork, "AdMob");
}

TEST_F(AdsSimTest, WeightsShareTheRequestsUnderPercentMediation) {
    Ready();
    AdOrder order;
    order.rewardedMediation = SupportedMediation::PercentMediation;
    // The last number of each entry is the weight. Weights 3 and 1 share 200 requests as about 150
    // for AdMob and 50 for IronSource, and 0 keeps AppLovin out. AdColony is not in the list at
    // all. The limits of 120 and 25 below leave room for chance.
    order.advertisers = {{0, {}, {}, {SupportedAdTypes::Rewarded, 1, 3}},
                         {9, {}, {}, {SupportedAdTypes::Rewarded, 2, 1}},
                         {6, {}, {}, {SupportedAdTypes::Rewarded, 3, 0}}};
    sim->UpdateSettings(order);
    // A fixed seed makes the draws the same on each run.
    Random::InitState(7);
    std::map<std::string, int> served;
    // A video of 0.05 seconds ends within the 0.1 second step, so each close arrives while its own
    // c is still in scope.
    sim->rewardedSeconds = 0.05;
    for (int i = 0; i < 200; ++i) {
        Closes c;
        sim->ShowRewardedVideo(Record(c));
        app->Advance(0.1);
        ASSERT_EQ(c.count, 1);
        ++served[c.network];
    }
    // Reading a missing key from the map adds it with 0, so a network that never served compares
    // as 0.
    EXPECT_EQ(served["AppLovin"], 0);
    EXPECT_EQ(served["AdColony"], 0);
    EXPECT_GT(served["AdMob"], 120);
    EXPECT_GT(served["IronSource"], 25);
}

// The scripted faults of a real layer, as the controller has to survive them.
TEST_F(AdsSimTest, ScriptedOutcomesPlayAsScripted) {
    Ready();
    sim->ScriptNext({Outcome::NotFilled, SupportedAdTypes::Rewarded});
    EXPECT_TRUE(sim->IsInterstitialAvailable());  // the script is for the video
    EXPECT_FALSE(sim->IsRewardVideoAvailable());
    EXPECT_TRUE(sim->IsRewardVideoAvailable());  // consumed by the one query

    Closes fails;
    sim->ScriptNext({Outcome::FailsToShow});
    sim->ShowRewardedVideo(Record(fails));
    EXPECT_FALSE(sim->isShowing());
    app->AdvanceFrames(1);
    EXPECT_EQ(fails.count, 1);
    EXPECT_FALSE(fails.completed);
    EXPECT_EQ(fails.network, "");

    Closes twice;
    // The third value picks the network: 9 is served although 0 comes first in the order. Type
    // None lets the script match this rewarded request.
    sim->ScriptNext({Outcome::ClosesTwice, SupportedAdTypes::None, 9});
    sim->ShowRewardedVideo(Record(twice));
    app->Advance(6);
    EXPECT_EQ(twice.count, 2);
    EXPECT_EQ(twice.network, "IronSource");

    Closes never;
    // The video does end, so isShowing turns false, but its callback is never called. A caller
    // cannot rely on getting an answer.
    sim->ScriptNext({Outcome::NeverCloses});
    sim->ShowRewardedVideo(Record(never));
    app->Advance(6);
    EXPECT_FALSE(sim->isShowing());
    EXPECT_EQ(never.count, 0);
}

TEST_F(AdsSimTest, AnAppLovinVideoReportsItsRevenueWhenItStarts) {
    Ready();
    std::vector<double> reports;
    sim->AppLovinRewardedRevenuePaid += [&](double r) { reports.push_back(r); };
    Closes c;
    sim->ScriptNext({Outcome::Watched, SupportedAdTypes::None, 6, 0.00725});
    sim->ShowRewardedVideo(Record(c));
    // Checked before any frame has run: the revenue is reported inside ShowRewardedVideo, not at
    // the close.
    EXPECT_EQ(reports, std::vector<double>{0.00725});
    app->Advance(6);
    // With no revenue in the script, the simulator's appLovinRewardedRevenue is reported, the
    // second value expected at the end.
    sim->ScriptNext({Outcome::Watched, SupportedAdTypes::None, 6});
    sim->ShowRewardedVideo(Record(c));
    app->Advance(6);
    // Another network's video, and AppLovin's interstitial, report nothing.
    sim->ShowRewardedVideo(Record(c));
    app->Advance(6);
    sim->ScriptNext({Outcome::Watched, SupportedAdTypes::None, 6});
    sim->ShowInterstitial([](const std::string&) {});
    app->Advance(4);
    EXPECT_EQ(reports, (std::vector<double>{0.00725, sim->appLovinRewardedRevenue}));
}

} // namespace
} // namespace skewer::testing
