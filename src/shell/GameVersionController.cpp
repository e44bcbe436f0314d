/*
 * Checks the build against the settings in force and shows at most one of three notices. Both
 * checks run when the early settings event is raised, the version check first. The flag gateShown_
 * carries its result to the maintenance check, which stays silent once a popup that closes the
 * game is up.
 */
#include "shell/GameVersionController.hpp"

#include "engine/Device.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"
#include "shell/OpenStore.hpp"

namespace skewer {

void GameVersionController::OnCreate() {
    // The order of these two subscriptions matters: the second handler reads gateShown_, which the
    // first one sets.
    Subscribe(GameSettings::OnEarlyInitializationCompleted, [this] { checkVersion(); });
    Subscribe(GameSettings::OnEarlyInitializationCompleted, [this] { showGameDisabledPopupIfNeeded(); });
}

// A manager assigned to this component takes precedence over the shared instance. The result can
// still be null, so callers check it.
PopupManager* GameVersionController::Popup() const { return popupManager ? popupManager.get() : PopupManager::instance; }

void GameVersionController::checkVersion() {
    // Cleared on each check, so an earlier result does not suppress the maintenance notice.
    gateShown_ = false;
    if (!GameSettings::Instance) return;
    const int current = BrimoGamesConstants::CURRENT_ANDROID_VERSION;
    const int required = GameSettings::Instance->RequiredAndroidVersion;
    // No requirement at 0 or below: a settings record without the key reads 0 and must not close
    // the game for everyone.
    if (required <= 0) return;
    // With 12 required, build 11 is sent to the store and build 13 is told to wait; build 12
    // passes both comparisons and sees neither popup.
    if (current < required) showExitPopup();
    if (current > required) showExitPopupVersionTooHigh();
}

void GameVersionController::showExitPopup() {
    PopupManager* popup = Popup();
    if (!popup) return;
    // Set only once a popup manager is known to exist, so the flag means that a gate popup was
    // really requested.
    gateShown_ = true;
    popup->ShowPopup(
        PopupType::Info, "New Game Version", "A new game version is available, download it on the store to continue.",
        [] {
            // The store is opened before quitting, as the app has to be running to make the
            // request. The other handler passed below quits without opening the store.
            OpenStore::OpenPlatformSpecificStore(BrimoGamesConstants::IDENTIFIER(), BrimoGamesConstants::APPLE_APP_ID,
                                                 BrimoGamesConstants::WEB_URL_APP_LINK());
            Device::Quit();
        },
        nullptr, nullptr, [] { Device::Quit(); }, nullptr, IconStyle::HAPPY);
}

void GameVersionController::showExitPopupVersionTooHigh() {
    PopupManager* popup = Popup();
    if (!popup) return;
    gateShown_ = true;
    popup->ShowPopup(
        PopupType::Info, "Updating...", "We are currently updating the servers, come back in a few minutes.",
        [] { Device::Quit(); }, nullptr, nullptr, [] { Device::Quit(); }, nullptr, IconStyle::HAPPY);
}

void GameVersionController::showGameDisabledPopupIfNeeded() {
    // Absent settings count as not disabled, so no notice appears.
    if (!GameSettings::Instance || !GameSettings::Instance->IsDisabled) return;
    // A gate popup that closes the game outranks the maintenance notice.
    if (gateShown_) return;
    // No handlers are passed, unlike in the gate popups: answering this notice does not quit the
    // game.
    if (PopupManager* popup = Popup())
        popup->ShowPopup(PopupType::Info, "Work in progress..",
                         "We are currently performing maintenance work on the game. At this time you can play for fun, "
                         "but you will not be awarded points.",
                         nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::CONFUSED);
}

} // namespace skewer
