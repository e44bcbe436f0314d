#pragma once
#include <functional>
#include <memory>
#include <string>

#include "services/SignIn.hpp"
#include "engine/Tasks.hpp"

namespace skewer {

// A provider's OAuth 2.0 endpoints for a native app.
struct OAuthProvider {
    std::string clientId;
    std::string authorizationEndpoint;
    std::string tokenEndpoint;
    std::string scope;       // "openid email profile" for Google
    std::string tokenField;  // what the game hands to its server: "id_token" or "access_token"
    // OpenID Connect: a nonce goes with the request, and the ID token must carry it back (the
    // server checks the token's signature, issuer, audience and expiry).
    bool nonce = false;
    // More of the authorization request, such as "access_type=offline&prompt=consent" for a
    // refresh grant from Google.
    std::string extraParameters;
    int timeoutSeconds = 300;  // the player's time in the browser
    // Whether the client id and both endpoints are set, and the endpoints are https (plain http
    // only on loopback, for tests).
    bool Configured() const;
};

struct OAuthResult {
    enum class Outcome { Token, Cancelled, Failed } outcome = Outcome::Failed;
    std::string token;
    std::string refreshToken;  // when the provider granted one
    bool revoked = false;      // a refresh grant the provider no longer accepts
    std::string error;  // for the log
};

// One sign-in through the system browser (RFC 8252): a loopback redirect, PKCE (S256) and a state
// check, then the code exchanged at the token endpoint. `done` runs once, on the main thread.
// The flow belongs to the app; it ends with it.
void RunBrowserSignIn(const OAuthProvider& provider, std::function<void(const OAuthResult&)> done);
// A stored refresh grant exchanged at the token endpoint for a fresh token; no browser.
void RunTokenRefresh(const OAuthProvider& provider, const std::string& refreshToken,
                     std::function<void(const OAuthResult&)> done);

// Where a refresh grant is kept between runs (the program keeps it encrypted in the store).
struct RefreshGrantStore {
    std::function<std::string()> load;  // "" when none is kept
    std::function<void(const std::string&)> save;
    std::function<void()> erase;
};

// Google Sign-In through the browser: the ID token of the token endpoint's answer. The consent
// asks for offline access; its refresh grant is kept, and the silent start-up sign-in renews the
// ID token with it, never opening the browser (without a grant, or with a revoked one, it fails).
class BrowserGoogleSignIn : public GoogleSignInService {
public:
    BrowserGoogleSignIn(OAuthProvider provider, RefreshGrantStore grants)
        : provider_(std::move(provider)), grants_(std::move(grants)) {}
    void SetConfiguration(const GoogleSignInConfiguration& configuration) override { configuration_ = configuration; }
    GoogleSignInConfiguration& Configuration() override { return configuration_; }
    void SignIn(std::function<void(const GoogleSignInTask&)> done) override;
    void SignInSilently(std::function<void(const GoogleSignInTask&)> done) override;
    void SignOut() override;

private:
    OAuthProvider provider_;
    RefreshGrantStore grants_;
    GoogleSignInConfiguration configuration_;
};

// Facebook Login through the browser, by the OpenID Connect code flow: the ID token (with the
// nonce of its request), which the game's server verifies; kept for this run only (the silent
// status query finds a login only after one in the same run and opens no browser).
class BrowserFacebook : public FacebookService, public std::enable_shared_from_this<BrowserFacebook> {
public:
    explicit BrowserFacebook(OAuthProvider provider) : provider_(std::move(provider)) {}
    bool IsInitialized() const override { return initialized_; }
    void Init(std::function<void()> initComplete, std::function<void(bool)> hideGame) override;
    void ActivateApp() override {}
    void LogInWithReadPermissions(const std::vector<std::string>& permissions,
                                  std::function<void(const FacebookLoginResult&)> done) override;
    bool IsLoggedIn() const override { return !accessToken_.empty(); }
    std::string CurrentAccessToken() const override { return accessToken_; }
    void RetrieveLoginStatus(std::function<void(const FacebookLoginStatusResult&)> done) override;
    void LogOut() override { accessToken_.clear(); }

private:
    OAuthProvider provider_;
    std::function<void(bool)> hideGame_;
    std::string accessToken_;
    bool initialized_ = false;
};


} // namespace skewer
