#include "scenes/HomeStartup.hpp"

#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "platform/types/Log.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {

namespace {
void Step(const std::string& text) { Log::Info(std::string(HomeStartup::LOG_PREFIX) + text); }
} // namespace

void HomeStartup::OnCreate() {
    if (!authService) authService = object().GetComponent<AuthenticationHTTPService>();
    // Subscribed at creation, ahead of the points controller, so the line comes before its answer.
    Subscribe(AuthController::OnInitializedGuestWithConfig, [this] {
        done_ = true;
        Step("4 guest start: the points controller answers");
    });
    Subscribe(AuthController::OnSilentSignInCompleted, [this] {
        done_ = true;
        Step("4 signed-in start: the points controller answers");
    });
}

void HomeStartup::Start() { StartTask(Run()); }

Task HomeStartup::Run() {
    // Every component of the screen has had its start once this frame is over.
    co_await NextFrame{};
    Step("1 screen components started");
    Subscribe(GameSettings::OnEarlyInitializationCompleted, [] { Step("3 settings installed (early)"); });
    Subscribe(GameSettings::OnInitializationCompleted, [] { Step("3 settings installed"); });
    DecideSession();
}

void HomeStartup::DecideSession() {
    const bool guest = AccountManager::isGuest();
    Step(guest ? "2 guest: fetching the server's status and settings" : "2 stored account: signing in silently");
    // A screen with the account controller leaves the session to it.
    if (AuthController::instance) return;
    if (!authService) {
        // No way to reach the server: the built-in or saved settings are in force.
        GameSettings::InitializeWithDefaults();
        Finish(guest);
        return;
    }
    // The silent sign-in of a stored account joins the sign-in controller; until then its start
    // takes the same settings fetch and then reports the sign-in as ended.
    Ref<HomeStartup> self(this);
    authService->FetchServerConfig([self, guest] {
        if (self) {
            self->Finish(guest);
        } else {
            guest ? AuthController::callInitializeGuestWithConfig() : AuthController::callSilentSignInCompleted();
        }
    });
}

void HomeStartup::Finish(bool guest) {
    done_ = true;
    guest ? AuthController::callInitializeGuestWithConfig() : AuthController::callSilentSignInCompleted();
}

} // namespace skewer
