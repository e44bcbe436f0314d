/*
 * Runs the browser sign-in end to end on one machine, with an HTTPS test server as the provider
 * and a thread as the browser. A sign-in hands its URL to the headless backend; the thread fetches
 * that page, follows the redirect to the app's loopback address, and the app then trades the code
 * at the token endpoint while the test steps frames until the callback comes. The two server
 * handlers record what they receive and read flags that the tests set between runs. The browser
 * thread has to be joined before the next one starts.
 */
#include "backends/oauth/BrowserSignIn.hpp"

#include <openssl/evp.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "engine/App.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Statics.hpp"
#include "types/Url.hpp"
#include "support/Frames.hpp"
#include "support/HttpsTestServer.hpp"

namespace skewer {
namespace {

// Computes the PKCE challenge for a verifier: SHA-256, then base64url without padding. The 32-byte
// digest encodes to 44 characters, and dropping the one trailing '=' leaves 43.
std::string S256(const std::string& verifier) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    // EVP_EncodeBlock also writes a terminating NUL, so it needs 45 bytes here; the resize below
    // cuts the string back to the 44 it reports.
    std::string b64(64, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(length));
    b64.resize(static_cast<std::size_t>(n));
    for (char& c : b64) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return b64;
}

// A fake authorization server: its consent page approves at once (or as told) and redirects to
// the app's loopback address; its token endpoint exchanges the code only with the PKCE verifier
// that matches the challenge of the consent request.
class BrowserSignInTest : public ::testing::Test {
protected:
    // The handlers capture the fixture and read its flags when a request arrives, so a test can
    // change the provider's behaviour after this setup, even between two sign-ins.
    void SetUp() override {
        auto backend = std::make_unique<HeadlessBackend>();
        // The pointer is taken before the move, since the app owns the backend from then on. It is
        // valid only until TearDown resets the app.
        headless = backend.get();
        app = std::make_unique<App>(std::move(backend));
        server.Trust();
        server.OnGet("/authorize", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            challenge = req.get_param_value("code_challenge");
            method = req.get_param_value("code_challenge_method");
            redirectUri = req.get_param_value("redirect_uri");
            nonce = req.get_param_value("nonce");
            accessType = req.get_param_value("access_type");
            std::string state = req.get_param_value("state");
            // One added character is enough to make the state differ from the one the app sent.
            if (tamperState) state += "x";
            const std::string query = denied ? "error=access_denied" : "code=the-code";
            // The state was decoded when it was read, so it is encoded again to come back
            // unchanged. set_redirect answers with 302 by default, the status the browser thread
            // checks for.
            res.set_redirect(redirectUri + "?" + query + "&state=" + httplib::detail::encode_query_param(state));
        });
        server.OnPost("/token", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // Renewals share the endpoint with code exchanges and carry no code or verifier, so
            // they are answered here and return before the exchange below can overwrite the reply.
            if (req.get_param_value("grant_type") == "refresh_token") {
                ++refreshes;
                const bool granted = !revoked && req.get_param_value("refresh_token") == "the-refresh" &&
                                     req.get_param_value("client_id") == "native-client";
                res.status = granted ? 200 : 400;
                res.set_content(granted ? R"({"id_token":"fresh-id-token"})" : R"({"error":"invalid_grant"})", "application/json");
                return;
            }
            // A refresh token is handed out only if the consent request before this exchange asked
            // for offline access.
            offline = req.has_param("code") && accessType == "offline";
            // The redirect address and the challenge are compared with those recorded at the
            // consent page, so an exchange succeeds only after a matching visit to it.
            const bool ok = req.get_param_value("grant_type") == "authorization_code" &&
                            req.get_param_value("code") == "the-code" &&
                            req.get_param_value("redirect_uri") == redirectUri &&
                            req.get_param_value("client_id") == "native-client" &&
                            S256(req.get_param_value("code_verifier")) == challenge;
            res.status = ok ? 200 : 400;
            // With a nonce asked for, the ID token is a JWT whose payload carries it back.
            std::string idToken = "the-id-token";
            if (!nonce.empty())
                idToken = Base64UrlEncode(R"({"alg":"RS256"})") + "." +
                          Base64UrlEncode(nlohmann::json{{"nonce", wrongNonce ? nonce + "x" : nonce}, {"sub", "42"}}.dump()) +
                          ".signature";
            nlohmann::json answer{{"id_token", idToken}, {"access_token", "the-access-token"}};
            if (offline) answer["refresh_token"] = "the-refresh";
            res.set_content(ok ? answer.dump() : R"({"error":"invalid_grant"})",
                            "application/json");
        });
        provider.clientId = "native-client";
        provider.authorizationEndpoint = server.BaseUrl() + "authorize";
        provider.tokenEndpoint = server.BaseUrl() + "token";
        provider.scope = "openid email profile";
        // Picks the field of the token answer that becomes the result: the ID token, not the
        // access token sent beside it.
        provider.tokenField = "id_token";
    }
    // The join comes first because the thread uses fixture members and talks to the app, and
    // because destroying a std::thread that is still joinable ends the process.
    void TearDown() override {
        if (browser.joinable()) browser.join();
        app.reset();
        Statics::ResetAll();
    }

    // The system browser: opens the URL the game asked for and follows the redirect home.
    void StartBrowser() {
        // The requests block, so they run on their own thread while the test goes on stepping
        // frames.
        browser = std::thread([this] {
            httplib::SSLClient provider(std::string("127.0.0.1"), server.port());
            provider.set_ca_cert_path(server.CaFile());
            const std::string url = opened;
            // The client already holds host and port, so only the path and query of the URL are
            // passed on.
            auto consent = provider.Get(url.substr(url.find("/authorize")));
            if (!consent || consent->status != 302) return;
            const std::string location = consent->get_header_value("Location");
            httplib::Client game(location.substr(0, location.find('/', 7)));
            auto landed = game.Get(location.substr(location.find('/', 7)));
            landedOk = landed && landed->status == 200;
        });
    }

    // Performs one whole sign-in and returns what its callback received. A test that calls it
    // twice must join the browser in between, as assigning to a joinable std::thread ends the
    // process.
    OAuthResult Run() {
        OAuthResult result;
        bool finished = false;
        RunBrowserSignIn(provider, [&](const OAuthResult& r) {
            result = r;
            finished = true;
        });
        app->AdvanceFrames(1);
        if (!headless->urlsOpened.empty()) {
            opened = headless->urlsOpened.back();
            StartBrowser();
        }
        EXPECT_TRUE(testing::RunFramesUntil(*app, [&] { return finished; }));
        return result;
    }

    testing::HttpsTestServer server;
    HeadlessBackend* headless = nullptr;
    std::unique_ptr<App> app;
    OAuthProvider provider;
    std::thread browser;
    std::string opened;
    std::atomic<bool> landedOk{false};
    std::mutex mutex;
    std::string challenge, method, redirectUri, nonce, accessType;
    // The first four are switches the tests set; the last is worked out by the token handler for
    // each code exchange.
    bool tamperState = false, denied = false, wrongNonce = false, revoked = false, offline = false;
    int refreshes = 0;
};

TEST_F(BrowserSignInTest, TheCodeIsExchangedWithTheVerifierOfItsChallenge) {
    const OAuthResult result = Run();
    EXPECT_EQ(result.outcome, OAuthResult::Outcome::Token) << result.error;
    EXPECT_EQ(result.token, "the-id-token");
    EXPECT_EQ(method, "S256");
    // Searching backwards from position 0 can match only at the start, so this checks a prefix;
    // the port is left open.
    EXPECT_EQ(redirectUri.rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_NE(opened.find("client_id=native-client"), std::string::npos);
    EXPECT_NE(opened.find("scope=openid%20email%20profile"), std::string::npos);
    // The token can arrive before the thread has read its landing page, so landedOk is final only
    // after the join.
    browser.join();
    EXPECT_TRUE(landedOk) << "the browser is told to return to the game";
}

TEST_F(BrowserSignInTest, TheIdTokenMustCarryTheNonceOfItsRequest) {
    provider.nonce = true;
    provider.scope = "openid email public_profile";
    const OAuthResult ok = Run();
    ASSERT_EQ(ok.outcome, OAuthResult::Outcome::Token) << ok.error;
    EXPECT_GE(nonce.size(), 20u) << "a nonce went with the request";
    EXPECT_NE(opened.find("scope=openid%20email%20public_profile"), std::string::npos) << opened;
    // Only the part before the first dot, the encoded JWT header, is compared, because the payload
    // holds a nonce that differs for each request.
    EXPECT_EQ(ok.token.substr(0, ok.token.find('.')), Base64UrlEncode(R"({"alg":"RS256"})")) << "the ID token itself";
    const std::string first = nonce;

    if (browser.joinable()) browser.join();
    // The server now returns the nonce with an extra "x", while code, state and verifier still
    // match, so the nonce alone decides the failure.
    wrongNonce = true;
    const OAuthResult replayed = Run();
    EXPECT_EQ(replayed.outcome, OAuthResult::Outcome::Failed);
    EXPECT_TRUE(replayed.token.empty());
    EXPECT_NE(replayed.error.find("nonce"), std::string::npos) << replayed.error;
    EXPECT_NE(nonce, first) << "each request has a nonce of its own";
}

TEST_F(BrowserSignInTest, GoogleKeepsItsRefreshGrantAndTheSilentSignInNeverOpensTheBrowser) {
    provider.extraParameters = "access_type=offline&prompt=consent";
    std::string kept;
    RefreshGrantStore grants{[&] { return kept; }, [&](const std::string& g) { kept = g; }, [&] { kept.clear(); }};
    auto google = std::make_shared<BrowserGoogleSignIn>(provider, grants);
    // Performs one sign-in and returns its task, together with whether it opened a URL. The
    // browser thread starts only when the list of opened URLs has grown.
    const auto signIn = [&](bool silent) {
        GoogleSignInTask task;
        bool finished = false;
        // This count hides the fixture's string of the same name, which is why the URL is stored
        // through this-> below.
        const std::size_t opened = headless->urlsOpened.size();
        const auto done = [&](const GoogleSignInTask& t) {
            task = t;
            finished = true;
        };
        silent ? google->SignInSilently(done) : google->SignIn(done);
        app->AdvanceFrames(1);
        if (headless->urlsOpened.size() > opened) {
            if (browser.joinable()) browser.join();
            this->opened = headless->urlsOpened.back();
            StartBrowser();
        }
        EXPECT_TRUE(testing::RunFramesUntil(*app, [&] { return finished; }));
        return std::make_pair(task, headless->urlsOpened.size() > opened);
    };

    // Without a grant the silent sign-in fails at once, and opens nothing.
    auto [none, noneOpened] = signIn(true);
    EXPECT_TRUE(none.IsFaulted());
    EXPECT_FALSE(noneOpened);

    // The browser's consent asks for offline access; its grant is kept.
    auto [first, firstOpened] = signIn(false);
    ASSERT_EQ(first.status, GoogleSignInTask::Status::RanToCompletion) << first.Error;
    EXPECT_TRUE(firstOpened);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(accessType, "offline");
    }
    EXPECT_EQ(kept, "the-refresh");

    // The start-up sign-in renews the ID token with it, without the browser.
    auto [renewed, renewOpened] = signIn(true);
    ASSERT_EQ(renewed.status, GoogleSignInTask::Status::RanToCompletion) << renewed.Error;
    // Only the refresh branch of the token handler sends this token, so it proves the renewal used
    // the kept grant.
    EXPECT_EQ(renewed.Result.IdToken, "fresh-id-token");
    EXPECT_FALSE(renewOpened);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(refreshes, 1);
    }

    // A grant the provider revoked fails quietly and is forgotten.
    {
        std::lock_guard lock(mutex);
        revoked = true;
    }
    auto [refused, refusedOpened] = signIn(true);
    EXPECT_TRUE(refused.IsFaulted());
    EXPECT_FALSE(refusedOpened);
    EXPECT_TRUE(kept.empty());

    // Signing out forgets a grant too.
    kept = "the-refresh";
    google->SignOut();
    EXPECT_TRUE(kept.empty());
}

TEST_F(BrowserSignInTest, ARedirectWithAnotherStateOrADenialGetsNoToken) {
    tamperState = true;
    OAuthResult result = Run();
    EXPECT_EQ(result.outcome, OAuthResult::Outcome::Failed);
    EXPECT_TRUE(result.token.empty());
    // The state has to be checked before the code is spent, so the token endpoint must not have
    // been asked at all.
    for (const auto& seen : server.Requests()) EXPECT_NE(seen.path, "/token") << "no code exchange after a foreign state";
    browser.join();

    tamperState = false;
    // The state is right this time and the redirect carries access_denied, which counts as
    // cancelled rather than failed.
    denied = true;
    result = Run();
    EXPECT_EQ(result.outcome, OAuthResult::Outcome::Cancelled);
}

TEST_F(BrowserSignInTest, NoAnswerFromTheBrowserEndsAsCancelledAndMissingSettingsFail) {
    provider.timeoutSeconds = 2;
    OAuthResult result;
    bool finished = false;
    RunBrowserSignIn(provider, [&](const OAuthResult& r) {
        result = r;
        finished = true;
    });
    // Three seconds go past the two-second limit set above, so the wait ends without any redirect.
    app->Advance(3);  // nobody opens the page
    ASSERT_TRUE(finished);
    EXPECT_EQ(result.outcome, OAuthResult::Outcome::Cancelled);

    provider.tokenEndpoint = "http://example.org/token";  // plain http off loopback
    EXPECT_FALSE(provider.Configured());
    finished = false;
    RunBrowserSignIn(provider, [&](const OAuthResult& r) {
        result = r;
        finished = true;
    });
    // No frame is stepped here: with unusable settings the callback has already run when
    // RunBrowserSignIn returns.
    EXPECT_TRUE(finished);
    EXPECT_EQ(result.outcome, OAuthResult::Outcome::Failed);
}

} // namespace
} // namespace skewer
