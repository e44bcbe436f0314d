/*
 * Checks the sign-in client against a scripted server: what query or body each request carries,
 * which error code each kind of bad reply becomes, and when the settings inside a reply take
 * effect. The tests script replies by path, call the service with a callback that fills an
 * optional, and run frames through WaitFor until it is filled. Settings saved by one reply last
 * for the rest of the test and show in later requests as gameSettingsVersion, so the order of
 * calls and cases matters.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/ServicesFixture.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

// A sign-in reply with settings of the given version and offline cap.
std::string SignInReply(bool succeeded, int version, int maxOffline, const char* code = nullptr) {
    AuthenticationResponse r;
    r.Succeeded = succeeded;
    // Without a code ErrorMessage stays unset, which the checks below read as an empty string.
    if (code) r.ErrorMessage = code;
    User u;
    u.Email = "player@example.com";
    r.User = u;
    GameSettingsDTO s;
    s.Version = version;
    s.MaxOfflinePoints = maxOffline;
    // This and the pending limit equal the built-in values checked further down, so the offline
    // cap is what tells a server's settings from the defaults.
    s.MaxPointsPerUpdate = 20000;
    s.MaxPendingPoints = 100000;
    r.gameSettings = s;
    GameUserData g;
    g.EnergyCount = 7;
    r.GameUserData = g;
    return ToJson(r);
}

class AuthenticationHTTPServiceTest : public testing::ServicesFixture {
protected:
    // Runs after the base fixture is fully constructed, so the host object, the store and the
    // one-second timeout are already in place.
    AuthenticationHTTPService* service = host->AddComponent<AuthenticationHTTPService>();

    // Signs in with a provider and returns the reply, with the offline cap in force when the
    // callback ran.
    AuthenticationResponse ProviderSignIn(int* capSeen = nullptr) {
        std::optional<AuthenticationResponse> got;
        service->SignInWithProvider("google", "tok", [&](AuthenticationResponse r) {
            // Read inside the callback, because WaitFor runs more frames afterwards and settings
            // installed too late would then look as if they had been on time. -1 means that no
            // settings were in force at all.
            if (capSeen) *capSeen = GameSettings::Instance ? GameSettings::Instance->MAX_OFFLINE_POINTS : -1;
            got = std::move(r);
        });
        EXPECT_TRUE(WaitFor(got));
        // When no reply came, the EXPECT above has already failed the test; the default reply only
        // spares the caller an empty optional.
        return got.value_or(AuthenticationResponse());
    }
};

TEST_F(AuthenticationHTTPServiceTest, TheProviderSignInQueryIsInOrderAndPercentEncoded) {
    server.Answer("api/auth/login", ServerStandIn::Record(SignInReply(true, 3, 900)));
    std::optional<AuthenticationResponse> got;
    // The token holds characters that would change the query if sent raw: a bare & would start a
    // new parameter and a + could be read as a space. The space itself has to travel as %20.
    service->SignInWithProvider("google", "a+b/c=d&e f", [&](AuthenticationResponse r) { got = std::move(r); });
    ASSERT_TRUE(WaitFor(got));
    // No push token kept: the parameter is left out. No settings saved: version -1.
    ASSERT_EQ(server.Count("api/auth/login"), 1u);
    EXPECT_EQ(server.Received("api/auth/login")[0].method, "GET");
    EXPECT_EQ(server.Received("api/auth/login")[0].query,
              "provider=google&token=a%2Bb%2Fc%3Dd%26e%20f&gameId=skewerdash&gameSettingsVersion=-1");

    // Emptied first, since WaitFor is satisfied by any value and the first reply would end the
    // second wait at once.
    got.reset();
    service->SignInWithProvider("facebook", "t", [&](AuthenticationResponse r) { got = std::move(r); }, "fcm:tok/1");
    ASSERT_TRUE(WaitFor(got));
    // The piece brings its own leading &, so leaving it out leaves no stray separator, as the
    // first query shows.
    EXPECT_EQ(AuthenticationHTTPService::GetFCMTokenParam("fcm:tok/1"), "&notificationToken=fcm%3Atok%2F1");
    // The first reply's settings (version 3) are saved now.
    EXPECT_EQ(server.Received("api/auth/login")[1].query,
              "provider=facebook&token=t&notificationToken=fcm%3Atok%2F1&gameId=skewerdash&gameSettingsVersion=3");
}

TEST_F(AuthenticationHTTPServiceTest, SignInRepliesInstallTheirSettingsBeforeTheCallerHearsWhetherOrNot) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        bool succeeded;
        std::string code;
        int capInForce;  // MAX_OFFLINE_POINTS when the callback runs
    };
    // The cases build on each other. Version 4 puts 700 in force although the sign-in failed,
    // version 5 raises it to 800, and 800 then has to survive an older version, a reply without
    // settings and four kinds of unusable answer. Reordering them changes the expected caps.
    const std::vector<Case> cases = {
        {"a failure with settings installs them", ServerStandIn::Record(SignInReply(false, 4, 700, "NON_LINKED_PROVIDER")),
         false, "NON_LINKED_PROVIDER", 700},
        {"a success with newer settings", ServerStandIn::Record(SignInReply(true, 5, 800)), true, "", 800},
        {"an older version leaves the saved ones", ServerStandIn::Record(SignInReply(true, 2, 100)), true, "", 800},
        {"a reply without settings keeps the saved ones", ServerStandIn::Record(R"({"Succeeded":true})"), true, "", 800},
        {"unreachable", ServerStandIn::NoAnswer(), false, "NETWORK_ERROR", 800},
        {"empty", ServerStandIn::Empty(), false, "UNKNOWN_ERROR", 800},
        {"not an envelope", ServerStandIn::Garbage(), false, "UNKNOWN_ERROR", 800},
        {"an envelope of no record", ServerStandIn::EnvelopedGarbage(), false, "UNKNOWN_ERROR", 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AnswerOnce("api/auth/login", c.reply);
        // Differs from the caps expected below, so a callback that never ran can't pass for a
        // case's result.
        int cap = -1;
        const AuthenticationResponse r = ProviderSignIn(&cap);
        EXPECT_EQ(r.Succeeded, c.succeeded);
        EXPECT_EQ(r.ErrorMessage.value_or(""), c.code);
        EXPECT_EQ(cap, c.capInForce);
    }
    // Version 2 was answered after version 5, so a 5 here shows that the older settings did not
    // replace the saved ones either.
    EXPECT_EQ(GameSettings::getSavedVersion(), 5);
}

TEST_F(AuthenticationHTTPServiceTest, AFreshInstallWithoutAServerRunsOnTheBuiltInSettings) {
    server.Answer("api/ServerStatus/status", ServerStandIn::NoAnswer());
    std::optional<bool> done;
    // Empty until the callback runs, then true or false for whether settings were in place at that
    // moment. That keeps a callback that came too early apart from one that never came.
    service->FetchServerConfig([&] { done = GameSettings::Instance.has_value(); });
    ASSERT_TRUE(WaitFor(done));
    EXPECT_TRUE(*done);
    EXPECT_EQ(GameSettings::Instance->MAX_POINTS_PER_UPDATE, 20000);
    EXPECT_EQ(GameSettings::Instance->MAX_OFFLINE_POINTS, 15000);
    EXPECT_EQ(GameSettings::Instance->MAX_PENDING_POINTS, 100000);
    EXPECT_EQ(GameSettings::Instance->MIN_REWARD, 25);
    // The built-in settings carry -1, and the saved version, which the requests report, stays at
    // -1 as well.
    EXPECT_EQ(GameSettings::Instance->Version, -1);
    EXPECT_EQ(GameSettings::getSavedVersion(), -1);
    EXPECT_EQ(server.Received("api/ServerStatus/status")[0].query, "gameId=skewerdash&gameSettingsVersion=-1");
}

TEST_F(AuthenticationHTTPServiceTest, TheSettingsFetchInstallsOnlyTheSettingsOfASuccess) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        int capInForce;
    };
    // The first two cases send the same version and cap and differ only in the flag and the error
    // code. Under the refusal the built-in 15000 stays in force, unlike in a sign-in, where a
    // failure installs its settings too; under the success the cap becomes 700.
    const std::vector<Case> cases = {
        {"a refusal with settings", ServerStandIn::Record(SignInReply(false, 4, 700, "X")), 15000},
        {"a success", ServerStandIn::Record(SignInReply(true, 4, 700)), 700},
        {"garbage keeps the saved ones", ServerStandIn::Garbage(), 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.AnswerOnce("api/ServerStatus/status", c.reply);
        std::optional<int> cap;
        // Reads Instance without a check, so it relies on the service having some settings in
        // place, if only the built-in ones, before it calls back.
        service->FetchServerConfig([&] { cap = GameSettings::Instance->MAX_OFFLINE_POINTS; });
        ASSERT_TRUE(WaitFor(cap));
        EXPECT_EQ(*cap, c.capInForce);
    }
}

TEST_F(AuthenticationHTTPServiceTest, EmailSignInAndSignUpPostTheSameBodyToTheirPaths) {
    server.Answer("api/auth/loginEmail", ServerStandIn::Record(SignInReply(true, 1, 900)));
    server.Answer("api/auth/createAccountWithEmail", ServerStandIn::Record(SignInReply(true, 1, 900)));
    // The sign-in has to go first: its reply saves version 1, which the expected sign-up body then
    // carries.
    for (bool isSignUp : {false, true}) {
        std::optional<AuthenticationResponse> got;
        service->SignInWithEmail("player@example.com", "cGFzc3dvcmQxMjM=", isSignUp,
                                 [&](AuthenticationResponse r) { got = std::move(r); });
        ASSERT_TRUE(WaitFor(got));
        EXPECT_TRUE(got->Succeeded);
    }
    const auto login = server.Received("api/auth/loginEmail");
    const auto signUp = server.Received("api/auth/createAccountWithEmail");
    ASSERT_EQ(login.size(), 1u);
    ASSERT_EQ(signUp.size(), 1u);
    EXPECT_EQ(login[0].method, "POST");
    // The password goes out exactly as it was passed in. A missing push token is an explicit null
    // here, whereas the provider query drops the parameter. The whole text is compared, so the
    // order of the keys counts too.
    EXPECT_EQ(login[0].body, R"({"email":"player@example.com","password":"cGFzc3dvcmQxMjM=","notificationToken":null,)"
                             R"("gameId":"skewerdash","gameSettingsVersion":-1})");
    // The first answer saved version 1.
    EXPECT_EQ(signUp[0].body, R"({"email":"player@example.com","password":"cGFzc3dvcmQxMjM=","notificationToken":null,)"
                              R"("gameId":"skewerdash","gameSettingsVersion":1})");
}

TEST_F(AuthenticationHTTPServiceTest, AccountRequestsSendTheirBodiesAndMapTransportFailures) {
    using Call = std::function<void(AuthenticationHTTPService::ResultHandler)>;
    struct Case {
        const char* path;
        Call call;
        std::string method, query, body;
    };
    const std::vector<Case> cases = {
        {"api/auth/linkProvider", [&](auto h) { service->LinkProvider("facebook", "x y", h); }, "GET",
         "provider=facebook&token=x%20y", ""},
        {"api/auth/requestPasswordReset", [&](auto h) { service->RequestPasswordReset("a@b.co", h); }, "POST", "",
         R"({"email":"a@b.co"})"},
        {"api/auth/requestEmailVerification", [&](auto h) { service->RequestEmailVerification("a@b.co", h); }, "POST",
         "", R"({"email":"a@b.co"})"},
        {"api/auth/verifyAccount", [&](auto h) { service->VerifyEmailAccount("a@b.co", "123456", h); }, "POST", "",
         R"({"email":"a@b.co","code":"123456"})"},
        {"api/auth/signout", [&](auto h) { service->SignOut(h); }, "GET", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Used up one per request in this order, so the three calls below meet a refusal, an empty
        // body and a missing answer in turn.
        server.AnswerOnce(c.path, ServerStandIn::Failure("EMAIL_ALREADY_VERIFIED"));
        server.AnswerOnce(c.path, ServerStandIn::Empty());
        server.AnswerOnce(c.path, ServerStandIn::NoAnswer());
        for (const char* expected : {"EMAIL_ALREADY_VERIFIED", "UNKNOWN_ERROR", "NETWORK_ERROR"}) {
            // A fresh optional for each call. The callback holds a reference to it, so the wait
            // has to finish before the loop moves on.
            std::optional<AuthenticationResponse> got;
            c.call([&](AuthenticationResponse r) { got = std::move(r); });
            ASSERT_TRUE(WaitFor(got));
            EXPECT_FALSE(got->Succeeded);
            EXPECT_EQ(got->ErrorMessage, expected);
        }
        const auto seen = server.Received(c.path);
        // Exactly one request per call: a client that retried after a failure would show more than
        // three.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].method, c.method);
        EXPECT_EQ(seen[0].query, c.query);
        // A request without a body counts as an empty one, which is what the GET cases expect.
        EXPECT_EQ(seen[0].body.value_or(""), c.body);
    }
    // None of them installs settings.
    EXPECT_FALSE(GameSettings::Instance.has_value());
}

} // namespace
} // namespace skewer
