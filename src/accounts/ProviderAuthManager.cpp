/*
 * Obtains an identity token from the Google or Facebook platform, sends it to the game server and
 * passes the server's answer to the waiting callers. A request enters through a sign-in or link
 * method, which queues its callback and raises the provider's flight count; the platform's answer
 * leads to SendToken, and success and failure both end in Deliver. Each provider has its own
 * callback list, count and link flag, so Google and Facebook requests do not block each other.
 * Initialize has to run before a Google request, since it configures that platform.
 */
#include "accounts/ProviderAuthManager.hpp"

#include <stdexcept>

#include "engine/App.hpp"
#include "engine/Tasks.hpp"
#include "engine/Time.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "shell/FirebaseController.hpp"

namespace skewer {
namespace {

// Asked for in the interactive login only; the silent sign-in reads the existing login status and
// requests no permissions.
const std::vector<std::string> FACEBOOK_PERMISSIONS{"public_profile", "email"};

// Lets the start-up go on when Facebook's initialisation never reports back.
Task InitTimeout(std::weak_ptr<bool> alive, ProviderAuthManager* manager, double seconds) {
    // The manager may be destroyed during this wait, so the raw pointer is touched only after the
    // flag has been checked. The coroutine holds a weak_ptr and therefore does not keep the flag
    // alive itself.
    co_await RealSeconds(seconds);
    if (alive.expired()) co_return;
    manager->InitTimedOut();
}

} // namespace

ProviderAuthManager::ProviderAuthManager(AuthenticationHTTPService* authHTTPService) {
    if (!authHTTPService) throw std::invalid_argument("AuthService cannot be null");
    _authHTTPService = authHTTPService;
    _googleWebClientId = BrimoGamesConstants::GOOGLE_WEB_CLIENT_ID();
    if (_googleWebClientId.empty())
        Log::Error("Google Web client Id cannot be null or empty; Google sign-in will not be offered");
}

ProviderAuthManager::~ProviderAuthManager() { *alive_ = false; }

void ProviderAuthManager::Initialize(std::function<void()> completed) {
    configuration = GoogleSignInConfiguration{_googleWebClientId, true, true, false};
    if (GoogleSignInService* google = SignIn::Google()) {
        google->SetConfiguration(configuration);
        google->Configuration().UseGameSignIn = false;
        // OnGoogleAuthenticationFinished counts a result without an ID token as a failure, so the
        // token has to be requested here.
        google->Configuration().RequestIdToken = true;
    }
    // Queued before the branches below, because a missing platform and an already initialised one
    // both invoke the list before Initialize returns.
    _FinitCompleted += std::move(completed);
    FacebookService* facebook = SignIn::Facebook();
    if (!facebook) {
        Log::Error("no Facebook platform on this device");
        FacebbokInitCallback();
        return;
    }
    if (facebook->IsInitialized()) {
        // An activation error is only logged, so it does not keep the completion callback from
        // running.
        try {
            facebook->ActivateApp();
        } catch (const std::exception& e) {
            Log::Info(std::string("the Facebook app activation failed: ") + e.what());
        }
        // Called directly; the callback stays in the list, as the platform will not call back.
        initAnswered_ = true;
        _FinitCompleted.Invoke();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    facebook->Init(
        [alive, this] {
            if (!alive.expired()) FacebbokInitCallback();
        },
        [alive, this](bool shown) {
            if (!alive.expired()) OnHideGame(shown);
        });
    if (App* app = App::current()) app->StartTask(InitTimeout(alive_, this, BrimoGamesConstants::REQUEST_TIMEOUT()));
}

void ProviderAuthManager::InitTimedOut() {
    if (initAnswered_) return;
    Log::Error("the Facebook platform did not report its initialisation in time; the start-up goes on");
    FacebbokInitCallback();
}

// Reached from three sides: directly when there is no Facebook platform, from the platform's own
// answer, and from the time-out. The first arrival releases the start-up; a platform answer that
// comes after the time-out returns at the check below and changes nothing.
void ProviderAuthManager::FacebbokInitCallback() {
    if (initAnswered_) return;  // the platform's answer or the time-out, whichever comes first
    initAnswered_ = true;
    if (FacebookService* facebook = SignIn::Facebook()) {
        try {
            facebook->ActivateApp();
        } catch (const std::exception& e) {
            Log::Info(std::string("the Facebook app activation failed: ") + e.what());
        }
    }
    _FinitCompleted.Invoke();
    _FinitCompleted.Reset();
}

// Game time stands still while the platform hides the game. Showing it again sets the scale to
// exactly 1, not to the value it had before.
void ProviderAuthManager::OnHideGame(bool isgameshown) { Time::SetTimeScale(isgameshown ? 1.0f : 0.0f); }

// ---- Google ----

void ProviderAuthManager::SignInWithGoogle(Callback signInCompleted) { StartGoogle(std::move(signInCompleted), false); }
void ProviderAuthManager::SignInWithGoogleSilently(Callback signInCompleted) {
    StartGoogle(std::move(signInCompleted), false, true);
}
void ProviderAuthManager::LinkGoogleSignIn(Callback signInCompleted) { StartGoogle(std::move(signInCompleted), true); }

void ProviderAuthManager::StartGoogle(Callback callback, bool linking, bool silent) {
    // A sign-in may join a waiting sign-in, but not a waiting link, and the reverse. The refused
    // caller is answered at once and is neither queued nor counted, so the request under way is
    // not disturbed. For example, with one sign-in in flight a link gets G_COULD_NOT_SIGNIN and
    // the count stays 1.
    if (googleFlights_ > 0 && googleFlightLinks_ != linking) {
        if (callback) callback(AuthenticationResponse::ErrorResponse(G_COULD_NOT_SIGNIN));
        return;
    }
    // The callback and the count must be in place before the platform is asked: the failure branch
    // below reaches Deliver within this very call, and Deliver lowers the count and empties the
    // list.
    _GsignInCompleted += std::move(callback);
    isLinkingGoogleAccount = linking;
    googleFlightLinks_ = linking;
    ++googleFlights_;
    GoogleSignInService* google = SignIn::Google();
    if (!google || _googleWebClientId.empty()) {
        // A made-up failed task takes the same way as a real platform failure, so the link flag,
        // the count and the callback list are settled in one place.
        GoogleSignInTask faulted;
        faulted.Error = google ? "no web client id" : "no Google Sign-In on this device";
        OnGoogleAuthenticationFinished(faulted);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    auto finished = [alive, this](const GoogleSignInTask& task) {
        if (!alive.expired()) OnGoogleAuthenticationFinished(task);
    };
    if (silent)
        google->SignInSilently(std::move(finished));
    else
        google->SignIn(std::move(finished));
}

void ProviderAuthManager::OnGoogleAuthenticationFinished(const GoogleSignInTask& task) {
    const bool linking = isLinkingGoogleAccount;
    isLinkingGoogleAccount = false;
    // The ID token is the only part of the result the server receives, so a task that finished
    // without one is treated like an error or a cancel. Only errors with a text are logged.
    if (task.IsFaulted() || task.IsCanceled() || task.Result.IdToken.empty()) {
        if (task.IsFaulted() && !task.Error.empty()) Log::Info("Google sign-in failed: " + task.Error);
        Deliver(GOOGLE, AuthenticationResponse::ErrorResponse(G_COULD_NOT_SIGNIN));
        return;
    }
    SendToken(GOOGLE, task.Result.IdToken, linking);
}

void ProviderAuthManager::SignOutFromGoogle(std::function<void(bool)> signoutCompleted) {
    // The platform's sign-out is not waited for; the caller's result depends on the server's
    // answer alone.
    if (GoogleSignInService* google = SignIn::Google()) google->SignOut();
    SignOutAtServer(std::move(signoutCompleted));
}

// ---- Facebook ----

void ProviderAuthManager::SignInWithFacebook(Callback loginCallback) { StartFacebookLogin(std::move(loginCallback), false); }
void ProviderAuthManager::LinkFacebookSignIn(Callback loginCallback) { StartFacebookLogin(std::move(loginCallback), true); }

void ProviderAuthManager::StartFacebookLogin(Callback callback, bool linking) {
    if (facebookFlights_ > 0 && facebookFlightLinks_ != linking) {
        if (callback) callback(AuthenticationResponse::ErrorResponse(FB_COULD_NOT_LOGIN));
        return;
    }
    _FSignInCompleted += std::move(callback);
    isLinkingFacebookAccount = linking;
    facebookFlightLinks_ = linking;
    ++facebookFlights_;
    FacebookService* facebook = SignIn::Facebook();
    if (!facebook) {
        // OnFacebookAuthFinished, which normally clears this flag, is not reached without a
        // platform.
        isLinkingFacebookAccount = false;
        Deliver(FACEBOOK, AuthenticationResponse::ErrorResponse(FB_COULD_NOT_LOGIN));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    facebook->LogInWithReadPermissions(FACEBOOK_PERMISSIONS, [alive, this](const FacebookLoginResult& result) {
        if (!alive.expired()) OnFacebookAuthFinished(result);
    });
}

void ProviderAuthManager::OnFacebookAuthFinished(const FacebookLoginResult& result) {
    const bool linking = isLinkingFacebookAccount;
    isLinkingFacebookAccount = false;
    FacebookService* facebook = SignIn::Facebook();
    // Only the platform's logged-in flag decides a sign-in (a cancel with an earlier login goes on
    // with that login). A link needs the player's consent now: a cancelled dialog links nothing.
    const bool proceed = facebook && facebook->IsLoggedIn() && !(linking && result.Cancelled);
    // A refused login and a logged-in platform without a token both end up as an empty string, so
    // one check covers them.
    const std::string token = proceed ? facebook->CurrentAccessToken() : std::string();
    if (token.empty()) {
        Deliver(FACEBOOK, AuthenticationResponse::ErrorResponse(FB_COULD_NOT_LOGIN));
        return;
    }
    SendToken(FACEBOOK, token, linking);
}

void ProviderAuthManager::SignInWithFacebookSilently(Callback loginCallback) {
    // Only a waiting link turns the silent sign-in away; next to a waiting sign-in it joins the
    // queue. This refusal uses the ordinary login code, while failures of the silent login itself
    // use UNKNOWN_SILENT_FB_ERROR.
    if (facebookFlights_ > 0 && facebookFlightLinks_) {
        if (loginCallback) loginCallback(AuthenticationResponse::ErrorResponse(FB_COULD_NOT_LOGIN));
        return;
    }
    _FSignInCompleted += std::move(loginCallback);
    isLinkingFacebookAccount = false;
    facebookFlightLinks_ = false;
    ++facebookFlights_;
    FacebookService* facebook = SignIn::Facebook();
    if (!facebook) {
        Deliver(FACEBOOK, AuthenticationResponse::ErrorResponse(UNKNOWN_SILENT_FB_ERROR));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    facebook->RetrieveLoginStatus([alive, this](const FacebookLoginStatusResult& result) {
        if (!alive.expired()) OnFacebookSilentAuthFinished(result);
    });
}

void ProviderAuthManager::OnFacebookSilentAuthFinished(const FacebookLoginStatusResult& result) {
    if (!result.Error.empty() || result.Failed || result.AccessToken.empty()) {
        Deliver(FACEBOOK, AuthenticationResponse::ErrorResponse(UNKNOWN_SILENT_FB_ERROR));
        return;
    }
    SendToken(FACEBOOK, result.AccessToken, false);
}

void ProviderAuthManager::SignOutFromFacebook(std::function<void(bool)> signoutCompleted) {
    if (FacebookService* facebook = SignIn::Facebook()) facebook->LogOut();
    SignOutAtServer(std::move(signoutCompleted));
}

// ---- the server ----

void ProviderAuthManager::SendToken(const std::string& provider, const std::string& token, bool linking) {
    // The constructor's null check holds only for that moment, so the reference is read again for
    // each request and a missing service still answers the callers.
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) {
        Deliver(provider, AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR"));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    // The provider name is captured by value, because the answer may arrive after the caller's
    // string is gone.
    auto answer = [alive, this, provider](AuthenticationResponse response) {
        if (!alive.expired()) Deliver(provider, response);
    };
    // The messaging token accompanies a sign-in only; a link sends just the provider and its
    // token.
    if (linking)
        service->LinkProvider(provider, token, answer);
    else
        service->SignInWithProvider(provider, token, answer, FirebaseController::GetFCMToken());
}

// Ends one request and answers everyone queued for that provider. With two sign-ins in flight, the
// first answer lowers the count from 2 to 1 and reaches both callers; the second lowers it to 0
// and finds the list empty unless somebody has joined since. Until the count is 0, a link is still
// refused.
void ProviderAuthManager::Deliver(const std::string& provider, const AuthenticationResponse& response) {
    const bool google = provider == GOOGLE;
    int& flights = google ? googleFlights_ : facebookFlights_;
    // The platform callbacks are public and can be called with no request started; the check keeps
    // the count from going negative.
    if (flights > 0) --flights;
    Event<AuthenticationResponse>& event = google ? _GsignInCompleted : _FSignInCompleted;
    // Reset first: a caller that starts a new request from its callback waits for the next answer.
    Event<AuthenticationResponse> waiting = event;
    event.Reset();
    waiting.Invoke(response);
}

void ProviderAuthManager::SignOutAtServer(std::function<void(bool)> signoutCompleted) {
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) {
        if (signoutCompleted) signoutCompleted(false);
        return;
    }
    // Captures the caller's callback but not this manager, so it needs no lifetime check.
    service->SignOut([signoutCompleted](AuthenticationResponse response) {
        if (signoutCompleted) signoutCompleted(response.Succeeded);
    });
}

} // namespace skewer
