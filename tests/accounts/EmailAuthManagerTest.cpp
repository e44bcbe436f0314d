#include "accounts/EmailAuthManager.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "economy/AccountManager.hpp"
#include "types/WallClock.hpp"
#include "api_client/ServicesFixture.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

class EmailAuthManagerTest : public testing::ServicesFixture {
protected:
    EmailAuthManagerTest() {
        // A fixed starting time lets the cooldown test move the clock by exact amounts,
        // independent of when the tests run.
        WallClock::SetUtcNow(DateTime(2026, 12, 24, 10, 0, 0, DateTimeKind::Utc));
        manager = std::make_unique<EmailAuthManager>(host->AddComponent<AuthenticationHTTPService>());
    }
    // Runs the operation and returns what its callback got, checking that it came once.
    std::optional<AuthenticationResponse> Run(const std::function<void(EmailAuthManager::Callback)>& start) {
        // The outer optional is filled when the callback runs, the inner one when it brought a
        // response. WaitFor needs the outer one, because an operation may answer with no response
        // at all; the return value folds both empty cases into one.
        std::optional<std::optional<AuthenticationResponse>> got;
        int calls = 0;
        start([&](std::optional<AuthenticationResponse> r) {
            got = std::move(r);
            ++calls;
        });
        EXPECT_TRUE(WaitFor(got));
        EXPECT_EQ(calls, 1);
        return got.value_or(std::nullopt);
    }
    // An error message wins over the success flag. An empty string means either no response or a
    // failure without a message, so use has_value where that difference matters.
    static std::string Code(const std::optional<AuthenticationResponse>& r) {
        return r && r->ErrorMessage ? *r->ErrorMessage : std::string(r && r->Succeeded ? "ok" : "");
    }
    void StoreAccount() {
        User u;
        u.Email = "sam@example.com";
        AccountManager::SetAccount(u, "email", GameUserData{});
        EmailAuthManager::saveLocalAccountData({"sam@example.com", "longenough1"});
    }

    std::unique_ptr<EmailAuthManager> manager;
};

TEST_F(EmailAuthManagerTest, InputsAreCheckedOnTheDeviceInTheirOrder) {
    struct Case {
        std::function<void(EmailAuthManager::Callback)> start;
        const char* code;
    };
    auto& m = *manager;
    // Inputs with several faults show which check comes first. In the sign-up with a bad address
    // and a short password the email is reported; in the verification with a bad code and a bad
    // address the code is. The repeated password differs only in one capital letter, so the
    // comparison is case-sensitive.
    const std::vector<Case> cases{
        {[&](auto cb) { m.SignInWithEmail("sam@example.com", "123456789", cb); }, "INVALID_PASSWORD"},  // 9 characters
        {[&](auto cb) { m.SignUpWithEmail("not-an-address", "short", "short", cb); }, "INVALID_EMAIL"},
        {[&](auto cb) { m.SignUpWithEmail("sam@example.com", "Longenough1", "longenough1", cb); }, "INVALID_REPEAT_PASSWORD"},
        {[&](auto cb) { m.VerifyEmailAccount("not-an-address", "12a456", cb); }, "INVALID_CODE"},
        {[&](auto cb) { m.VerifyEmailAccount("not-an-address", "123456", cb); }, "INVALID_EMAIL"},
        {[&](auto cb) { m.RequestResetPassword("nope", cb); }, "INVALID_EMAIL"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Code(Run(cases[i].start)), cases[i].code) << "case " << i;
    // Covers all the cases together: none of the refused inputs caused a request.
    EXPECT_TRUE(server.AllReceived().empty());
}

TEST_F(EmailAuthManagerTest, ASignUpSendsTheBase64PasswordAndKeepsTheCredentialsAsTyped) {
    server.Answer("api/auth/createAccountWithEmail", ServerStandIn::Record(R"({"Succeeded":true})"));
    const std::string password = "ten chars!";  // exactly 10: sent
    EXPECT_EQ(Code(Run([&](auto cb) { manager->SignUpWithEmail("sam@example.com", password, password, cb); })), "ok");
    const auto sent = server.Received("api/auth/createAccountWithEmail");
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_TRUE(sent[0].body);
    // The Base64 form of the ten typed characters: "ten" gives dGVu, " ch" gives IGNo, "ars" gives
    // YXJz, and the single "!" gives IQ==.
    EXPECT_NE(sent[0].body->find("dGVuIGNoYXJzIQ=="), std::string::npos) << *sent[0].body;
    EXPECT_EQ(sent[0].body->find(password), std::string::npos) << "the password travels encoded";
    const auto kept = EmailAuthManager::fetchLocalAccountData();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->password, password);
}

TEST_F(EmailAuthManagerTest, TheResetCooldownRunsFiveMinutesFromTheServersSuccess) {
    // -1 means that no cooldown is running, as opposed to a number of seconds left.
    EXPECT_EQ(manager->getSecondsUntilPasswordReset(), -1);
    server.AnswerOnce("api/auth/requestPasswordReset", ServerStandIn::Failure("NETWORK_ERROR"));
    EXPECT_EQ(Code(Run([&](auto cb) { manager->RequestResetPassword("sam@example.com", cb); })), "NETWORK_ERROR");
    EXPECT_EQ(manager->getSecondsUntilPasswordReset(), -1) << "a failed request starts no cooldown";

    server.Answer("api/auth/requestPasswordReset", ServerStandIn::Record(R"({"Succeeded":true})"));
    EXPECT_EQ(Code(Run([&](auto cb) { manager->RequestResetPassword("sam@example.com", cb); })), "ok");
    // A range and not exactly 300, so that up to a second passing between the answer and this
    // reading does no harm.
    EXPECT_GE(manager->getSecondsUntilPasswordReset(), 299);
    EXPECT_LE(manager->getSecondsUntilPasswordReset(), 300);
    // 240 of the 300 seconds have passed, so a request is still refused. It uses another address
    // on purpose: the cooldown holds for the device, not for one email.
    WallClock::Advance(4 * 60);
    EXPECT_EQ(Code(Run([&](auto cb) { manager->RequestResetPassword("other@example.com", cb); })), "CANNOT_REQUEST_RESET_YET");
    // 240 + 61 = 301 seconds, just past the cooldown. The success that follows starts a new one,
    // which the clock change below relies on.
    WallClock::Advance(61);
    EXPECT_EQ(Code(Run([&](auto cb) { manager->RequestResetPassword("sam@example.com", cb); })), "ok");

    // A clock set back by days blocks no longer than one cooldown.
    WallClock::SetUtcNow(WallClock::UtcNow().AddDays(-3));
    EXPECT_LE(manager->getSecondsUntilPasswordReset(), 300);
    WallClock::Advance(301);
    EXPECT_TRUE(manager->CanRequestPasswordReset());
}

// A cooldown whose time has passed, by however little, reads as passed; at five minutes sharp the
// request goes out.
TEST_F(EmailAuthManagerTest, ACooldownEndsAtFiveMinutesSharp) {
    struct Case {
        const char* name;
        std::int64_t afterMs;
        int secondsLeft;
    };
    const Case cases[] = {
        {"one second before", 299000, 1},
        {"less than a second before", 299500, 0},
        {"five minutes sharp", 300000, -1},
        {"a moment after", 300370, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DateTime stamp = WallClock::UtcNow();
        EmailAuthManager::setTimestamp("verifyEmail");
        WallClock::SetUtcNow(stamp + TimeSpan(c.afterMs * (TimeSpan::TICKS_PER_SECOND / 1000)));
        EXPECT_EQ(manager->getSecondsUntilEmailVerification(), c.secondsLeft);
        EXPECT_EQ(manager->CanRequestEmailVerification(), c.secondsLeft < 0);
    }
}

TEST_F(EmailAuthManagerTest, ASilentSignInRejectedForItsCredentialsForgetsThemAndANetworkErrorKeepsThem) {
    StoreAccount();
    server.AnswerOnce("api/auth/loginEmail", ServerStandIn::Failure("NETWORK_ERROR"));
    EXPECT_EQ(Code(Run([&](auto cb) { manager->SignInWithEmailSilently(cb); })), "NETWORK_ERROR");
    EXPECT_TRUE(EmailAuthManager::hasLocalAccountData());
    EXPECT_TRUE(AccountManager::hasLocalAccountData());

    // Unlike the network error above, this refusal says that the credentials themselves are wrong,
    // so both they and the account record go.
    server.AnswerOnce("api/auth/loginEmail", ServerStandIn::Failure("WRONG_PASSWORD"));
    EXPECT_EQ(Code(Run([&](auto cb) { manager->SignInWithEmailSilently(cb); })), "WRONG_PASSWORD");
    EXPECT_FALSE(EmailAuthManager::hasLocalAccountData());
    EXPECT_FALSE(AccountManager::hasLocalAccountData());

    // Nothing kept: no request, and no response at all.
    EXPECT_FALSE(Run([&](auto cb) { manager->SignInWithEmailSilently(cb); }).has_value());
    // Still the two requests from before. The third attempt ran its callback, as Run checks, but
    // sent nothing.
    EXPECT_EQ(server.Count("api/auth/loginEmail"), 2u);
}

TEST_F(EmailAuthManagerTest, SignOutAsksTheServerEvenWithoutCredentialsAndForgetsThemOnlyWhenConfirmed) {
    server.AnswerOnce("api/auth/signout", ServerStandIn::Failure("NETWORK_ERROR"));
    StoreAccount();
    std::optional<bool> out;
    manager->SignOutFromEmail([&](bool ok) { out = ok; });
    ASSERT_TRUE(WaitFor(out));
    EXPECT_FALSE(*out);
    EXPECT_TRUE(EmailAuthManager::hasLocalAccountData());

    server.Answer("api/auth/signout", ServerStandIn::Record(R"({"Succeeded":true})"));
    // Emptied before each new attempt, otherwise WaitFor would return at once with the previous
    // answer.
    out.reset();
    manager->SignOutFromEmail([&](bool ok) { out = ok; });
    ASSERT_TRUE(WaitFor(out));
    EXPECT_TRUE(*out);
    EXPECT_FALSE(EmailAuthManager::hasLocalAccountData());
    out.reset();
    manager->SignOutFromEmail([&](bool ok) { out = ok; });  // nothing kept: still asked
    ASSERT_TRUE(WaitFor(out));
    // One failed, one confirmed and one sent with no credentials kept.
    EXPECT_EQ(server.Count("api/auth/signout"), 3u);
}

} // namespace
} // namespace skewer
