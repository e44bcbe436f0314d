#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ApiClient.hpp"
#include "crypto/Crypto.hpp"
#include "types/Guid.hpp"
#include "protocol/AccountRecords.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "protocol/StringCipher.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"

namespace skewer::testing {

inline constexpr const char* TEST_PASS_PHRASE = "Hb4Ns8Qx2Lm6Tz0Rw3Ke7Yc1Vu5Pj9Ga2Fd6Xo4Si8Bn0Mq3Wt7Ez1Ky5Cr9L";
inline constexpr const char* PASSWORD = "correct horse battery";

// One real server per test over a fresh database, and helpers that speak for a player.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (LocalGameServer::PostgresWanted() && !LocalGameServer::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL cluster: start one with tools/pg-test-cluster.sh";
    }


    std::unique_ptr<ApiClient> Player() { return std::make_unique<ApiClient>(server.port()); }

    static std::string B64(const std::string& text) { return Crypto::Base64Encode(AsBytes(text)); }

    static EmailLoginData Login(const std::string& email, const std::string& password = PASSWORD) {
        EmailLoginData d;
        d.email = email;
        d.password = B64(password);
        d.gameId = BrimoGamesConstants::GAME_ID;
        d.gameSettingsVersion = -1;
        return d;
    }

    AuthenticationResponse SignUp(ApiClient& c, const std::string& email, const std::string& password = PASSWORD) {
        return c.PostRecord<AuthenticationResponse>("/api/auth/createAccountWithEmail", Login(email, password));
    }
    AuthenticationResponse SignIn(ApiClient& c, const std::string& email, const std::string& password = PASSWORD) {
        return c.PostRecord<AuthenticationResponse>("/api/auth/loginEmail", Login(email, password));
    }
    AuthenticationResponse Verify(ApiClient& c, const std::string& email) {
        EmailData e;
        e.email = email;
        EXPECT_TRUE(c.PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", e).Succeeded);
        VerifyEmailAccountData v;
        v.email = email;
        v.code = server.VerificationCode(email);
        return c.PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v);
    }

    static PointsSyncDTO Award(const std::string& email, int points, bool survey = false, Decimal ecpm = Decimal(0),
                               int height = 1) {
        PointsSyncDTO p;
        p.GameId = BrimoGamesConstants::GAME_ID;
        (survey ? p.SurveyPoints : p.Points) = points;
        p.PointsHeight = height;
        p.eCPM = ecpm;
        p.SyncGUID = Guid::NewGuid().ToString();
        p.AdsProvider = ecpm > Decimal(0) ? "AppLovin" : "";
        p.UserEmail = email;
        return p;
    }
    UserResponse Register(ApiClient& c, const PointsSyncDTO& p) {
        return c.PostRecord<UserResponse>("/api/user/RegisterPoints", p);
    }
    UserResponse SyncOffline(ApiClient& c, const PointsSyncDTO& p) {
        return c.PostRecord<UserResponse>("/api/user/SyncOfflinePoints", p);
    }

    // The pass phrase is in place before the server starts, which takes it over.
    struct PassPhrase {
        PassPhrase() { StringCipher::passPhrase = TEST_PASS_PHRASE; }
    } passPhrase;
    IsolatedConfig config;
    LocalGameServer server;
};

} // namespace skewer::testing
