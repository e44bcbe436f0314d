#include "accounts/AuthController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/EmailAuthManager.hpp"
#include "economy/AccountManager.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sim/SignInSim.hpp"
#include "api_client/ServicesFixture.hpp"
#include "shell/PopupManager.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

// Builds a successful login answer for one address. The text is joined without escaping, so the
// email must not contain quotes or backslashes. The provider inside is "email" even when a test
// signs in with Google, so the answer alone cannot make a Google account.
std::string Reply(const std::string& email, int energy = 9) {
    return R"({"Succeeded":true,"User":{"Email":")" + email + R"(","provider":"email"},"GameUserData":{"EnergyCount":)" +
           std::to_string(energy) + "}}";
}

// The home screen's account object as the scene wires it: the authentication service and the
// controller on one object, the popup service, the forms' marks and fields, and the stand-ins.
class AuthControllerTest : public testing::ServicesFixture {
protected:
    AuthControllerTest() {
        std::string error;
        key = SignInKey::LoadOrCreate(dir.path().string(), error);
        google = std::make_shared<GoogleSignInSim>(key);
        facebook = std::make_shared<FacebookSim>(key, "fb-app");
        // Removes the simulated initialisation delay, so that Facebook adds no waiting time to
        // each start-up.
        facebook->initDelaySeconds = 0;
        SignIn::SetGoogle(google);
        SignIn::SetFacebook(facebook);
        PopupManager::Build(*app);
        // These events belong to the class, not to one controller, so the handlers can be attached
        // before any controller exists, and they go on counting when a test builds a second one.
        AuthController::OnInitializedGuestWithConfig += [this] { ++guestStarts; };
        AuthController::OnSilentSignInCompleted += [this] { ++silentEnds; };
        AuthController::OnAccountSignedOut += [this] { ++signedOut; };
        AuthController::OnNewAccountConnected += [this] { ++newAccounts; };
        // Standing answers that let every start-up and sign-out succeed unless a test scripts
        // something else, for example with AnswerOnce for a single failure.
        server.Answer("api/ServerStatus/status", ServerStandIn::Record(R"({"Succeeded":true})"));
        server.Answer("api/auth/signout", ServerStandIn::Record(R"({"Succeeded":true})"));
    }
    // Builds the home object inside one BuildScope that lasts to the end of the method. The
    // service is added before the controller, and the controller's references are filled in before
    // the scope closes; a new reference the controller needs belongs in here too.
    void StartHome() {
        App::BuildScope scope(*app);
        Object* home = app->CreateObject("Auth");
        home->AddComponent<AuthenticationHTTPService>();
        auth = home->AddComponent<AuthController>();
        Canvas* canvas = Ui::CreateCanvas(*app, "Forms");
        // The list holds the addresses of the controller's fields, so the assignment in the loop
        // gives each field a mark object of its own. Tests can then tell the login mark from the
        // sign-up mark.
        for (auto* mark : {&auth->login_error_email, &auth->login_error_pass, &auth->signup_error_email,
                           &auth->signup_error_pass, &auth->signup_error_repeat, &auth->forgot_email_error})
            *mark = &Ui::CreateElement(canvas, "mark")->object();
        auth->loadingObject = &Ui::CreateElement(canvas, "loading")->object();
        auth->menuPage = &Ui::CreateElement(canvas, "menu")->object();
        auth->login_password = Ui::CreateInputField(canvas, "login_password", "");
    }
    // Gives late effects time to arrive: a few frames, a jump of the given seconds, then more
    // frames. The last predicate is never true, so that run uses its whole 0.3 seconds. Without
    // this, a check that an event came exactly once would pass before a second one could come.
    void Settle(double seconds = 1.0) {
        testing::RunFramesFor(*app, 0.05);
        app->Advance(seconds);
        testing::RunFramesUntil(*app, [] { return false; }, 0.3);
    }
    // Leaves the device as a signed-in email user would: an account record and credentials for the
    // same address, with a password above the ten-character minimum. hasActiveSignIn is cleared
    // last, so the account is stored but no sign-in is active when start-up looks at it.
    void StoreEmailAccount(const std::string& email = "sam@example.com") {
        User u;
        u.Email = email;
        u.provider = "email";
        AccountManager::SetAccount(u, "email", GameUserData{});
        EmailAuthManager::saveLocalAccountData({email, "longenough1"});
        AccountManager::hasActiveSignIn = false;
    }
    // Gives an empty string when there is no popup manager, no panel, or the panel is hidden, so
    // comparing with "" means that no message is visible.
    std::string PopupTitle() const {
        PopupManager* p = PopupManager::instance;
        return p && p->panel && p->panel->activeSelf() ? p->POPUP_TITLE->text : std::string();
    }
    // Unlike PopupTitle, this neither checks that the manager exists nor that the panel is
    // visible. Check the title first, or the text may be left from an earlier message.
    std::string PopupBody() const { return PopupManager::instance->POPUP_BODY->text; }

    std::shared_ptr<SignInKey> key;
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
    AuthController* auth = nullptr;
    int guestStarts = 0, silentEnds = 0, signedOut = 0, newAccounts = 0;
};

// The account record decides the path, not the credentials: with credentials alone, start-up ends
// as a guest. Settle leaves room for a login request that should not come, and the count of zero
// then rules it out.
TEST_F(AuthControllerTest, WithoutAStoredAccountOnlyTheStatusIsFetchedEvenWithCredentialsKept) {
    EmailAuthManager::saveLocalAccountData({"sam@example.com", "longenough1"});
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts > 0; }));
    Settle();
    EXPECT_EQ(guestStarts, 1);
    EXPECT_EQ(silentEnds, 0);
    EXPECT_EQ(server.Count("api/auth/loginEmail"), 0u);
    EXPECT_EQ(server.Count("api/ServerStatus/status"), 1u);
}

TEST_F(AuthControllerTest, EveryStartUpEndsInExactlyOneEvent) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // The expected number of guest events and silent sign-in events. In each case one of them
        // is 1 and the other 0.
        int guest, silent;
        bool accountAfter;
    };
    // Only a refusal of the credentials removes a stored account; an unreachable server, an
    // unknown provider or an answer for a different address leaves it in place. The unreadable
    // text counts as no account, so that start-up ends in the guest event instead of the silent
    // one.
    const std::vector<Case> cases{
        {"server unreachable", [&] { StoreEmailAccount(); server.Answer("api/auth/loginEmail", ServerStandIn::Failure("NETWORK_ERROR")); }, 0, 1, true},
        {"credentials refused", [&] { StoreEmailAccount(); server.Answer("api/auth/loginEmail", ServerStandIn::Failure("WRONG_PASSWORD")); }, 0, 1, false},
        {"unknown provider", [&] { User u; u.Email = "x@example.com"; AccountManager::SetAccount(u, "apple", GameUserData{}); }, 0, 1, true},
        {"unreadable account", [&] { Prefs::SetString(AccountManager::SAVED_ACCOUNT_KEY, "garbage"); }, 1, 0, false},
        {"answer for another account", [&] { StoreEmailAccount(); server.Answer("api/auth/loginEmail", ServerStandIn::Record(Reply("eve@example.com"))); }, 0, 1, true},
    };
    for (const Case& c : cases) {
        guestStarts = silentEnds = 0;
        // RemoveAccount is followed by deleting the raw key, because one case writes unparsable
        // text straight into it. The next case must not start from that text.
        AccountManager::RemoveAccount();
        Prefs::DeleteKey(AccountManager::SAVED_ACCOUNT_KEY);
        c.arrange();
        StartHome();
        // Waiting for the sum lets either event end the wait, so a start-up that takes the wrong
        // path fails on the comparisons below, which name the case, and not on a timeout.
        ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts + silentEnds > 0; })) << c.name;
        Settle();
        EXPECT_EQ(guestStarts, c.guest) << c.name;
        EXPECT_EQ(silentEnds, c.silent) << c.name;
        EXPECT_EQ(AccountManager::hasLocalAccountData(), c.accountAfter) << c.name;
        EXPECT_EQ(PopupTitle(), "") << c.name << ": a silent sign-in never shows a message";
        // The old home object must be gone before the next case calls StartHome, otherwise two
        // controllers would raise the same events. The extra frame lets the destruction take
        // effect.
        app->Destroy(&auth->object());
        app->AdvanceFrames(1);
        // Reset drops all listeners, the fixture's own counters among them, so both are attached
        // again right away. Without that the next case would wait for an event nobody counts.
        AuthController::OnInitializedGuestWithConfig.Reset();
        AuthController::OnSilentSignInCompleted.Reset();
        AuthController::OnInitializedGuestWithConfig += [this] { ++guestStarts; };
        AuthController::OnSilentSignInCompleted += [this] { ++silentEnds; };
    }
}

TEST_F(AuthControllerTest, ARefusedSilentSignInKeepsThePendingPointsOfThatAccount) {
    StoreEmailAccount();
    AccountManager::UpdatePendingPoints(300, false);
    ASSERT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 300);
    server.Answer("api/auth/loginEmail", ServerStandIn::Failure("WRONG_PASSWORD"));
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return silentEnds > 0; }));
    EXPECT_FALSE(AccountManager::hasLocalAccountData());
    EXPECT_FALSE(EmailAuthManager::hasLocalAccountData());
    // They wait for that account: stored again, it finds them (to be sent at its next start).
    StoreEmailAccount();
    EXPECT_EQ(AccountManager::SubmittedPointsTotal(), 300);
}

TEST_F(AuthControllerTest, TypedEmailFailuresLightTheirMarkOrShowTheirMessage) {
    server.Answer("api/ServerStatus/status", ServerStandIn::Record(R"({"Succeeded":true})"));
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts > 0; }));
    auth->emailVal = "sam@example.com";
    // Nine characters, one short of the minimum of ten. Password and repetition are equal and the
    // email is well formed, so only the length can be refused.
    auth->passwordVal = auth->repeatPasswordVal = "123456789";
    // The checks on typed input run inside the call, so the marks can be read at once without
    // running frames. No popup appears and the loading object is not left on.
    auth->SignIn("EMAIL_SIGNUP");
    EXPECT_TRUE(auth->signup_error_pass->activeSelf());
    EXPECT_FALSE(auth->login_error_pass->activeSelf());
    auth->SignIn("EMAIL_SIGNIN");
    EXPECT_TRUE(auth->login_error_pass->activeSelf());
    EXPECT_FALSE(auth->signup_error_pass->activeSelf()) << "each request clears the marks first";
    EXPECT_EQ(PopupTitle(), "");
    EXPECT_FALSE(auth->loadingObject->activeSelf());

    struct Case {
        const char* code;
        const char* title;
        const char* body;
    };
    // The first code has its own message. The second is one the controller does not know and
    // stands for any new server code, which must fall back to the general message.
    for (const Case& c : {Case{"WRONG_PASSWORD", "Incorrect password", "The password is incorrect, please try again."},
                          Case{"SOMETHING_NEW", "Oops..", "An unknown error occurred. Please try again later."}}) {
        server.AnswerOnce("api/auth/loginEmail", ServerStandIn::Failure(c.code));
        auth->passwordVal = "longenough1";
        // The text is set without notifying, so the value and the visible field are filled
        // separately. Both are checked after the request, since clearing one does not prove that
        // the other was cleared.
        auth->login_password->SetTextWithoutNotify("longenough1");
        auth->SignIn("EMAIL_SIGNIN");
        ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !PopupTitle().empty(); })) << c.code;
        EXPECT_EQ(PopupTitle(), c.title);
        EXPECT_EQ(PopupBody(), c.body);
        EXPECT_EQ(auth->passwordVal, "") << "the password is not kept after a request";
        EXPECT_EQ(auth->login_password->text(), "");
        // Hides the message before the next case. If it stayed visible, the wait for a non-empty
        // title would end at once on the old text.
        PopupManager::instance->panel->SetActive(false);
    }
}

TEST_F(AuthControllerTest, AGuestSigningInWithGoogleIsANewAccountAndKeepsNoEmailCredentials) {
    server.Answer("api/auth/login", ServerStandIn::Record(Reply("sam.player@example.com")));
    // Credentials without an account still give a guest start, and they belong to another address.
    // The Google sign-in must remove them, so that they are not left beside a Google account.
    EmailAuthManager::saveLocalAccountData({"old@example.com", "longenough1"});
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts > 0; }));
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    auth->SignIn("GOOGLE");
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return newAccounts > 0; }));
    Settle();
    EXPECT_EQ(newAccounts, 1);
    const auto stored = AccountManager::fetchLocalAccountData();
    ASSERT_TRUE(stored);
    // The server's answer says "email", so "google" can only come from the way the user signed in.
    // A missing provider becomes an empty string and fails the comparison.
    EXPECT_EQ(stored->currentLoginProvider.value_or(""), "google");
    EXPECT_FALSE(EmailAuthManager::hasLocalAccountData());
    EXPECT_TRUE(auth->menuPage->activeSelf());
}

TEST_F(AuthControllerTest, SignOutRemovesTheAccountOnlyOnceTheServerConfirms) {
    server.Answer("api/auth/login", ServerStandIn::Record(Reply("sam.player@example.com")));
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts > 0; }));
    google->ScriptNext({SignInScript::Kind::Identity, {"sam.player@example.com", "Sam"}});
    auth->SignIn("GOOGLE");
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return AccountManager::hasLocalAccountData(); }));

    // Fails only the next sign-out. The second call gets the fixture's standing success, so one
    // test covers both the refused and the confirmed case.
    server.AnswerOnce("api/auth/signout", ServerStandIn::Failure("NETWORK_ERROR"));
    auth->SignOut();
    // A failed sign-out raises no event to wait for, so a fixed time is run before checking that
    // the account is still there.
    Settle();
    EXPECT_TRUE(AccountManager::hasLocalAccountData());
    EXPECT_EQ(signedOut, 0);
    auth->SignOut();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return signedOut > 0; }));
    Settle();
    EXPECT_FALSE(AccountManager::hasLocalAccountData());
    EXPECT_EQ(signedOut, 1);
    EXPECT_FALSE(auth->loadingObject->activeSelf());
}

TEST_F(AuthControllerTest, LinkingAndVerifyingNeedTheRightAccount) {
    StartHome();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return guestStarts > 0; }));
    // The outer optional tells whether the callback ran, the inner one whether it got a user. A
    // refused link runs the callback at once with no user, which a single optional could not tell
    // from silence.
    std::optional<std::optional<User>> linked;
    auth->linkFacebook([&](std::optional<User> u) { linked = u; });
    ASSERT_TRUE(linked.has_value());
    EXPECT_FALSE(linked->has_value());
    EXPECT_EQ(PopupTitle(), "Could not link Facebook");
    EXPECT_EQ(PopupBody(), "You must be signed in to link sign in providers to your account.");

    User u;
    u.Email = "g@example.com";
    u.provider = "google";
    AccountManager::SetAccount(u, "google", GameUserData{});
    bool called = false;
    // For a Google account the popup is the only answer: the callback is not called and nothing is
    // sent. A caller must not wait for the callback to finish its own work.
    auth->requestEmailVerification([&](bool) { called = true; });
    EXPECT_EQ(PopupTitle(), "Cannot request verification");
    Settle(0.2);
    EXPECT_FALSE(called);
    EXPECT_EQ(server.Count("api/auth/requestEmailVerification"), 0u);
}

} // namespace
} // namespace skewer
