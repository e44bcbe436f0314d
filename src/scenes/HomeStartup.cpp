/*
 * Logs the start-up steps as they happen and marks the start as done when either sign-in event
 * arrives.
 */
#include "scenes/HomeStartup.hpp"

#include "accounts/AuthController.hpp"
#include "types/Log.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {

namespace {
void Step(const std::string& text) { Log::Info(std::string(HomeStartup::LOG_PREFIX) + text); }
} // namespace

void HomeStartup::OnCreate() {
    // Subscribed at creation, so an event raised while other components start is not missed.
    Subscribe(AuthController::OnInitializedGuestWithConfig, [this] {
        Step("4 guest start: the points controller answers");
        done_ = true;
    });
    Subscribe(AuthController::OnSilentSignInCompleted, [this] {
        Step("4 signed-in start: the points controller answers");
        done_ = true;
    });
}

void HomeStartup::Start() {
    Step("1 screen components started");
    Subscribe(GameSettings::OnEarlyInitializationCompleted, [] { Step("3 settings installed (early)"); });
    Subscribe(GameSettings::OnInitializationCompleted, [] { Step("3 settings installed"); });
    // Only reports: the decision falls in the controller that starts next, so the settings
    // subscriptions must precede it.
    Step("2 the sign-in controller decides the session");
}

} // namespace skewer
