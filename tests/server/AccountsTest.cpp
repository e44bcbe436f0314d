/*
 * Drives the running game server over HTTP through the account life cycle: sign-up, sign-in,
 * e-mail verification, sign-out, cookies and password reset. Each test takes one or more Player()
 * connections, every one with its own cookie, and posts records whose reply carries either
 * Succeeded or an ErrorMessage code. Codes and reset tokens are read straight from the server
 * object, and time passes only through server.AdvanceClock, which counts in seconds. The steps
 * inside a test build on each other, so their order matters.
 */
#include "ServerTestBase.hpp"

namespace skewer::testing {
namespace {

using AccountsTest = ServerTest;

// The address comes back in the case it was typed, while the duplicate check further down ignores
// case.
TEST_F(AccountsTest, SignUpSetsAHardenedSessionCookieAndAFreshAccount) {
    auto ann = Player();
    const AuthenticationResponse r = SignUp(*ann, "Ann@Example.com");
    ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
    ASSERT_TRUE(r.User && r.GameUserData);
    EXPECT_EQ(r.User->Email, "Ann@Example.com");
    EXPECT_EQ(r.User->provider, "email");
    EXPECT_FALSE(r.User->EmailConfirmed);
    EXPECT_EQ(r.GameUserData->EnergyCount, 20);
    EXPECT_EQ(r.GameUserData->PointsHeight, 0);
    ASSERT_TRUE(r.gameSettings) << "a device with no saved settings gets the server's";
    EXPECT_EQ(r.gameSettings->MaxPointsPerUpdate, 20000);
    // Read before any other call on this connection, because each reply overwrites the stored
    // header.
    const std::string& cookie = ann->lastSetCookie();
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain http on loopback";

    auto again = Player();
    EXPECT_EQ(SignUp(*again, "ann@example.com").ErrorMessage, "USER_ALREADY_REGISTERED") << "addresses ignore case";
}

TEST_F(AccountsTest, EmailSignInFailures) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    struct Case {
        EmailLoginData body;
        const char* code;
    } cases[] = {
        {Login("ann@example.com", "wrong password!"), "WRONG_PASSWORD"},
        {Login("bob@example.com"), "USER_DOES_NOT_EXIST"},
        {Login("not an address"), "INVALID_EMAIL"},
        {Login(std::string(3000, 'a') + "@example.com"), "INVALID_EMAIL"},
    };
    // A new connection per case, so that an empty cookie afterwards proves the refused sign-in
    // opened no session.
    for (const Case& c : cases) {
        auto p = Player();
        const AuthenticationResponse r = p->PostRecord<AuthenticationResponse>("/api/auth/loginEmail", c.body);
        EXPECT_FALSE(r.Succeeded);
        EXPECT_EQ(r.ErrorMessage, c.code);
        EXPECT_TRUE(p->cookie().empty());
    }
    auto shortPassword = Player();
    // Nine characters, one short of the ten that the reset page asks for.
    EXPECT_EQ(SignUp(*shortPassword, "cy@example.com", "123456789").ErrorMessage, "INVALID_PASSWORD");
    // The password field travels as Base64, so text that does not decode is answered like a
    // password that is too short.
    EmailLoginData notBase64 = Login("cy@example.com");
    notBase64.password = "not base64!";
    EXPECT_EQ(shortPassword->PostRecord<AuthenticationResponse>("/api/auth/createAccountWithEmail", notBase64).ErrorMessage,
              "INVALID_PASSWORD");

    auto back = Player();
    const AuthenticationResponse r = SignIn(*back, "ANN@example.com");
    ASSERT_TRUE(r.Succeeded);
    EXPECT_EQ(r.User->currentLoginProvider, "email");
}

TEST_F(AccountsTest, WrongPasswordsAreLimitedPerAccount) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    // All ten guesses must still be answered as plain wrong passwords; the attempt after them is
    // the first to be held back.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(SignIn(*ann, "ann@example.com", "guess number " + std::to_string(i)).ErrorMessage, "WRONG_PASSWORD");
    EXPECT_EQ(SignIn(*ann, "ann@example.com").ErrorMessage, "TOO_MANY_ATTEMPTS") << "even the right password waits";
    // 960 seconds, enough for the failures to stop counting. The right password is then accepted
    // without any other reset.
    server.AdvanceClock(16 * 60);
    EXPECT_TRUE(SignIn(*ann, "ann@example.com").Succeeded);
}

// Walks one code through its whole life: requested, spent by wrong guesses, replaced, used. The
// body's address alone gives no right to ask for a code; the session has to belong to that
// account.
TEST_F(AccountsTest, VerificationCodesAreSingleUseLimitedAndForTheSessionsAccount) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EmailData mail;
    mail.email = "ann@example.com";
    auto stranger = Player();
    EXPECT_EQ(stranger->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).ErrorMessage,
              "USER_NOT_SIGNED_IN");
    ASSERT_TRUE(ann->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    // Straight after a successful request a second one is refused; further down, 61 seconds are
    // enough for a new one.
    EXPECT_EQ(ann->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).ErrorMessage,
              "CANNOT_REQUEST_VERIFICATION_YET");
    const std::string code = server.VerificationCode("ann@example.com");
    ASSERT_EQ(code.size(), 6u);

    VerifyEmailAccountData v;
    v.email = "ann@example.com";
    // Picks a wrong code that cannot equal the real one by chance: if the real code is "000000"
    // the guesses use "111111".
    v.code = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ann->PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v).ErrorMessage, "INCORRECT_CODE");
    // The right code now fails with the same answer as a wrong one, so the reply does not tell
    // that the code was spent.
    v.code = code;
    EXPECT_EQ(ann->PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v).ErrorMessage, "INCORRECT_CODE")
        << "five wrong codes spend the code";

    server.AdvanceClock(61);
    ASSERT_TRUE(ann->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    // The code must be read again, since the new request issued a new one and the old one stays
    // spent.
    v.code = server.VerificationCode("ann@example.com");
    const AuthenticationResponse ok = ann->PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v);
    ASSERT_TRUE(ok.Succeeded) << ok.ErrorMessage.value_or("");
    EXPECT_TRUE(ok.User->EmailConfirmed);
    EXPECT_EQ(ann->PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v).ErrorMessage, "EMAIL_ALREADY_VERIFIED");

    auto bob = Player();
    ASSERT_TRUE(SignUp(*bob, "bob@example.com").Succeeded);
    // mail still holds Ann's address while the session is Bob's, and Bob is signed in, so only the
    // mismatch can cause the refusal.
    EXPECT_EQ(bob->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).ErrorMessage, "INCORRECT_ACCOUNT")
        << "the body's address must be the session's";
}

TEST_F(AccountsTest, CodesExpire) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EmailData mail;
    mail.email = "ann@example.com";
    ASSERT_TRUE(ann->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    VerifyEmailAccountData v;
    v.email = "ann@example.com";
    v.code = server.VerificationCode("ann@example.com");
    // 1860 seconds. The code is the right one and no guess was wasted on it, so its age is the
    // only reason for the refusal.
    server.AdvanceClock(31 * 60);
    EXPECT_EQ(ann->PostRecord<AuthenticationResponse>("/api/auth/verifyAccount", v).ErrorMessage, "INCORRECT_CODE");
}

// Two devices share one account, and signing out on the phone must also shut out the tablet.
TEST_F(AccountsTest, SignOutEndsEverySessionOfTheAccount) {
    auto phone = Player();
    auto tablet = Player();
    ASSERT_TRUE(SignUp(*phone, "ann@example.com").Succeeded);
    ASSERT_TRUE(SignIn(*tablet, "ann@example.com").Succeeded);
    // Shows that the tablet's session works before the sign-out, so the later refusal can only
    // come from it.
    ASSERT_TRUE(Register(*tablet, Award("ann@example.com", 10)).Succeeded);

    // Copied before the sign-out, because that reply makes the client drop its cookie. Putting the
    // copy back shows that the session ended on the server and not just in the client.
    const std::string stolen = phone->cookie();
    const AuthenticationResponse out = phone->GetAs<AuthenticationResponse>("/api/auth/signout");
    EXPECT_TRUE(out.Succeeded);
    EXPECT_NE(phone->lastSetCookie().find("Max-Age=0"), std::string::npos);
    EXPECT_EQ(Register(*tablet, Award("ann@example.com", 10)).ErrorMessage, "USER_NOT_SIGNED_IN");
    phone->SetCookie(stolen);
    EXPECT_EQ(Register(*phone, Award("ann@example.com", 10)).ErrorMessage, "USER_NOT_SIGNED_IN");

    auto nobody = Player();
    EXPECT_TRUE(nobody->GetAs<AuthenticationResponse>("/api/auth/signout").Succeeded) << "signing out without a session succeeds";
}

TEST_F(AccountsTest, ForgedAndExpiredCookiesAreRefused) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    auto bob = Player();
    ASSERT_TRUE(SignUp(*bob, "bob@example.com").Succeeded);
    // Ann's cookie with Bob's id: the signature no longer matches.
    std::string forged = ann->cookie();
    // The cookie's value starts with "v1." followed by the account id up to the next dot. Only the
    // id is swapped: "v1.1.rest" becomes "v1.2.rest", and the rest is still what was issued to
    // Ann.
    const std::size_t idAt = forged.find("v1.") + 3;
    forged.replace(idAt, forged.find('.', idAt) - idAt, "2");
    auto mallory = Player();
    mallory->SetCookie(forged);
    EXPECT_EQ(Register(*mallory, Award("bob@example.com", 10)).ErrorMessage, "USER_NOT_SIGNED_IN");

    // 2,678,400 seconds. Ann's own cookie is untouched, so here it is refused for its age and not
    // for its signature.
    server.AdvanceClock(31LL * 24 * 3600);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 10)).ErrorMessage, "USER_NOT_SIGNED_IN");
}

// Follows a reset from the request to the new sign-in. The two rejected forms come before the good
// one on purpose: they show that a mistake in the form leaves the token usable, while a success
// spends it.
TEST_F(AccountsTest, PasswordResetPageSetsANewPasswordOnceAndEndsSessions) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EmailData mail;
    mail.email = "ann@example.com";
    auto forgetful = Player();
    ASSERT_TRUE(forgetful->PostRecord<AuthenticationResponse>("/api/auth/requestPasswordReset", mail).Succeeded);
    EXPECT_EQ(forgetful->PostRecord<AuthenticationResponse>("/api/auth/requestPasswordReset", mail).ErrorMessage,
              "CANNOT_REQUEST_RESET_YET");
    // Same connection, right after being told to wait for Ann's address: an unknown address gets
    // its own answer instead of the waiting one.
    mail.email = "nobody@example.com";
    EXPECT_EQ(forgetful->PostRecord<AuthenticationResponse>("/api/auth/requestPasswordReset", mail).ErrorMessage,
              "USER_DOES_NOT_EXIST");
    const std::string token = server.ResetToken("ann@example.com");
    ASSERT_FALSE(token.empty());

    // The reset page is ordinary HTML and form posts, without the envelope that ApiClient wraps
    // around its calls, so a bare HTTP client is used.
    httplib::Client browser("127.0.0.1", server.port());
    auto page = browser.Get(("/reset?token=" + token).c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("<form"), std::string::npos);
    // The token is part of the page's address, and without this header a browser could pass that
    // address on to another site.
    EXPECT_EQ(page->get_header_value("Referrer-Policy"), "no-referrer");

    const httplib::Params tooShort{{"token", token}, {"password", "short"}, {"repeat", "short"}};
    EXPECT_NE(browser.Post("/reset", tooShort)->body.find("at least 10"), std::string::npos);
    const httplib::Params differ{{"token", token}, {"password", "new password one"}, {"repeat", "new password two"}};
    EXPECT_NE(browser.Post("/reset", differ)->body.find("differ"), std::string::npos);
    const httplib::Params good{{"token", token}, {"password", "a brand new password"}, {"repeat", "a brand new password"}};
    EXPECT_NE(browser.Post("/reset", good)->body.find("Password changed"), std::string::npos);
    // The same form a second time: the token is gone although the data is still valid.
    EXPECT_NE(browser.Post("/reset", good)->body.find("expired or was already used"), std::string::npos);

    // Ann's cookie dates from before the reset and must no longer work; the old password must fail
    // as well.
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 10)).ErrorMessage, "USER_NOT_SIGNED_IN");
    EXPECT_EQ(SignIn(*ann, "ann@example.com").ErrorMessage, "WRONG_PASSWORD");
    EXPECT_TRUE(SignIn(*ann, "ann@example.com", "a brand new password").Succeeded);
}

// The local server sends no mail: the operator reads the codes in the outbox until they expire.
TEST_F(AccountsTest, UnsentMailIsListedUntilItsCodeExpires) {
    auto ann = Player();
    ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    EmailData mail;
    mail.email = "ann@example.com";
    ASSERT_TRUE(ann->PostRecord<AuthenticationResponse>("/api/auth/requestEmailVerification", mail).Succeeded);
    const std::string code = server.VerificationCode("ann@example.com");
    std::vector<Json> listed = server.Admin({"outbox", "list"});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0]["body"].get<std::string>().find(code), std::string::npos);
    // 29 minutes now and two more below make 31, so the two checks stand on either side of the
    // code's expiry.
    server.AdvanceClock(29 * 60);
    EXPECT_EQ(server.Admin({"outbox", "list"}).size(), 1u) << "still valid";
    server.AdvanceClock(2 * 60);
    EXPECT_TRUE(server.Admin({"outbox", "list"}).empty()) << "gone with its code";
}

} // namespace
} // namespace skewer::testing
