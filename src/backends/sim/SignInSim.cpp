#include "backends/sim/SignInSim.hpp"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/App.hpp"
#include "engine/GameCode.hpp"
#include "prefs/Prefs.hpp"
#include "types/Log.hpp"

namespace skewer {

// ---- Google ----

void GoogleSignInSim::SignIn(std::function<void(const GoogleSignInTask&)> done) {
    // Counts requests, not successes: scripted, silent and chooser sign-ins all add one, even when
    // they end in a cancel or a fault.
    ++signInCount_;
    // A queued script goes before the kept account, so a test can force a cancel even after an
    // earlier successful sign-in. One call uses up one entry, oldest first.
    if (!script_.empty()) {
        SignInScript next = std::move(script_.front());
        script_.pop_front();
        App::current()->StartTask(Answer(weak_from_this(), std::move(next), answerDelaySeconds, std::move(done)));
        return;
    }
    // As Google Sign-In does, the account signed in last comes back without asking.
    const nlohmann::json kept = nlohmann::json::parse(Prefs::GetString(STORED_SIGN_IN_KEY, ""), nullptr, false);
    // Parsing runs with exceptions off, so broken JSON gives a discarded value that is no object,
    // and the request goes on to the chooser.
    if (kept.is_object() && kept.contains("email") && kept["email"].is_string()) {
        SignInScript again{SignInScript::Kind::Identity,
                           {kept["email"].get<std::string>(), kept.value("name", std::string())}};
        App::current()->StartTask(Answer(weak_from_this(), std::move(again), answerDelaySeconds, std::move(done)));
        return;
    }
    std::weak_ptr<GoogleSignInSim> weak = weak_from_this();
    AccountChooser::Show(
        *App::current(), "Sign in with Google", AccountChooser::DefaultIdentities(),
        [weak, done](const SimIdentity& identity) {
            if (auto self = weak.lock()) self->Finish({SignInScript::Kind::Identity, identity}, done);
        },
        [weak, done] {
            if (auto self = weak.lock()) self->Finish({SignInScript::Kind::Cancel, {}}, done);
        });
}

// The parameters are taken by value because the coroutine outlives its caller; references would
// dangle once it suspends at the wait.
Task GoogleSignInSim::Answer(std::weak_ptr<GoogleSignInSim> weak, SignInScript script, double delay,
                             std::function<void(const GoogleSignInTask&)> done) {
    co_await RealSeconds(delay);
    // The locked pointer keeps the object alive through Finish, even if the game's callback
    // releases the last other reference.
    if (auto self = weak.lock()) self->Finish(script, done);
}

// Cancel and Fault are tested before the configuration, so a scripted outcome arrives unchanged
// without a client id. The configuration is read here and not in SignIn, so a client id set during
// the delay still counts.
void GoogleSignInSim::Finish(const SignInScript& script, const std::function<void(const GoogleSignInTask&)>& done) {
    GoogleSignInTask task;
    if (script.kind == SignInScript::Kind::Cancel) {
        task.status = GoogleSignInTask::Status::Canceled;
    } else if (script.kind == SignInScript::Kind::Fault) {
        task.status = GoogleSignInTask::Status::Faulted;
        task.Error = "the sign-in stand-in was told to fail";
    } else if (configuration_.WebClientId.empty()) {
        task.status = GoogleSignInTask::Status::Faulted;
        task.Error = "no web client id is configured";
    } else {
        task.status = GoogleSignInTask::Status::RanToCompletion;
        task.Result.Email = script.identity.email;
        task.Result.DisplayName = script.identity.name;
        task.Result.IdToken = key_->IdentityToken(SignInKey::GOOGLE_ISSUER, configuration_.WebClientId, "g-",
                                                  script.identity.email, script.identity.name);
        // A key that could not be read or made gives an empty token; the user id is then left
        // empty too.
        task.Result.UserId = task.Result.IdToken.empty() ? "" : script.identity.email;
        signedIn_ = true;
        // SignIn reads back this same shape, an object with "email" and "name"; change both
        // together.
        Prefs::SetString(STORED_SIGN_IN_KEY, nlohmann::json{{"email", script.identity.email}, {"name", script.identity.name}}.dump());
    }
    // The callback runs last, after the flag and the stored account are written, so a SignOut made
    // inside it is not overwritten.
    if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(task); });
}

void GoogleSignInSim::SignOut() {
    signedIn_ = false;
    Prefs::DeleteKey(STORED_SIGN_IN_KEY);
}

// ---- Facebook ----

void FacebookSim::Init(std::function<void()> initComplete, std::function<void(bool)> hideGame) {
    initComplete_ = std::move(initComplete);
    hideGame_ = std::move(hideGame);
    // The callbacks are already stored at this point, so a hanging initialisation still lets a
    // login call hideGame_; initialized_ just stays false.
    if (initHangs) return;
    App::current()->StartTask(AfterInit(weak_from_this(), initDelaySeconds));
}

Task FacebookSim::AfterInit(std::weak_ptr<FacebookSim> weak, double delay) {
    co_await RealSeconds(delay);
    auto self = weak.lock();
    if (!self) co_return;
    // Set before the callback, so that game code asking IsInitialized inside it gets true.
    self->initialized_ = true;
    // Calls a copy: if the callback calls Init again, initComplete_ is replaced while the copy is
    // still running.
    if (auto complete = self->initComplete_) CallGameCode(nullptr, "a sign-in callback", complete);
}

void FacebookSim::ActivateApp() {
    if (activationThrows) throw std::runtime_error("the app activation failed");
    Log::Info("Facebook stand-in: app activated");
}

std::string FacebookSim::TokenFor(const SimIdentity& identity) const {
    return key_->IdentityToken(SignInKey::FACEBOOK_ISSUER, appId_, "fb-", identity.email, identity.name);
}

// Unlike Google's SignIn, an unscripted login shows the chooser even when a login is kept; the
// kept one serves RetrieveLoginStatus.
void FacebookSim::LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                           std::function<void(const FacebookLoginResult&)> done) {
    lastPermissions_ = permissions;
    // False tells the game that it is covered. Finish sends the matching true on success, cancel
    // and fault alike, so the two calls pair up once the answer arrives.
    if (hideGame_) CallGameCode(nullptr, "a sign-in callback", [&] { hideGame_(false); });
    if (!script_.empty()) {
        SignInScript next = std::move(script_.front());
        script_.pop_front();
        App::current()->StartTask(Answer(weak_from_this(), std::move(next), answerDelaySeconds, std::move(done)));
        return;
    }
    std::weak_ptr<FacebookSim> weak = weak_from_this();
    AccountChooser::Show(
        *App::current(), "Log in with Facebook", AccountChooser::DefaultIdentities(),
        [weak, done](const SimIdentity& identity) {
            if (auto self = weak.lock()) self->Finish({SignInScript::Kind::Identity, identity}, done);
        },
        [weak, done] {
            if (auto self = weak.lock()) self->Finish({SignInScript::Kind::Cancel, {}}, done);
        });
}

Task FacebookSim::Answer(std::weak_ptr<FacebookSim> weak, SignInScript script, double delay,
                         std::function<void(const FacebookLoginResult&)> done) {
    co_await RealSeconds(delay);
    if (auto self = weak.lock()) self->Finish(script, done);
}

void FacebookSim::Finish(const SignInScript& script, const std::function<void(const FacebookLoginResult&)>& done) {
    FacebookLoginResult result;
    if (script.kind == SignInScript::Kind::Cancel) {
        // An earlier login stays: the platform's logged-in flag is unchanged by a cancel.
        result.Cancelled = true;
    } else if (script.kind == SignInScript::Kind::Fault) {
        // Like a cancel, a fault leaves accessToken_ and the stored login as they were.
        result.Error = "the login stand-in was told to fail";
    } else {
        // The token is not put into the result; the game gets it from CurrentAccessToken, so it
        // must be set before done runs.
        accessToken_ = TokenFor(script.identity);
        nlohmann::json kept{{"email", script.identity.email}, {"name", script.identity.name}};
        Prefs::SetString(STORED_LOGIN_KEY, kept.dump());
    }
    // The game is shown again before it receives the result, so done does not run while the game
    // still counts as hidden.
    if (hideGame_) CallGameCode(nullptr, "a sign-in callback", [&] { hideGame_(true); });
    if (done) CallGameCode(nullptr, "a sign-in callback", [&] { done(result); });
}

// Restores a login without a screen. A failed query leaves the current accessToken_ alone.
void FacebookSim::RetrieveLoginStatus(std::function<void(const FacebookLoginStatusResult&)> done) {
    FacebookLoginStatusResult result;
    const std::string kept = Prefs::GetString(STORED_LOGIN_KEY, "");
    nlohmann::json login = nlohmann::json::parse(kept, nullptr, false);
    if (kept.empty() || !login.is_object() || !login.contains("email") || !login["email"].is_string()) {
        result.Failed = true;
        result.Error = kept.empty() ? "no Facebook login is kept on this device" : "the kept Facebook login is damaged";
    } else {
        // A missing or non-text name becomes empty and does not fail the query; the e-mail alone
        // is required.
        const SimIdentity identity{login["email"].get<std::string>(),
                                   login.contains("name") && login["name"].is_string() ? login["name"].get<std::string>() : ""};
        // Storage holds the identity and not the token, so a fresh token with a new expiry is
        // signed here. IsLoggedIn can therefore turn true a frame before the answer is delivered.
        accessToken_ = TokenFor(identity);
        result.AccessToken = accessToken_;
    }
    // Answered on the next frame, as the platform answers between frames.
    struct Deliver {
        static Task Run(std::weak_ptr<FacebookSim> weak, FacebookLoginStatusResult r,
                        std::function<void(const FacebookLoginStatusResult&)> d) {
            co_await NextFrame{};
            if (!weak.expired() && d) d(r);
        }
    };
    App::current()->StartTask(Deliver::Run(weak_from_this(), std::move(result), std::move(done)));
}

void FacebookSim::LogOut() {
    accessToken_.clear();
    Prefs::DeleteKey(STORED_LOGIN_KEY);
}

} // namespace skewer
