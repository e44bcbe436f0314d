#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "ServerTestBase.hpp"
#include "server/handlers/Api.hpp"
#include "server/Secrets.hpp"

namespace skewer::testing {
namespace {

// The sign-in limits on the service itself, so that every call can come from its own address:
// a real SQLite database and a clock the test moves.
class SignInLimitsTest : public ::testing::Test {
protected:
    SignInLimitsTest() : db(backend::Database::Open(config.dir() + "/server.sqlite")) {
        backend::ServiceOptions o;
        o.publicUrl = "http://127.0.0.1:1/";
        o.passwordCost = backend::PasswordCost{1, 1024, 1};
        o.signInsPerAddressPerMinute = 100000;  // the address limit is not what these tests look at
        o.nowMs = [this] { return now.load(); };
        service = std::make_unique<backend::Api>(*db, std::move(o));
        EXPECT_TRUE(Call("/api/auth/createAccountWithEmail", PASSWORD, "10.9.9.9").Succeeded);
    }

    AuthenticationResponse Call(const std::string& path, const std::string& password, const std::string& address) {
        EmailLoginData d;
        d.email = "ann@example.com";
        d.password = Crypto::Base64Encode(AsBytes(password));
        d.gameId = BrimoGamesConstants::GAME_ID;
        backend::ServiceCall call;
        call.method = "POST";
        call.path = path;
        call.body = ToJson(d);
        call.remoteAddress = address;
        return ParseJson<AuthenticationResponse>(service->Handle(call).json).value_or(AuthenticationResponse{});
    }
    std::string SignIn(const std::string& password, const std::string& address) {
        const AuthenticationResponse r = Call("/api/auth/loginEmail", password, address);
        return r.Succeeded ? "OK" : r.ErrorMessage.value_or("?");
    }
    void Advance(std::int64_t ms) { now += ms; }

    // `guesses` wrong passwords from ten addresses in turn, a second apart; the answers by kind.
    std::map<std::string, int> Attack(int guesses) {
        std::map<std::string, int> answers;
        for (int i = 0; i < guesses; ++i) {
            ++answers[SignIn("guess number " + std::to_string(i), "203.0.113." + std::to_string(i % 10))];
            Advance(1000);
        }
        return answers;
    }

    IsolatedConfig config;
    std::atomic<std::int64_t> now{1'800'000'000'000};
    std::unique_ptr<backend::Database> db;
    std::unique_ptr<backend::Api> service;
};

TEST_F(SignInLimitsTest, ParallelGuessesGetNoMorePasswordChecksThanTheLimit) {
    std::mutex mutex;
    std::map<std::string, int> answers;
    std::vector<std::thread> guessers;
    for (int i = 0; i < 60; ++i)
        guessers.emplace_back([&, i] {
            const std::string answer = SignIn("guess number " + std::to_string(i), "198.51.100." + std::to_string(i));
            std::lock_guard lock(mutex);
            ++answers[answer];
        });
    for (std::thread& t : guessers) t.join();
    EXPECT_EQ(answers["WRONG_PASSWORD"], 10) << "ten free attempts, then the account's pause";
    EXPECT_EQ(answers["TOO_MANY_ATTEMPTS"], 50);
}

TEST_F(SignInLimitsTest, OneAddressIsStoppedAfterTenWrongPasswordsUntilItsWindowPasses) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(SignIn("guess number " + std::to_string(i), "203.0.113.1"), "WRONG_PASSWORD");
        Advance(5 * 60'000);  // past the account's pause each time
    }
    EXPECT_EQ(SignIn(PASSWORD, "203.0.113.1"), "TOO_MANY_ATTEMPTS") << "even the right password waits there";
    Advance(15 * 60'000);
    EXPECT_EQ(SignIn(PASSWORD, "203.0.113.1"), "OK");
}

TEST_F(SignInLimitsTest, TheOwnerGetsInDuringAnAttackFromTenAddresses) {
    ASSERT_EQ(SignIn(PASSWORD, "192.0.2.1"), "OK") << "the owner's usual address";
    const std::map<std::string, int> first = Attack(100);
    EXPECT_LE(first.at("WRONG_PASSWORD"), 17) << "ten free, then one per doubling pause";
    EXPECT_EQ(SignIn(PASSWORD, "192.0.2.1"), "OK") << "an address the owner used is not held up";

    Attack(100);
    // From an address never seen, the owner waits at most the longest pause, never for good.
    std::string answer = SignIn(PASSWORD, "192.0.2.77");
    if (answer == "TOO_MANY_ATTEMPTS") {
        Advance(5 * 60'000);
        answer = SignIn(PASSWORD, "192.0.2.77");
    }
    EXPECT_EQ(answer, "OK");
    // The owner's sign-in ended the count. The attack goes on for an hour of guesses, one a
    // second: ten free checks, nine while the pause doubles up to five minutes (8.5 minutes),
    // then one per five minutes.
    std::map<std::string, int> hour;
    for (int i = 0; i < 3600; ++i) {
        ++hour[SignIn("guess " + std::to_string(i), "203.0.113." + std::to_string(i % 250))];
        Advance(1000);
    }
    EXPECT_LE(hour["WRONG_PASSWORD"], 10 + 9 + 11);
}

TEST_F(SignInLimitsTest, APasswordResetEndsTheCount) {
    Attack(30);
    EXPECT_EQ(SignIn(PASSWORD, "203.0.113.0"), "TOO_MANY_ATTEMPTS");
    const std::string token = backend::Secrets::RandomHex(16);
    db->WithConnection([&](backend::SqlConnection& c) {
        c.Execute("INSERT INTO reset_tokens (token_hash, account_id, expires_ms, used) SELECT ?, id, ?, 0 FROM accounts",
                  {backend::Secrets::Sha256Hex(token), now.load() + 3600'000});
    });
    const std::string page = service->ResetSubmit(token, "a brand new password", "a brand new password");
    ASSERT_NE(page.find("Password changed"), std::string::npos) << page;
    EXPECT_EQ(SignIn("a brand new password", "203.0.113.0"), "OK") << "no pause and no address count are left";
}

} // namespace
} // namespace skewer::testing
