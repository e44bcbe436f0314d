#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economy/AccountManager.hpp"
#include "economy/UserController.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "services/Surveys.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/SurveySim.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "api_client/UserHTTPService.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "surveys/SurveyController.hpp"

namespace skewer::testing {
namespace {

// A headless app with a real preference file and the survey stand-in; each "home start" builds
// the home screen's points controller, popup and survey offer (two displays) and announces the
// settings, as the start-up does.
class SurveyControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        StringCipher::passPhrase = "Survey0test1phrase2ddddddddddddddddddddddddddddddddddddddddddd";
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        WallClock::SetUtcNow(DateTime{2024, 3, 1, 12, 0, 0, DateTimeKind::Utc});
        auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
        headless = backend.get();
        app = std::make_unique<App>(std::move(backend));
        sim = std::make_shared<SurveySim>();
        Surveys::SetService(sim);
    }
    void TearDown() override {
        app.reset();
        Statics::ResetAll();
        Prefs::Close();
        StringCipher::passPhrase.clear();
        BrimoGamesConstants::isDevelopment = false;
    }

    void HomeStart(bool isDisabled = false) {
        if (Object* old = home.get()) app->Destroy(old);
        app->AdvanceFrames(1);
        {
            App::BuildScope scope(*app);
            popup = PopupManager::Build(*app);
            Object* o = app->CreateObject("Home");
            o->AddComponent<UserHTTPService>();
            o->AddComponent<UserController>();
            surveys = o->AddComponent<SurveyController>();
            for (const char* name : {"SurveyButton", "SurveyBadge"}) {
                Object* d = app->CreateObject(name, o);
                d->SetActive(false);
                surveys->surveyOfferDisplays.emplace_back(d);
            }
            home = o;
        }
        app->AdvanceFrames(1);
        GameSettings::Initialize(std::nullopt, isDisabled, 1000000, *Decimal::Parse("0.5"), 20, 25, 0.4, 0.4, 20000,
                                 15000, 100000, isDisabled ? 1 : -1, -1, -1, -1);
        app->AdvanceFrames(2);
    }
    bool DisplaysShown() const {
        for (const Ref<Object>& d : surveys->surveyOfferDisplays)
            if (!d || !d->activeSelf()) return false;
        return true;
    }
    int LocalSurveyPoints() const { return AccountManager::GetLocalPoints().SurveyPoints; }
    std::string PopupTitle() const { return popup && popup->IsShown() ? popup->POPUP_TITLE->text : std::string(); }

    TempDir dir;
    std::unique_ptr<App> app;
    HeadlessBackend* headless = nullptr;
    std::shared_ptr<SurveySim> sim;
    Ref<Object> home;
    PopupManager* popup = nullptr;
    SurveyController* surveys = nullptr;
};

// However often the home screen starts, the service starts once and one completion pays once.
TEST_F(SurveyControllerTest, AfterThreeHomeStartsOneCompletedSurveyIsOneAward) {
    for (int i = 0; i < 3; ++i) HomeStart();
    EXPECT_EQ(sim->initializeCalls(), 1);
    EXPECT_TRUE(sim->params().offerwallMode);
    EXPECT_TRUE(sim->params().rewardMode);
    EXPECT_TRUE(sim->params().releaseMode);
    EXPECT_EQ(sim->params().apiKey.size(), 36u);
    EXPECT_EQ(PollfishManager::OnSurveyCompleted.ListenerCount(), 1u);
    EXPECT_TRUE(DisplaysShown());
    const int energy = AccountManager::GetEnergy();
    ASSERT_TRUE(sim->Complete(0));  // 50 points
    EXPECT_EQ(LocalSurveyPoints(), 50);
    EXPECT_EQ(AccountManager::GetEnergy(), energy - 1);
}

// A faulty service that reports one completion twice pays it once.
TEST_F(SurveyControllerTest, ACompletionReportedTwiceIsPaidOnce) {
    HomeStart();
    ASSERT_TRUE(sim->Complete(1, 2));  // 250 points, reported twice
    EXPECT_EQ(LocalSurveyPoints(), 250);
    ASSERT_TRUE(sim->Complete(0));
    EXPECT_EQ(LocalSurveyPoints(), 300);
}

// At the survey cap the offer goes; a completion that still arrives is dropped.
TEST_F(SurveyControllerTest, TheSurveyCapHidesTheOfferAndDropsLaterCompletions) {
    ASSERT_EQ(AccountManager::UpdateLocalPoints(299990, true), PointsUpdateStatus::COMPLETED);
    HomeStart();
    EXPECT_TRUE(surveys->isAllowedToTakeSurveys);
    EXPECT_TRUE(DisplaysShown());
    sim->ShowOfferwall();
    ASSERT_TRUE(sim->offerwallShown());
    ASSERT_TRUE(sim->Complete(0));  // 50 points reach 300000
    EXPECT_EQ(LocalSurveyPoints(), 300000);
    EXPECT_FALSE(surveys->isAllowedToTakeSurveys);
    EXPECT_FALSE(DisplaysShown());
    EXPECT_FALSE(sim->offerwallShown());
    app->AdvanceFrames(3);
    EXPECT_FALSE(DisplaysShown());  // the service still has surveys, the cap decides
    sim->surveys.push_back({"late", 700, 5});
    ASSERT_TRUE(sim->Complete(sim->surveys.size() - 1));
    EXPECT_EQ(LocalSurveyPoints(), 300000);
    // The next start finds the cap reached as well.
    HomeStart();
    EXPECT_FALSE(surveys->isAllowedToTakeSurveys);
    EXPECT_FALSE(DisplaysShown());
}

// A synchronisation frees room only when the cap is no longer reached; then the offer shows even
// without a survey on offer, and pressing it does nothing.
TEST_F(SurveyControllerTest, AllowedAgainShowsTheOfferOnlyBelowTheCap) {
    AccountManager::UpdateLocalPoints(300000, true);  // exactly the cap
    HomeStart();
    ASSERT_FALSE(surveys->isAllowedToTakeSurveys);
    UserController::OnAllowSurvey.Invoke();
    EXPECT_FALSE(surveys->isAllowedToTakeSurveys);
    EXPECT_FALSE(DisplaysShown());
    AccountManager::DeleteLocalPoints();
    sim->available = false;
    // Below the cap but without energy: allowed, and the offer is not put up.
    GameUserData full = AccountManager::fetchLocalGameUserData();
    GameUserData empty = full;
    empty.EnergyCount = 0;
    AccountManager::UpdateEnergy(empty);
    UserController::OnAllowSurvey.Invoke();
    EXPECT_TRUE(surveys->isAllowedToTakeSurveys);
    EXPECT_FALSE(DisplaysShown());
    surveys->SetUserNotAllowed();
    AccountManager::UpdateEnergy(full);
    UserController::OnAllowSurvey.Invoke();
    EXPECT_TRUE(surveys->isAllowedToTakeSurveys);
    EXPECT_TRUE(DisplaysShown());
    surveys->showOfferWall();
    EXPECT_FALSE(sim->offerwallShown());
    EXPECT_FALSE(popup->IsShown());
}

// A signed-in player without pending points may always take surveys, whatever the caps.
TEST_F(SurveyControllerTest, ASignedInPlayerWithoutPendingPointsIsAlwaysAllowed) {
    User account;
    account.Email = "player@example.com";
    account.gameData = GameUserData{20, 3, DateTime{2024, 3, 1, 18, 0, 0, DateTimeKind::Utc}};
    AccountManager::saveLocalAccountData(account);
    AccountManager::UpdateLocalPoints(300000, true);  // a guest's at their cap, aside
    HomeStart();
    EXPECT_TRUE(surveys->isAllowedToTakeSurveys);
    // Pending survey points at their cap close the offer.
    AccountManager::UpdatePendingPoints(1000000, true);
    surveys->CheckIfUserIsAllowedToTakeSurveys();
    EXPECT_FALSE(surveys->isAllowedToTakeSurveys);
}

TEST_F(SurveyControllerTest, TheOfferOpensTheOfferwallOnlyWithASurveyAndEnergy) {
    HomeStart();
    surveys->showOfferWall();
    EXPECT_TRUE(sim->offerwallShown());
    sim->HideOfferwall();
    GameUserData empty = AccountManager::fetchLocalGameUserData();
    empty.EnergyCount = 0;
    AccountManager::UpdateEnergy(empty);
    surveys->showOfferWall();
    EXPECT_FALSE(sim->offerwallShown());
    EXPECT_EQ(PopupTitle(), "No energy..");
    // Without a survey nothing happens at all.
    popup->Action_OK();
    sim->surveys.clear();
    surveys->showOfferWall();
    EXPECT_FALSE(sim->offerwallShown());
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(SurveyControllerTest, ARejectedOrLeftSurveyShowsTheCancelledMessage) {
    HomeStart();
    for (bool leave : {false, true}) {
        ASSERT_TRUE(leave ? sim->Leave(0) : sim->Reject(0));
        EXPECT_EQ(PopupTitle(), "Survey cancelled");
        EXPECT_TRUE(popup->ICON_SAD->activeInHierarchy());
        popup->Action_OK();
    }
    EXPECT_EQ(LocalSurveyPoints(), 0);
}

// Development builds say what a survey paid; maintenance pays nothing.
TEST_F(SurveyControllerTest, DevelopmentSaysWhatWasEarnedAndMaintenancePaysNothing) {
    BrimoGamesConstants::isDevelopment = true;
    HomeStart(true);
    EXPECT_FALSE(sim->params().releaseMode);
    ASSERT_TRUE(sim->Complete(0));
    EXPECT_EQ(PopupTitle(), "Survey completed!");
    EXPECT_EQ(popup->POPUP_BODY->text,
              "You earned 50 Game Points from the survey you just completed! Congratulations :)");
    EXPECT_EQ(LocalSurveyPoints(), 0);
}

} // namespace
} // namespace skewer::testing
