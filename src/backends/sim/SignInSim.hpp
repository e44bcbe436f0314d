#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "services/SignIn.hpp"
#include "backends/sim/AccountChooser.hpp"
#include "backends/sim/SignInKey.hpp"
#include "engine/Tasks.hpp"

namespace skewer {

// The next result of a sign-in stand-in, scripted by tests and by the drive interface. Without a
// script the account chooser shows.
struct SignInScript {
    enum class Kind { Identity, Cancel, Fault } kind = Kind::Identity;
    SimIdentity identity;
};

// Google Sign-In's stand-in: the chooser (or the script) picks an identity, and the ID token is an
// RS256 JWT signed with the stand-ins' key (iss GOOGLE_ISSUER, aud the configured web client id).
// The identity signed in last is kept in the preference store and signs in again without the
// chooser (the start-up's silent sign-in shows nothing) until SignOut. Make it with
// std::make_shared: answers still due when it is gone are dropped.
class GoogleSignInSim : public GoogleSignInService, public std::enable_shared_from_this<GoogleSignInSim> {
public:
    static constexpr const char* STORED_SIGN_IN_KEY = "GoogleStandInSignIn";

    explicit GoogleSignInSim(std::shared_ptr<SignInKey> key) : key_(std::move(key)) {}

    void SetConfiguration(const GoogleSignInConfiguration& configuration) override { configuration_ = configuration; }
    GoogleSignInConfiguration& Configuration() override { return configuration_; }
    void SignIn(std::function<void(const GoogleSignInTask&)> done) override;
    void SignOut() override;

    void ScriptNext(SignInScript script) { script_.push_back(std::move(script)); }
    bool signedIn() const { return signedIn_; }
    int signInCount() const { return signInCount_; }
    // Real seconds before a scripted answer arrives.
    double answerDelaySeconds = 0.2;

private:
    static Task Answer(std::weak_ptr<GoogleSignInSim> weak, SignInScript script, double delay,
                       std::function<void(const GoogleSignInTask&)> done);
    void Finish(const SignInScript& script, const std::function<void(const GoogleSignInTask&)>& done);
    std::shared_ptr<SignInKey> key_;
    GoogleSignInConfiguration configuration_;
    std::deque<SignInScript> script_;
    bool signedIn_ = false;
    int signInCount_ = 0;
};

// The Facebook platform's stand-in: an initialisation that completes a moment after it starts, a
// login through the chooser (or the script) whose access token is an RS256 JWT (iss
// FACEBOOK_ISSUER, aud the app id), a login kept in the preference store for the silent status
// query, and the hide/show callback while its screen covers the game.
class FacebookSim : public FacebookService, public std::enable_shared_from_this<FacebookSim> {
public:
    static constexpr const char* STORED_LOGIN_KEY = "FacebookStandInLogin";

    FacebookSim(std::shared_ptr<SignInKey> key, std::string appId) : key_(std::move(key)), appId_(std::move(appId)) {}

    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> initComplete, std::function<void(bool)> hideGame) override;
    void ActivateApp() override;
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const FacebookLoginResult&)> done) override;
    bool IsLoggedIn() const override { return !accessToken_.empty(); }
    std::string CurrentAccessToken() const override { return accessToken_; }
    void RetrieveLoginStatus(std::function<void(const FacebookLoginStatusResult&)> done) override;
    void LogOut() override;

    void ScriptNext(SignInScript script) { script_.push_back(std::move(script)); }
    // The initialisation never reports back (a platform that hangs).
    bool initHangs = false;
    // The app activation raises, as the real platform may.
    bool activationThrows = false;
    double initDelaySeconds = 0.5;
    double answerDelaySeconds = 0.2;
    const std::vector<std::string>& lastPermissions() const { return lastPermissions_; }

private:
    static Task AfterInit(std::weak_ptr<FacebookSim> weak, double delay);
    static Task Answer(std::weak_ptr<FacebookSim> weak, SignInScript script, double delay,
                       std::function<void(const FacebookLoginResult&)> done);
    void Finish(const SignInScript& script, const std::function<void(const FacebookLoginResult&)>& done);
    std::string TokenFor(const SimIdentity& identity) const;
    std::shared_ptr<SignInKey> key_;
    std::string appId_;
    std::function<void()> initComplete_;
    std::function<void(bool)> hideGame_;
    std::deque<SignInScript> script_;
    std::vector<std::string> lastPermissions_;
    std::string accessToken_;
    bool initialized_ = false;
};

} // namespace skewer
