#include "accounts/ProviderAuthManager.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Time.hpp"
#include "backends/sim/SignInSim.hpp"
#include "api_client/ServicesFixture.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

// One success answer serves both login and linking, since these tests look at who is answered and
// not at the user data.
const std::string SIGNED_IN = R"({"Succeeded":true,"User":{"Email":"sam.player@example.com"}})";

class ProviderAuthManagerTest : public testing::ServicesFixture {
protected:
    ProviderAuthManagerTest() {
        std::string error;
        key = SignInKey::LoadOrCreate(dir.path().string(), error);
        google = std::make_shared<GoogleSignInSim>(key);
        facebook = std::make_shared<FacebookSim>(key, "fb-app");
        // The simulations are installed before the manager is made, so that it meets them and not
        // whatever an earlier test left in these static slots.
        SignIn::SetGoogle(google);
        SignIn::SetFacebook(facebook);
        manager = std::make_unique<ProviderAuthManager>(host->AddComponent<AuthenticationHTTPService>());
        server.Answer("api/auth/login", ServerStandIn::Record(SIGNED_IN));
        server.Answer("api/auth/linkProvider", ServerStandIn::Record(SIGNED_IN));
    }
    void InitFacebook() {
        bool ready = false;
        manager->Initialize([&] { ready = true; });
        // 0.6 seconds stays below the one-second request timeout, so being ready here means that
        // Facebook finished its initialisation, not that the wait was given up.
        app->Advance(0.6);
        ASSERT_TRUE(ready);
    }
    // Runs until every callback has had its answer (and a little longer, to see a second one).
    void Settle(const std::vector<std::optional<AuthenticationResponse>*>& answers) {
        EXPECT_TRUE(testing::RunFramesUntil(*app, [&] {
            for (auto* a : answers)
                if (!a->has_value()) return false;
            return true;
        }));
        // A few frames beyond the last answer, so that a callback wrongly called twice shows in
        // its counter.
        app->AdvanceFrames(5);
    }
    // The callback keeps references to the slot and the counter, so both must outlive any answer
    // that can still arrive.
    static ProviderAuthManager::Callback Into(std::optional<AuthenticationResponse>& slot, int* calls = nullptr) {
        return [&slot, calls](AuthenticationResponse r) {
            slot = std::move(r);
            if (calls) ++*calls;
        };
    }
    // An empty string covers success as well as no answer yet, so success is checked separately
    // through Succeeded.
    static std::string Code(const std::optional<AuthenticationResponse>& r) {
        return r && r->ErrorMessage ? *r->ErrorMessage : std::string();
    }

    std::shared_ptr<SignInKey> key;
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
    std::unique_ptr<ProviderAuthManager> manager;
};

TEST_F(ProviderAuthManagerTest, TwoGoogleSignInsBeforeTheFirstAnswerBothHearTheFirst) {
    InitFacebook();
    // Two identities are queued because both calls open the platform's sign-in, although the first
    // server answer serves both callbacks.
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    std::optional<AuthenticationResponse> first, second;
    int firstCalls = 0, secondCalls = 0;
    manager->SignInWithGoogle(Into(first, &firstCalls));
    manager->SignInWithGoogle(Into(second, &secondCalls));
    Settle({&first, &second});
    EXPECT_TRUE(first->Succeeded);
    EXPECT_TRUE(second->Succeeded);
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
    // The server got the stand-in's signed token with the provider word.
    const auto requests = server.Received("api/auth/login");
    // Only asks for at least one request: both callers are already answered by the first, and the
    // second may not have reached the server yet.
    ASSERT_FALSE(requests.empty());
    EXPECT_NE(requests[0].query.find("provider=google"), std::string::npos) << requests[0].query;
    // The second platform answer goes to the server too; its answer reaches nobody.
    EXPECT_TRUE(testing::RunFramesUntil(*app, [&] { return !manager->googleInFlight(); }));
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

TEST_F(ProviderAuthManagerTest, FailuresBeforeTheServerSendNothing) {
    InitFacebook();
    struct Case {
        const char* name;
        std::function<void(ProviderAuthManager::Callback)> start;
        const char* code;
    };
    // Each attempt stops at the platform stage, so there is no token to send. The last case
    // depends on no earlier one having left a Facebook login behind; a successful Facebook case
    // must not be put before it.
    const std::vector<Case> cases{
        {"google cancelled", [&](auto cb) { google->ScriptNext({SignInScript::Kind::Cancel, {}}); manager->SignInWithGoogle(cb); },
         ProviderAuthManager::G_COULD_NOT_SIGNIN},
        {"google faulted", [&](auto cb) { google->ScriptNext({SignInScript::Kind::Fault, {}}); manager->LinkGoogleSignIn(cb); },
         ProviderAuthManager::G_COULD_NOT_SIGNIN},
        {"facebook cancelled, no earlier login", [&](auto cb) { facebook->ScriptNext({SignInScript::Kind::Cancel, {}}); manager->SignInWithFacebook(cb); },
         ProviderAuthManager::FB_COULD_NOT_LOGIN},
        {"silent facebook, no kept login", [&](auto cb) { manager->SignInWithFacebookSilently(cb); },
         ProviderAuthManager::UNKNOWN_SILENT_FB_ERROR},
    };
    for (const Case& c : cases) {
        std::optional<AuthenticationResponse> got;
        int calls = 0;
        c.start(Into(got, &calls));
        Settle({&got});
        EXPECT_EQ(Code(got), c.code) << c.name;
        EXPECT_EQ(calls, 1) << c.name;
    }
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

// Google's side, as a platform with a sign-in of its own at start-up: it counts which way it was
// asked and answers with no account.
class CountingGoogle : public GoogleSignInService {
public:
    void SetConfiguration(const GoogleSignInConfiguration& c) override { configuration = c; }
    GoogleSignInConfiguration& Configuration() override { return configuration; }
    void SignIn(std::function<void(const GoogleSignInTask&)> done) override {
        ++interactive;
        done(GoogleSignInTask{});
    }
    void SignInSilently(std::function<void(const GoogleSignInTask&)> done) override {
        ++silent;
        done(GoogleSignInTask{});
    }
    void SignOut() override {}
    GoogleSignInConfiguration configuration;
    int interactive = 0, silent = 0;
};

TEST_F(ProviderAuthManagerTest, TheStartUpGoogleSignInAsksThePlatformToShowNothing) {
    InitFacebook();
    auto counting = std::make_shared<CountingGoogle>();
    SignIn::SetGoogle(counting);
    std::optional<AuthenticationResponse> quiet, asked;
    manager->SignInWithGoogleSilently(Into(quiet));
    Settle({&quiet});
    EXPECT_EQ(counting->silent, 1);
    EXPECT_EQ(counting->interactive, 0) << "a silent sign-in shows no chooser and opens no browser";
    EXPECT_EQ(Code(quiet), ProviderAuthManager::G_COULD_NOT_SIGNIN);
    manager->SignInWithGoogle(Into(asked));
    Settle({&asked});
    EXPECT_EQ(counting->interactive, 1);
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

TEST_F(ProviderAuthManagerTest, ALinkWhileASignInOfTheSameProviderIsUnderWayAnswersAtOnce) {
    InitFacebook();
    // Keeps the server's answer back, so that the sign-in stays under way while the link is tried.
    server.Hold("api/auth/login");
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    std::optional<AuthenticationResponse> signIn, link;
    manager->SignInWithGoogle(Into(signIn));
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count("api/auth/login") == 1; }));
    // No identity is scripted for the link, because it should be refused before the platform is
    // asked. The answer is there without running a frame, and the held sign-in still completes
    // afterwards.
    manager->LinkGoogleSignIn(Into(link));
    ASSERT_TRUE(link.has_value()) << "answered at once";
    EXPECT_EQ(Code(link), ProviderAuthManager::G_COULD_NOT_SIGNIN);
    server.Release("api/auth/login");
    Settle({&signIn});
    EXPECT_TRUE(signIn->Succeeded);
    EXPECT_EQ(server.Count("api/auth/linkProvider"), 0u);
}

TEST_F(ProviderAuthManagerTest, AFacebookCancelGoesOnWithTheEarlierLoginForASignInButNotForALink) {
    InitFacebook();
    facebook->ScriptNext({SignInScript::Kind::Identity, {"fab@example.com", "Fab"}});
    std::optional<AuthenticationResponse> first;
    manager->SignInWithFacebook(Into(first));
    Settle({&first});
    ASSERT_TRUE(first->Succeeded);

    // The earlier login is still kept, so the cancelled screen does not end the sign-in: a second
    // login request goes out and succeeds.
    facebook->ScriptNext({SignInScript::Kind::Cancel, {}});
    std::optional<AuthenticationResponse> again;
    manager->SignInWithFacebook(Into(again));
    Settle({&again});
    EXPECT_TRUE(again->Succeeded);
    EXPECT_EQ(server.Count("api/auth/login"), 2u);

    // The same kept login exists here, so the refusal comes from the cancel itself and not from a
    // missing login.
    facebook->ScriptNext({SignInScript::Kind::Cancel, {}});
    std::optional<AuthenticationResponse> link;
    manager->LinkFacebookSignIn(Into(link));
    Settle({&link});
    EXPECT_EQ(Code(link), ProviderAuthManager::FB_COULD_NOT_LOGIN);
    EXPECT_EQ(server.Count("api/auth/linkProvider"), 0u);
    EXPECT_EQ(facebook->lastPermissions(), (std::vector<std::string>{"public_profile", "email"}));
}

TEST_F(ProviderAuthManagerTest, FacebookScreensPauseTheGameAndAHangingInitStillLetsTheStartUpGoOn) {
    facebook->initHangs = true;
    bool ready = false;
    manager->Initialize([&] { ready = true; });
    // 0.8 seconds is below the one-second timeout; 0.4 more makes 1.2 and passes it. Without the
    // timeout a Facebook that never initialises would block the start-up for good.
    app->Advance(0.8);
    EXPECT_FALSE(ready);
    app->Advance(0.4);
    EXPECT_TRUE(ready) << "the request timeout (1 s here) lets it go on";

    // The argument says whether the game is visible, the reverse of what the method's name
    // suggests: false pauses by setting the time scale to 0, true brings it back to 1.
    manager->OnHideGame(false);
    EXPECT_EQ(Time::timeScale(), 0.0f);
    manager->OnHideGame(true);
    EXPECT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(ProviderAuthManagerTest, AFailedServerSignOutStillLeavesTheProviderSignedOut) {
    InitFacebook();
    facebook->ScriptNext({SignInScript::Kind::Identity, {"fab@example.com", "Fab"}});
    std::optional<AuthenticationResponse> login;
    manager->SignInWithFacebook(Into(login));
    Settle({&login});
    ASSERT_TRUE(facebook->IsLoggedIn());
    server.Answer("api/auth/signout", ServerStandIn::Failure("UNKNOWN_ERROR"));
    std::optional<bool> signedOut;
    manager->SignOutFromFacebook([&](bool ok) { signedOut = ok; });
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return signedOut.has_value(); }));
    // The callback reports the server's result, while the provider's own login is ended whatever
    // the server says. False here therefore does not mean that the user is still signed in with
    // Facebook.
    EXPECT_FALSE(*signedOut);
    EXPECT_FALSE(facebook->IsLoggedIn());
}

TEST_F(ProviderAuthManagerTest, AnAnswerAfterTheManagerIsGoneReachesNobody) {
    InitFacebook();
    server.Hold("api/auth/login");
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    std::optional<AuthenticationResponse> got;
    manager->SignInWithGoogle(Into(got));
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count("api/auth/login") == 1; }));
    // The manager is destroyed while its request is at the server. The callback and its slot still
    // exist, so the answer must be dropped with the manager and not delivered.
    manager.reset();
    server.Release("api/auth/login");
    // No event marks a dropped answer, so a fixed time is run for it to arrive in.
    testing::RunFramesFor(*app, 0.3);
    EXPECT_FALSE(got.has_value());
}

} // namespace
} // namespace skewer
