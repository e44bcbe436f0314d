#pragma once
#include <functional>
#include <memory>
#include <string>

#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "services/SignIn.hpp"
#include "protocol/AccountRecords.hpp"
#include "api_client/AuthenticationHTTPService.hpp"

namespace skewer {

// Signs the player in with Google or Facebook, or links one of them to the signed-in account: it
// obtains the provider's token from its platform and hands it to the game server, whose answer (or
// a could-not code made here) goes back to the caller. It verifies nothing itself. Owned by the
// AuthController that made it; answers that arrive after it is gone are dropped.
class ProviderAuthManager {
public:
    using Callback = std::function<void(AuthenticationResponse)>;

    static constexpr const char* GOOGLE = "google";
    static constexpr const char* FACEBOOK = "facebook";
    static constexpr const char* G_COULD_NOT_SIGNIN = "G_COULD_NOT_SIGNIN";
    static constexpr const char* FB_COULD_NOT_LOGIN = "FB_COULD_NOT_LOGIN";
    static constexpr const char* UNKNOWN_SILENT_FB_ERROR = "UNKNOWN_SILENT_FB_ERROR";

    // Fails with "AuthService cannot be null" without a service. An empty web client id is logged
    // and every Google sign-in then answers "G_COULD_NOT_SIGNIN".
    explicit ProviderAuthManager(AuthenticationHTTPService* authHTTPService);
    ~ProviderAuthManager();
    ProviderAuthManager(const ProviderAuthManager&) = delete;
    ProviderAuthManager& operator=(const ProviderAuthManager&) = delete;

    // Configures Google and initialises Facebook; `completed` runs once Facebook is ready, or once
    // the request timeout has passed without its answer (the start-up goes on either way).
    void Initialize(std::function<void()> completed);

    void SignInWithGoogle(Callback signInCompleted);
    void SignInWithGoogleSilently(Callback signInCompleted);
    void LinkGoogleSignIn(Callback signInCompleted);
    void SignOutFromGoogle(std::function<void(bool)> signoutCompleted);
    void SignInWithFacebook(Callback loginCallback);
    void SignInWithFacebookSilently(Callback loginCallback);
    void LinkFacebookSignIn(Callback loginCallback);
    void SignOutFromFacebook(std::function<void(bool)> signoutCompleted);

    // Platform callbacks.
    void OnGoogleAuthenticationFinished(const GoogleSignInTask& task);
    void OnFacebookAuthFinished(const FacebookLoginResult& result);
    void OnFacebookSilentAuthFinished(const FacebookLoginStatusResult& result);
    void FacebbokInitCallback();
    void OnHideGame(bool isgameshown);
    // The request timeout passed without Facebook's answer.
    void InitTimedOut();

    bool isLinkingGoogleAccount = false;
    GoogleSignInConfiguration configuration;
    bool isLinkingFacebookAccount = false;

    // Whether a Google or Facebook request is waiting for its platform or its server.
    bool googleInFlight() const { return googleFlights_ > 0; }
    bool facebookInFlight() const { return facebookFlights_ > 0; }

private:
    // `silent`: the start-up sign-in, which shows nothing.
    void StartGoogle(Callback callback, bool linking, bool silent = false);
    void StartFacebookLogin(Callback callback, bool linking);
    // Hands a token to the server and delivers its answer to `event`'s callers.
    void SendToken(const std::string& provider, const std::string& token, bool linking);
    // Every waiting caller of the provider hears `response`; the list starts afresh.
    void Deliver(const std::string& provider, const AuthenticationResponse& response);
    void SignOutAtServer(std::function<void(bool)> signoutCompleted);

    Ref<AuthenticationHTTPService> _authHTTPService;
    std::string _googleWebClientId;
    Event<AuthenticationResponse> _GsignInCompleted;
    Event<> _FinitCompleted;
    Event<AuthenticationResponse> _FSignInCompleted;
    // Requests under way per provider, and whether they link (a sign-in and a link of the same
    // provider never run at once: they would answer each other's callers).
    int googleFlights_ = 0;
    bool googleFlightLinks_ = false;
    int facebookFlights_ = 0;
    bool facebookFlightLinks_ = false;
    bool initAnswered_ = false;
    // Shared with pending platform callbacks, which check it before touching this manager.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace skewer
