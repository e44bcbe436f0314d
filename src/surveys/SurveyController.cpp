/*
 * Decides when surveys are offered and turns a completed one into points. OnCreate ties the
 * controller to three events: settings that are ready start the service, and the other two
 * withdraw the player's permission or work it out again. FixedUpdate then waits until permission
 * and an available survey come together and shows the displays. The boolean fields carry this
 * state from one call to the next.
 */
#include "surveys/SurveyController.hpp"

#include <cstdint>
#include <string>

#include "ads/AdsController.hpp"
#include "ads/PointsAward.hpp"
#include "economy/AccountManager.hpp"
#include "economy/SettingsInForce.hpp"
#include "economy/UserController.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

Instance<SurveyController> SurveyController::instance;

void SurveyController::OnCreate() {
    instance = this;
    Subscribe(GameSettings::OnInitializationCompleted, [this] { InitializeSurveys(); });
    Subscribe(UserController::OnSurveyReachedMaxPoints, [this] { SetUserNotAllowed(); });
    Subscribe(UserController::OnAllowSurvey, [this] { SetUserAllowed(); });
}

void SurveyController::InitializeSurveys() {
    // Permission is worked out before the service is started, so it already reflects the caps when
    // the first completion or FixedUpdate reads it.
    CheckIfUserIsAllowedToTakeSurveys();
    pollfishManager = std::make_unique<PollfishManager>();
    pollfishManager->InitializePollfish(
        *this, [this](int points) { OnSurveyCompleted(points); }, [this] { OnSurveyCancelled(); });
    hasInitializedSurveys = true;
}

void SurveyController::CheckIfUserIsAllowedToTakeSurveys() {
    const GameSettings& settings = SettingsInForce();
    if (!AccountManager::isGuest()) {
        const PointsSyncDTO pending = AccountManager::GetPendingPoints();
        // The cast comes before the multiplication so that a large setting cannot overflow an int.
        // With a setting of 500 and a multiplier of 3 the cap would be 1500: 1499 survey points
        // still allow a survey, 1500 do not.
        const std::int64_t cap = static_cast<std::int64_t>(settings.MAX_PENDING_POINTS) *
                                 BrimoGamesConstants::MAX_SURVEY_PENDING_POINTS_MULTIPLIER;
        // The test on the total matters for a cap of 0: a player with nothing pending is still
        // allowed, although 0 >= 0 holds. The guest branch has no such exception.
        isAllowedToTakeSurveys = !(pending.GetTotalPoints() > 0 && pending.SurveyPoints >= cap);
    } else {
        const std::int64_t cap = static_cast<std::int64_t>(settings.MAX_OFFLINE_POINTS) *
                                 BrimoGamesConstants::MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER;
        isAllowedToTakeSurveys = AccountManager::GetLocalPoints().SurveyPoints < cap;
    }
}

void SurveyController::FixedUpdate() {
    // The areDisplaysEnabled test keeps this from switching the displays on again at every step,
    // and from asking the service once they are shown.
    if (hasInitializedSurveys && !areDisplaysEnabled && isAllowedToTakeSurveys && pollfishManager &&
        pollfishManager->CanShowPollfish())
        enableSurveyDisplays(true);
}

void SurveyController::enableSurveyDisplays(bool enabled) {
    areDisplaysEnabled = enabled;
    // A display that no longer exists gives a null pointer and is passed over.
    for (const Ref<Object>& display : surveyOfferDisplays)
        if (Object* o = display.get()) o->SetActive(enabled);
}

void SurveyController::showOfferWall() {
    // Availability is asked again at the press, since the service may have run out of surveys
    // after the displays were switched on.
    if (!pollfishManager || !pollfishManager->CanShowPollfish()) return;
    // A survey pays nothing without energy: say so instead of opening the offerwall.
    if (!AccountManager::HasEnergy()) {
        AdsController::ShowNoEnergyPopup();
        return;
    }
    pollfishManager->ShowOferrWall();
}

void SurveyController::SetUserNotAllowed() {
    // The flag must be cleared along with the displays; otherwise the next FixedUpdate could show
    // them again.
    isAllowedToTakeSurveys = false;
    enableSurveyDisplays(false);
    if (pollfishManager) pollfishManager->HideOferrWall();
}

void SurveyController::SetUserAllowed() {
    if (isAllowedToTakeSurveys) return;
    // A synchronisation ended; the caps may still be reached, and a survey pays nothing without
    // energy.
    CheckIfUserIsAllowedToTakeSurveys();
    if (isAllowedToTakeSurveys && AccountManager::HasEnergy()) enableSurveyDisplays(true);
}

void SurveyController::OnSurveyCompleted(int points) {
    if (!isAllowedToTakeSurveys) return;
    if (BrimoGamesConstants::isDevelopment)
        if (PopupManager* popup = PopupManager::instance)
            popup->ShowPopup(PopupType::Info, "Survey completed!",
                             "You earned " + std::to_string(points) +
                                 " Game Points from the survey you just completed! Congratulations :)",
                             nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::HAPPY);
    // The settings are read at the moment of completion, not when the offerwall was opened; while
    // IsDisabled is set, no points are registered.
    if (!SettingsInForce().IsDisabled) PointsAward::registerPoints(points, "", Decimal::Zero(), true, nullptr);
}

void SurveyController::OnSurveyCancelled() {
    if (PopupManager* popup = PopupManager::instance)
        popup->ShowPopup(PopupType::Info, "Survey cancelled",
                         "To earn Game Points from surveys make sure to complete them. Sometimes a partial reward is "
                         "given if you are filtered out of the survey too early.",
                         nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::SAD);
}

} // namespace skewer
