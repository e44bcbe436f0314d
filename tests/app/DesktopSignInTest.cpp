#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "accounts/ProviderAuthManager.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "app/LocalServer.hpp"
#include "app/SignInServices.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/SignInKey.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/StringCipher.hpp"
#include "services/SignIn.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/HttpsTestServer.hpp"
#include "support/IsolatedConfig.hpp"
#include "types/Config.hpp"
#include "types/Statics.hpp"
#include "types/Url.hpp"

namespace skewer::testing {
namespace {

std::string S256(const std::string& verifier) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return Base64UrlEncode(std::string(reinterpret_cast<const char*>(digest), length));
}

// A fake authorization server for both providers (/google/... and /facebook/...): its consent
// page approves at once (or is cancelled) and redirects to the game's loopback address; its
// token endpoint exchanges the code for a real RS256 ID token, signed with a key whose JWKS the
// game's own local server is told to trust for the provider, with the provider's issuer, the
// game's client id and the request's nonce. Google's consent asked for offline access also gives
// a refresh grant, which its token endpoint renews without a browser.
class FakeAuthorizationServer {
public:
    explicit FakeAuthorizationServer(const std::string& folder) {
        std::string error;
        key_ = SignInKey::LoadOrCreate(folder, error);
        if (!key_) ADD_FAILURE() << error;
        for (const std::string provider : {"google", "facebook"}) {
            server_.OnGet("/" + provider + "/authorize", [this, provider](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                ++authorizations;
                Consent& c = consent_[provider];
                c = {req.get_param_value("code_challenge"), req.get_param_value("redirect_uri"),
                     req.get_param_value("nonce"), req.get_param_value("client_id"),
                     req.get_param_value("access_type") == "offline"};
                const std::string query = cancel ? "error=access_denied" : "code=" + provider + "-code";
                res.set_redirect(c.redirectUri + "?" + query + "&state=" +
                                 httplib::detail::encode_query_param(req.get_param_value("state")));
            });
            server_.OnPost("/" + provider + "/token", [this, provider](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(mutex_);
                Token(provider, req, res);
            });
        }
    }

    std::string Endpoint(const std::string& provider, const std::string& what) const {
        return server_.BaseUrl() + provider + "/" + what;
    }
    std::string JwksPath() const { return key_->JwksPath(); }
    int port() const { return server_.port(); }
    void Trust() const { server_.Trust(); }
    const std::string& CaFile() const { return server_.CaFile(); }

    std::atomic<int> authorizations{0};
    std::atomic<int> refreshes{0};
    std::atomic<bool> cancel{false};

private:
    struct Consent {
        std::string challenge, redirectUri, nonce, clientId;
        bool offline = false;
    };

    void Token(const std::string& provider, const httplib::Request& req, httplib::Response& res) {
        const bool google = provider == "google";
        const std::string audience = google ? Config::Get(GameRules::GOOGLE_WEB_CLIENT_ID_SETTING) : Config::Get("facebook_app_id");
        nlohmann::json answer;
        std::string nonce;
        if (req.get_param_value("grant_type") == "refresh_token") {
            ++refreshes;
            if (!google || req.get_param_value("refresh_token") != "google-grant") {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
        } else {
            const Consent& c = consent_[provider];
            if (req.get_param_value("grant_type") != "authorization_code" ||
                req.get_param_value("code") != provider + "-code" || req.get_param_value("redirect_uri") != c.redirectUri ||
                c.clientId != audience || S256(req.get_param_value("code_verifier")) != c.challenge) {
                res.status = 400;
                res.set_content(R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            nonce = c.nonce;
            if (c.offline) answer["refresh_token"] = "google-grant";
        }
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch()).count();
        nlohmann::ordered_json claims;
        claims["iss"] = google ? "https://accounts.google.com" : "https://www.facebook.com";
        claims["aud"] = audience;
        claims["sub"] = provider + "-4242";
        claims["email"] = "sam.player@example.com";
        claims["email_verified"] = true;
        if (!nonce.empty()) claims["nonce"] = nonce;
        claims["iat"] = now;
        claims["exp"] = now + 3600;
        answer["id_token"] = key_->Sign(claims);
        answer["access_token"] = "an-access-token";
        res.set_content(answer.dump(), "application/json");
    }

    std::shared_ptr<SignInKey> key_;
    HttpsTestServer server_;
    std::mutex mutex_;
    std::map<std::string, Consent> consent_;
};

// The desktop game's sign-in as a player meets it: the program's sign-in services (the browser
// for both providers), the game's own local server trusting the providers' published keys, and
// the test as the system browser, following the consent page's redirect home.
class DesktopSignInTest : public ::testing::Test {
protected:
    DesktopSignInTest() {
        StringCipher::passPhrase = "Desktop0test1phrase2ddddddddddddddddddddddddddddddddddddddddd";
        for (const char* key : {"server_url", "dev_server_url", "trust_sign_in_stand_in"}) Config::ClearForProcess(key);
        Configure();
        std::string error;
        Config::Set("server_url", "");  // no server of the player's own: the game serves itself
        local = LocalServer::StartIfNoServerConfigured(config.dir() + "/data", StringCipher::passPhrase, error);
        EXPECT_TRUE(local) << error;
        Config::Clear("server_url");
    }
    ~DesktopSignInTest() override {
        Quit();
        local.reset();
        for (const char* key : {"server_url", "dev_server_url", "trust_sign_in_stand_in"}) Config::ClearForProcess(key);
        Prefs::Close();
        StringCipher::passPhrase.clear();
    }

    // The settings of the player's machine (an app's teardown clears them): the providers' client
    // ids, endpoints at the fake and, for the server, their published keys.
    void Configure() {
        auth.Trust();
        Config::Set(GameRules::GOOGLE_WEB_CLIENT_ID_SETTING, "game-web-client");
        Config::Set("facebook_app_id", "game-fb-app");
        for (const std::string provider : {"google", "facebook"}) {
            Config::Set(provider + "_authorization_endpoint", auth.Endpoint(provider, "authorize"));
            Config::Set(provider + "_token_endpoint", auth.Endpoint(provider, "token"));
            Config::Set(provider + "_keys_file", auth.JwksPath());
        }
    }
    // One start of the game: the player's store opened again, a fresh app, the program's sign-in services and the sign-in manager.
    void Start() {
        Quit();
        Configure();
        ASSERT_TRUE(Prefs::Open(config.dir() + "/prefs.sqlite"));
        auto backend = std::make_unique<HeadlessBackend>();
        headless = backend.get();
        app = std::make_unique<App>(std::move(backend));
        SetSignInServices();
        Object* host = app->CreateObject("services");
        manager = std::make_unique<ProviderAuthManager>(host->AddComponent<AuthenticationHTTPService>());
        bool ready = false;
        manager->Initialize([&] { ready = true; });
        ASSERT_TRUE(RunFramesUntil(*app, [&] { return ready; }));
    }
    void Quit() {
        if (browser.joinable()) browser.join();
        manager.reset();
        app.reset();
        Statics::ResetAll();
    }

    // Runs `call` and, as the system browser, opens the page the game asked for and follows its
    // redirect home; answers what the manager answered.
    AuthenticationResponse SignInThroughTheBrowser(const std::function<void(ProviderAuthManager::Callback)>& call) {
        std::optional<AuthenticationResponse> got;
        const std::size_t opened = headless->urlsOpened.size();
        call([&](AuthenticationResponse r) { got = std::move(r); });
        EXPECT_TRUE(RunFramesUntil(*app, [&] { return got || headless->urlsOpened.size() > opened; }));
        if (!got && headless->urlsOpened.size() > opened) FollowInBrowser(headless->urlsOpened.back());
        EXPECT_TRUE(RunFramesUntil(*app, [&] { return got.has_value(); }));
        return got.value_or(AuthenticationResponse{});
    }
    void FollowInBrowser(const std::string& url) {
        if (browser.joinable()) browser.join();
        browser = std::thread([this, url] {
            httplib::SSLClient provider(std::string("127.0.0.1"), auth.port());
            provider.set_ca_cert_path(auth.CaFile());
            auto consent = provider.Get(url.substr(url.find('/', 8)));
            if (!consent || consent->status != 302) return;
            const std::string location = consent->get_header_value("Location");
            httplib::Client game(location.substr(0, location.find('/', 7)));
            game.Get(location.substr(location.find('/', 7)));
        });
    }
    static std::string Email(const AuthenticationResponse& r) {
        return r.User && r.User->Email ? *r.User->Email : std::string();
    }

    IsolatedConfig config;
    TempDir keys;
    FakeAuthorizationServer auth{keys.path().string()};
    std::unique_ptr<LocalServer> local;
    std::unique_ptr<App> app;
    HeadlessBackend* headless = nullptr;
    std::unique_ptr<ProviderAuthManager> manager;
    std::thread browser;
};

// Google through the browser, verified by the game's server; the next start signs in silently
// with the kept refresh grant and opens no browser.
TEST_F(DesktopSignInTest, GoogleSignsInThroughTheBrowserAndTheNextStartSilentlyWithoutIt) {
    Start();
    const AuthenticationResponse first =
        SignInThroughTheBrowser([&](auto done) { manager->SignInWithGoogle(std::move(done)); });
    ASSERT_TRUE(first.Succeeded) << first.ErrorMessage.value_or("");
    EXPECT_EQ(Email(first), "sam.player@example.com");
    EXPECT_EQ(auth.authorizations, 1);

    Start();
    std::optional<AuthenticationResponse> silent;
    manager->SignInWithGoogleSilently([&](AuthenticationResponse r) { silent = std::move(r); });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return silent.has_value(); }));
    EXPECT_TRUE(silent->Succeeded) << silent->ErrorMessage.value_or("");
    EXPECT_EQ(Email(*silent), "sam.player@example.com");
    EXPECT_TRUE(headless->urlsOpened.empty()) << "the silent start-up opened the browser";
    EXPECT_EQ(auth.refreshes, 1);
    EXPECT_EQ(auth.authorizations, 1);
}

// Facebook by the OpenID Connect code flow: the ID token with the request's nonce is what the
// game's server verifies.
TEST_F(DesktopSignInTest, FacebookSignsInThroughTheBrowserWithTheIdTokenTheServerVerifies) {
    Start();
    const AuthenticationResponse login =
        SignInThroughTheBrowser([&](auto done) { manager->SignInWithFacebook(std::move(done)); });
    ASSERT_TRUE(login.Succeeded) << login.ErrorMessage.value_or("");
    EXPECT_EQ(Email(login), "sam.player@example.com");
    EXPECT_EQ(auth.authorizations, 1);
}

// A consent page cancelled in the browser ends the flow as a cancel for both providers, and
// nobody is signed in.
TEST_F(DesktopSignInTest, ACancelInTheBrowserEndsAsACancel) {
    Start();
    auth.cancel = true;
    std::optional<GoogleSignInTask> google;
    SignIn::Google()->SignIn([&](const GoogleSignInTask& t) { google = t; });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return !headless->urlsOpened.empty(); }));
    FollowInBrowser(headless->urlsOpened.back());
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return google.has_value(); }));
    EXPECT_TRUE(google->IsCanceled()) << google->Error;

    std::optional<FacebookLoginResult> facebook;
    SignIn::Facebook()->LogInWithReadPermissions({"email", "public_profile"},
                                                 [&](const FacebookLoginResult& r) { facebook = r; });
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return headless->urlsOpened.size() == 2; }));
    FollowInBrowser(headless->urlsOpened.back());
    ASSERT_TRUE(RunFramesUntil(*app, [&] { return facebook.has_value(); }));
    EXPECT_TRUE(facebook->Cancelled);
    EXPECT_TRUE(facebook->Error.empty()) << facebook->Error;
    EXPECT_FALSE(SignIn::Facebook()->IsLoggedIn());
}

} // namespace
} // namespace skewer::testing
