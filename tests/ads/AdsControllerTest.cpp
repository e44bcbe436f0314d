/*
 * Checks how the ads controller stands between the game and the advertising layer, with a
 * simulated layer in place of real networks. Settings announced by a test start the layer, and
 * requests then arrive through the static events of the knife game and the shop or by direct
 * calls. Each answer comes back through the callback passed with the request, so tests collect
 * answers in a list and compare it before and after time is advanced. The simulated layer records
 * its starts, its order and what it has shown. Scripted outcomes and fill settings have to be set
 * before the request they are meant for.
 */
#include <optional>
#include <string>
#include <vector>

#include "ads/AdsController.hpp"
#include "ads/AdsFixture.hpp"
#include "economy/ECPMManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/KnifeShop.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer::testing {
namespace {

using Outcome = AdsSim::Outcome;

// Adds nothing to the fixture. Tests that need a second start call TearDown and SetUp themselves,
// and the framework's own TearDown closes the last round.
class AdsControllerTest : public AdsFixture {};

// The server's list becomes one order for all three types, position by position; a list without a
// single known code leaves the layer's built-in order.
TEST_F(AdsControllerTest, TheServersNetworkListBecomesTheLayersOrder) {
    // passed tells whether the controller hands the layer an order at all, which can be true even
    // when the resulting order equals the built-in one.
    struct Case {
        std::optional<std::vector<int>> mediation;
        bool passed;
        std::vector<int> rewardedOrder;  // as the layer tries them afterwards
    };
    // The built-in order is 0, 6, 9, 2. A list of 9, 0 moves those two to the front and leaves 6,
    // 2 behind them. With 12, 0 the unknown 12 drops out and 0 already comes first, so the result
    // looks built-in although an order was passed.
    const std::vector<Case> cases = {
        {std::vector<int>{9, 0}, true, {9, 0, 6, 2}},
        {std::vector<int>{12, 0}, true, {0, 6, 9, 2}},
        {std::vector<int>{12}, false, {0, 6, 9, 2}},
        {std::vector<int>{-1}, false, {0, 6, 9, 2}},
        {std::vector<int>{}, false, {0, 6, 9, 2}},
        {std::nullopt, false, {0, 6, 9, 2}},
    };
    int version = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediation ? std::to_string(c.mediation->size()) + " entries" : "null");
        // A controller starts the layer once, so each case needs a fresh fixture and a new
        // controller.
        TearDown();
        SetUp();
        MakeController();
        Announce(c.mediation, ++version);
        UntilReady();
        app->AdvanceFrames(1);
        EXPECT_EQ(sim->initializeCalls(), 1);
        // Has to be an ASSERT, because the order is dereferenced below when one is expected.
        ASSERT_EQ(sim->lastOrder().has_value(), c.passed);
        EXPECT_EQ(sim->OrderFor(SupportedAdTypes::Rewarded), c.rewardedOrder);
        if (!c.passed) continue;
        const AdOrder& order = *sim->lastOrder();
        EXPECT_EQ(order.bannerMediation, SupportedMediation::OrderMediation);
        EXPECT_EQ(order.rewardedMediation, SupportedMediation::OrderMediation);
        // Unknown codes are still handed over: 12, 0 gives two entries, and it is the layer that
        // ignores 12 when it tries networks.
        ASSERT_EQ(order.advertisers.size(), c.mediation->size());
        for (std::size_t i = 0; i < order.advertisers.size(); ++i) {
            const MediationSettings& m = order.advertisers[i];
            EXPECT_EQ(m.advertiser, (*c.mediation)[i]);
            for (const AdTypeSettings* s : {&m.bannerSettings, &m.interstitialSettings, &m.rewardedSettings}) {
                // Positions count from 1, so the entry at index 0 gets order 1 for banner,
                // interstitial and rewarded alike. The weight stays 0 because the mediation goes
                // by order.
                EXPECT_EQ(s->Order, static_cast<int>(i) + 1);
                EXPECT_EQ(s->Weight, 0);
            }
            EXPECT_EQ(m.bannerSettings.adType, SupportedAdTypes::Banner);
            EXPECT_EQ(m.interstitialSettings.adType, SupportedAdTypes::Interstitial);
            EXPECT_EQ(m.rewardedSettings.adType, SupportedAdTypes::Rewarded);
        }
    }
}

// One start per controller: a later announcement (a sign-in after the configuration request) with
// another list neither starts the layer again nor changes its order.
TEST_F(AdsControllerTest, TheLayerStartsOncePerControllerAndALaterListWaitsForTheNextStart) {
    MakeController();
    Announce(std::vector<int>{9, 0}, 1);
    UntilReady();
    Announce(std::vector<int>{6}, 2);
    app->Advance(1);
    EXPECT_EQ(sim->initializeCalls(), 1);
    EXPECT_EQ(sim->updateSettingsCalls(), 1);
    // The first list still rules: 9 is in front, not the 6 announced later.
    EXPECT_EQ(sim->OrderFor(SupportedAdTypes::Rewarded).front(), 9);
    // Settings already in force when the controller is made start it at once.
    TearDown();
    SetUp();
    // Here the announcement comes before the controller, the reverse of the first half.
    Announce(std::vector<int>{6, 0}, 3);
    MakeController();
    UntilReady();
    app->AdvanceFrames(1);
    EXPECT_EQ(sim->initializeCalls(), 1);
    EXPECT_EQ(sim->OrderFor(SupportedAdTypes::Rewarded).front(), 6);
}

TEST_F(AdsControllerTest, ConsentIsAcceptedOnceAndAnEarlierDecisionIsKept) {
    EXPECT_FALSE(sim->UserConsentWasSet());
    MakeController();
    EXPECT_TRUE(sim->UserConsentWasSet());
    EXPECT_FALSE(sim->adsRemoved());
    // The decision outlives the layer; a refusal made earlier is not overturned.
    sim->SetUserConsent(false);
    TearDown();
    SetUp();
    ASSERT_TRUE(sim->UserConsentWasSet());
    MakeController();
    // A new layer on the same file has no memory of the earlier calls, so a decision it reports
    // must have been read from disk.
    auto kept = std::make_shared<AdsSim>(std::vector<int>{0}, dir.File("ads_consent.json"));
    EXPECT_TRUE(kept->UserConsentWasSet());
}

TEST_F(AdsControllerTest, ASecondControllerRemovesItselfAndTheFirstKeepsListening) {
    MakeController();
    AdsController* first = controller;
    Ref<Object> second;
    {
        App::BuildScope scope(*app);
        second = app->CreateObject("Services");
        second->AddComponent<AdsController>();
    }
    // The second controller is gone after this frame, once the build scope has closed.
    app->AdvanceFrames(1);
    EXPECT_EQ(AdsController::instance.get(), first);
    // A second listener would let one points request be handled twice.
    EXPECT_EQ(GamePlayManager::OnShowPointsAd.ListenerCount(), 1u);
    // The copy leaves the object it was put on, and what else that object carries.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetComponent<AdsController>(), nullptr);
}

// Without energy no advertisement is shown at all: the popup, and 0 for the caller.
TEST_F(AdsControllerTest, APointsRequestWithoutEnergyShowsNothingAndAnswersZero) {
    MakeController();
    Announce(std::nullopt);
    UntilReady();
    NoEnergy();
    std::vector<int> answers;
    GamePlayManager::OnShowPointsAd.Invoke(GamePlayManager::PointsCallback([&](int p) { answers.push_back(p); }));
    // The answer is there as soon as Invoke returns, without a frame in between.
    EXPECT_EQ(answers, std::vector<int>{0});
    EXPECT_TRUE(sim->shown().empty());
    EXPECT_FALSE(sim->isShowing());
    EXPECT_EQ(PopupTitle(), "No energy..");
    EXPECT_TRUE(popup->ICON_SAD->activeInHierarchy());
    // The same without a video loaded: the interstitial path asks about energy too.
    sim->SetFill(SupportedAdTypes::Rewarded, false);
    GamePlayManager::OnShowPointsAd.Invoke(GamePlayManager::PointsCallback([&](int p) { answers.push_back(p); }));
    // The three requests cover a loaded video, an interstitial alone and nothing loaded. Lack of
    // energy comes first in each: even the last answers 0 and not the minimum that is paid when
    // nothing can be shown.
    sim->SetFill(SupportedAdTypes::Interstitial, false);
    GamePlayManager::OnShowPointsAd.Invoke(GamePlayManager::PointsCallback([&](int p) { answers.push_back(p); }));
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(sim->shown().empty());
}

TEST_F(AdsControllerTest, ASkippedVideoShowsTheSkippedPopupAndNeverAnswers) {
    MakeController();
    Announce(std::nullopt);
    UntilReady();
    sim->ScriptNext({Outcome::Skipped});
    int answers = 0;
    GamePlayManager::OnShowPointsAd.Invoke(GamePlayManager::PointsCallback([&](int) { ++answers; }));
    // The video opens within the request itself; the skip takes effect as time advances.
    EXPECT_TRUE(sim->isShowing());
    app->Advance(2);
    EXPECT_FALSE(sim->isShowing());
    ASSERT_EQ(sim->shown().size(), 1u);
    EXPECT_EQ(sim->shown()[0].outcome, Outcome::Skipped);
    EXPECT_EQ(PopupTitle(), "Skipped..");
    EXPECT_EQ(popup->POPUP_BODY->text, "In order to receive your reward, you must not skip the ad.");
    EXPECT_EQ(answers, 0);
}

// The shop's request pays no points: 0 when the advertisement closes, 0 at once when none is
// loaded, nothing for a skipped video, and energy is never asked for.
TEST_F(AdsControllerTest, TheShopsRequestAnswersZeroWhenTheAdvertisementCloses) {
    MakeController();
    Announce(std::nullopt);
    UntilReady();
    NoEnergy();
    std::vector<int> answers;
    RewardedVideoButton::OnShowShopAd.Invoke(RewardedVideoButton::AppleCallback([&](int p) { answers.push_back(p); }));
    // The advertisement is still open, so the shop has no answer yet.
    EXPECT_TRUE(answers.empty());
    app->Advance(6);
    EXPECT_EQ(answers, std::vector<int>{0});
    ASSERT_EQ(sim->shown().size(), 1u);
    EXPECT_EQ(sim->shown()[0].type, SupportedAdTypes::Rewarded);
    // No list was announced, so the built-in order applies and its first network shows the video.
    EXPECT_EQ(sim->shown()[0].network, "AdMob");

    sim->ScriptNext({Outcome::Skipped});
    RewardedVideoButton::OnShowShopAd.Invoke(RewardedVideoButton::AppleCallback([&](int p) { answers.push_back(p); }));
    app->Advance(6);
    // The list still holds just the first answer, so the skipped video has added none.
    EXPECT_EQ(answers, std::vector<int>{0});

    sim->SetFill(SupportedAdTypes::Rewarded, false);
    RewardedVideoButton::OnShowShopAd.Invoke(RewardedVideoButton::AppleCallback([&](int p) { answers.push_back(p); }));
    EXPECT_EQ(answers, std::vector<int>{0});  // the interstitial stands in
    app->Advance(4);
    EXPECT_EQ(answers, (std::vector<int>{0, 0}));
    EXPECT_EQ(sim->shown().back().type, SupportedAdTypes::Interstitial);

    sim->SetFill(SupportedAdTypes::Interstitial, false);
    RewardedVideoButton::OnShowShopAd.Invoke(RewardedVideoButton::AppleCallback([&](int p) { answers.push_back(p); }));
    EXPECT_EQ(answers, (std::vector<int>{0, 0, 0}));
    // One watched video, one skipped video and one interstitial; the last request had nothing to
    // show.
    EXPECT_EQ(sim->shown().size(), 3u);
}

// A plain interstitial is shown whether or not one is loaded, and never touches energy or points.
TEST_F(AdsControllerTest, APlainInterstitialNeverTouchesEnergyOrPoints) {
    MakeController();
    Announce(std::nullopt);
    UntilReady();
    // Read beforehand, so the comparison holds whatever energy the guest starts with.
    const int energy = AccountManager::GetEnergy();
    controller->ShowInterstitial();
    EXPECT_TRUE(sim->isShowing());
    app->Advance(4);
    ASSERT_EQ(sim->shown().size(), 1u);
    EXPECT_EQ(sim->shown()[0].type, SupportedAdTypes::Interstitial);
    EXPECT_EQ(AccountManager::GetEnergy(), energy);
    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 0);
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(AdsControllerTest, TheDebugButtonsShowInDevelopmentModeOnly) {
    for (bool development : {false, true}) {
        TearDown();
        SetUp();
        // Set after SetUp and before the controller is made, so that the controller sees this
        // round's value when it starts.
        BrimoGamesConstants::isDevelopment = development;
        Object* buttons = app->CreateObject("DebugButtons");
        {
            App::BuildScope scope(*app);
            controller = app->CreateObject("AdsController")->AddComponent<AdsController>();
            // Filled in within the build scope, before the first frame, after which the buttons
            // must match the mode.
            controller->debugButtons = buttons;
        }
        app->AdvanceFrames(1);
        EXPECT_EQ(buttons->activeSelf(), development);
    }
    // The flag is static and would carry over into later tests.
    BrimoGamesConstants::isDevelopment = false;
}

TEST_F(AdsControllerTest, BannersShowInTheirSlotAndHide) {
    MakeController();
    Announce(std::nullopt);
    UntilReady();
    controller->ShowBanner(true);
    EXPECT_TRUE(sim->bannerShown());
    EXPECT_EQ(sim->bannerPosition(), BannerPosition::BOTTOM);
    EXPECT_EQ(sim->bannerNetwork(), "AdMob");
    // The strip's rectangle is meaningful after a frame and a layout, so both come before it is
    // read.
    app->AdvanceFrames(1);
    app->ui().Layout();
    ASSERT_NE(sim->bannerView(), nullptr);
    const ScreenRect strip = UiRect::Of(sim->bannerView()->FindChild("BannerStrip"))->rect();
    EXPECT_LE(strip.min.y, 1);  // along the bottom edge
    // The banner moves while it is shown, without being hidden first.
    controller->ShowBanner(true, BannerPosition::TOP);
    app->AdvanceFrames(1);
    app->ui().Layout();
    // Screen y grows upwards: the bottom strip starts at 1 or below, the top strip ends at 1919 or
    // above, which leaves a pixel for rounding.
    EXPECT_GE(UiRect::Of(sim->bannerView()->FindChild("BannerStrip"))->rect().max.y, 1919);
    controller->ShowBanner(false);
    EXPECT_FALSE(sim->bannerShown());
    // bannerShown turns false at once, while the view is checked after a further frame.
    app->AdvanceFrames(1);
    EXPECT_EQ(sim->bannerView(), nullptr);
}

} // namespace
} // namespace skewer::testing
