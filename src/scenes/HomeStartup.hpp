#pragma once
#include "platform/Object.hpp"
#include "server/AuthenticationHTTPService.hpp"

namespace skewer {

// The start-up sequence, run on every start of the home screen, in order:
//  1. the screen's components start on their own (launch counter, push client, come-back
//     reminder, connectivity watch);
//  2. the session is decided: a guest fetches the server's status and settings and raises
//     `AuthController::OnInitializedGuestWithConfig`; a stored account raises
//     `OnSilentSignInCompleted` (until the sign-in flows land, after the same settings fetch);
//  3. the answer installs the settings (or the built-in or saved ones when the server cannot be
//     reached), which raises the early and the full settings events: the version gate, the ads
//     controller and the survey offer;
//  4. the points controller answers the start-up event.
// Each step writes one "start-up:" line to the log.
class HomeStartup : public Component {
public:
    Ref<AuthenticationHTTPService> authService;  // found on the same object unless set

    static constexpr const char* LOG_PREFIX = "start-up: ";
    // The session has been decided and its start-up event raised.
    bool done() const { return done_; }

protected:
    void OnCreate() override;
    void Start() override;

private:
    Task Run();
    void DecideSession();
    void Finish(bool guest);
    bool done_ = false;
};

} // namespace skewer
