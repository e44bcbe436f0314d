/*
 * Drives the account pages (password reset, email verification, account, profile and menu button)
 * against a scripted server and simulated sign-ins, then checks what their labels, buttons and
 * marks show. The fixture builds one AuthController and a canvas, and each test hangs small hidden
 * pages on that canvas, stores an account if it needs one and opens the page with SetActive.
 * Server answers arrive over frames, so tests script the answer first, act, and then run frames
 * until a label, button or popup changes. Two clocks matter: app->Advance moves the countdown on a
 * page, while WallClock::Advance moves the cooldown the AuthController keeps.
 */
#include "accounts/AccountScreens.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sim/SignInSim.hpp"
#include "types/WallClock.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/ServicesFixture.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {
namespace {

using testing::ServerStandIn;

// The account controller of the home screen with its pages as small elements, the popup service
// and the sign-in stand-ins, over the scriptable server.
class AccountScreensTest : public testing::ServicesFixture {
protected:
    AccountScreensTest() {
        std::string error;
        key = SignInKey::LoadOrCreate(dir.path().string(), error);
        google = std::make_shared<GoogleSignInSim>(key);
        auto facebook = std::make_shared<FacebookSim>(key, "fb-app");
        facebook->initDelaySeconds = 0;
        SignIn::SetGoogle(google);
        SignIn::SetFacebook(facebook);
        PopupManager::Build(*app);
        server.Answer("api/ServerStatus/status", ServerStandIn::Record(R"({"Succeeded":true})"));
        {
            App::BuildScope scope(*app);
            Object* home = app->CreateObject("Auth");
            home->AddComponent<AuthenticationHTTPService>();
            auth = home->AddComponent<AuthController>();
            canvas = Ui::CreateCanvas(*app, "Pages");
            auth->loadingObject = Page("loading");
        }
        testing::RunFramesFor(*app, 0.5);
    }
    // The page starts hidden, so the SetActive(true) in a test is a real opening and runs whatever
    // the controller does when it is shown.
    Object* Page(const char* name) {
        Object* o = &Ui::CreateElement(canvas, name)->object();
        o->SetActive(false);
        return o;
    }
    // Unlike Page, this leaves the element's active state as created. A check that a mark is
    // hidden therefore depends on the controller having hidden it.
    Object* Mark(Object* page, const char* name) { return &Ui::CreateElement(page, name)->object(); }
    // Writes the account straight into AccountManager without asking the server. No username is
    // set, the address is unconfirmed unless asked otherwise, and only "google" gets a provider
    // id, which is what makes the Google row count as linked.
    static void StoreAccount(const std::string& provider, bool confirmed = false) {
        User u;
        u.Email = "sam@example.com";
        u.provider = provider;
        u.EmailConfirmed = confirmed;
        if (provider == "google") u.GoogleProviderId = "g-1";
        AccountManager::SetAccount(u, provider, GameUserData{});
    }
    // An empty result stands for "no popup showing". The panel's active state is checked as well
    // as its text, since a hidden panel may still hold the title of an earlier message.
    std::string PopupTitle() const {
        PopupManager* p = PopupManager::instance;
        return p && p->panel && p->panel->activeSelf() ? p->POPUP_TITLE->text : std::string();
    }
    void ClosePopup() { PopupManager::instance->panel->SetActive(false); }

    // A countdown page: its send button with a label.
    template <class T> T* CountdownPage(const char* name) {
        App::BuildScope scope(*app);
        Object* page = Page(name);
        auto* controller = page->AddComponent<T>();
        Button* send = Ui::CreateButton(page, "send", "");
        // The two controllers name their button and label differently, so the fields are chosen at
        // compile time. Any type other than ResetPassController must have resendButton and
        // resendButtonText. The label is found by the child name "Label", so it depends on how
        // CreateButton names its text.
        if constexpr (std::is_same_v<T, ResetPassController>) {
            controller->buttonToControl = send;
            controller->buttonTextToControl = send->object().FindChild("Label")->GetComponent<Text>();
        } else {
            controller->resendButton = send;
            controller->resendButtonText = send->object().FindChild("Label")->GetComponent<Text>();
        }
        // The page is handed back still hidden, so a test can script answers and set texts before
        // opening it.
        controller->authController = auth;
        return controller;
    }

    std::shared_ptr<SignInKey> key;
    std::shared_ptr<GoogleSignInSim> google;
    AuthController* auth = nullptr;
    Canvas* canvas = nullptr;
};

// These overloads hide the differing field names, so the checks read the same for both countdown
// pages.
std::string LabelOf(ResetPassController* c) { return c->buttonTextToControl->text; }
std::string LabelOf(VerifyEmailController* c) { return c->resendButtonText->text; }
bool Pressable(ResetPassController* c) { return c->buttonToControl->interactable; }
bool Pressable(VerifyEmailController* c) { return c->resendButton->interactable; }

// 299 is 4 * 60 + 59 and 61 is 60 + 1, which covers the split and the padding. A negative count is
// clamped to zero and shows no minus sign.
TEST(ResendCountdownText, MinutesAndSecondsInTwoDigits) {
    EXPECT_EQ(ResendCountdownPage::getSecondsLeftAsFormatedTime(299), "04m:59s");
    EXPECT_EQ(ResendCountdownPage::getSecondsLeftAsFormatedTime(0), "00m:00s");
    EXPECT_EQ(ResendCountdownPage::getSecondsLeftAsFormatedTime(61), "01m:01s");
    EXPECT_EQ(ResendCountdownPage::getSecondsLeftAsFormatedTime(-1), "00m:00s");
}

TEST_F(AccountScreensTest, AResetCountsDownFromFourFiftyNineToTheResendText) {
    server.Answer("api/auth/requestPasswordReset", ServerStandIn::Record(R"({"Succeeded":true})"));
    auto* reset = CountdownPage<ResetPassController>("forgot");
    reset->buttonTextToControl->SetText("SEND LINK");
    reset->object().SetActive(true);
    EXPECT_EQ(LabelOf(reset), "SEND LINK") << "no cooldown: the page opens ready to send";
    EXPECT_TRUE(Pressable(reset));

    auth->emailVal = "sam@example.com";
    reset->requestResetPassword();
    // The label changes only once the server's answer has come through, so frames run until it
    // differs from the text set above.
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return LabelOf(reset) != "SEND LINK"; }));
    EXPECT_EQ(LabelOf(reset), "Send again in: 04m:59s");
    EXPECT_FALSE(Pressable(reset));
    EXPECT_EQ(PopupTitle(), "");

    // The label started at 299, so 299 seconds bring it to zero. The button unlocks there, one
    // second before the text changes to "Resend link".
    app->Advance(299.0);
    EXPECT_EQ(LabelOf(reset), "Send again in: 00m:00s");
    EXPECT_TRUE(Pressable(reset)) << "pressable again at zero";
    app->Advance(1.0);
    EXPECT_EQ(LabelOf(reset), "Resend link");
    EXPECT_TRUE(Pressable(reset));

    // Inside the cooldown the request is refused at once with its message.
    WallClock::Advance(2);
    auth->emailVal = "sam@example.com";
    server.Answer("api/auth/requestPasswordReset", ServerStandIn::Record(R"({"Succeeded":true})"));
    reset->requestResetPassword();
    // Waits until the second request has started a new countdown. Without this the next call would
    // not yet be inside a cooldown.
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return LabelOf(reset) != "Resend link"; }));
    reset->requestResetPassword();
    EXPECT_EQ(PopupTitle(), "Too many requests..");
    // Two and not three: the first request and the one after the cooldown. The refused one stopped
    // in the client, which is also why its popup is there without a frame being run.
    EXPECT_EQ(server.Count("api/auth/requestPasswordReset"), 2u);
}

TEST_F(AccountScreensTest, ACountdownOfOneSecondAndAPageReopenedAfterItsCooldown) {
    server.Answer("api/auth/requestPasswordReset", ServerStandIn::Record(R"({"Succeeded":true})"));
    auto* reset = CountdownPage<ResetPassController>("forgot");
    reset->object().SetActive(true);
    auth->emailVal = "sam@example.com";
    reset->requestResetPassword();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !Pressable(reset); }));

    // Hidden mid-count: the countdown ends with the page, the button stays locked meanwhile.
    app->Advance(10);
    reset->object().SetActive(false);
    // Read just after hiding. If the countdown still ran on the hidden page, the three seconds
    // below would change this text.
    const std::string frozen = LabelOf(reset);
    app->Advance(3);
    EXPECT_EQ(LabelOf(reset), frozen);

    // Shown again inside the cooldown: a fresh countdown from the seconds left.
    const int left = auth->getPasswordResetSecondsLeft();
    // The bound is loose because the exact figure depends on the time run above. It makes sure the
    // cooldown is still well under way, as the reopened page would otherwise have nothing to
    // count.
    ASSERT_GT(left, 200);
    reset->object().SetActive(true);
    // The label is one second behind the cooldown: with 287 seconds left it shows 286, which reads
    // 04m:46s. The text is right at the moment of opening, before any frame.
    EXPECT_EQ(LabelOf(reset), "Send again in: " + ResendCountdownPage::getSecondsLeftAsFormatedTime(left - 1));

    // Shown with one second left: 00m:00s pressable, then the resend text.
    reset->object().SetActive(false);
    // Moving by all but one of the seconds left leaves exactly one, and by the same rule the label
    // then shows zero.
    WallClock::Advance(auth->getPasswordResetSecondsLeft() - 1);
    ASSERT_EQ(auth->getPasswordResetSecondsLeft(), 1);
    reset->object().SetActive(true);
    EXPECT_EQ(LabelOf(reset), "Send again in: 00m:00s");
    EXPECT_TRUE(Pressable(reset));
    // Slightly more than a second, so the last tick has surely passed when the label is read.
    app->Advance(1.05);
    EXPECT_EQ(LabelOf(reset), "Resend link");
    // Takes the wall clock past the end of the cooldown, so that the next request is sent and not
    // refused.
    WallClock::Advance(2);

    // Hidden while locked and reopened after the cooldown: ready to send.
    reset->requestResetPassword();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !Pressable(reset); }));
    reset->object().SetActive(false);
    // 400 seconds outlast the whole cooldown while the page is hidden. No countdown was running to
    // unlock the button, so the opening itself has to restore both the label and the button.
    WallClock::Advance(400);
    reset->object().SetActive(true);
    EXPECT_EQ(LabelOf(reset), "Resend link");
    EXPECT_TRUE(Pressable(reset));
}

TEST_F(AccountScreensTest, TheVerificationPageSendsACodeOnlyOutsideItsCooldown) {
    StoreAccount("email");
    server.Answer("api/auth/requestEmailVerification", ServerStandIn::Record(R"({"Succeeded":true})"));
    auto* verify = CountdownPage<VerifyEmailController>("verify");
    // Opening the page is enough to send the code; the test calls no send method itself.
    verify->object().SetActive(true);
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return LabelOf(verify) == "Resend code in: 04m:59s"; }));
    EXPECT_EQ(server.Count("api/auth/requestEmailVerification"), 1u);
    EXPECT_FALSE(Pressable(verify));

    verify->object().SetActive(false);
    app->Advance(30);
    const int left = auth->getEmailVerificationSecondsLeft();
    ASSERT_GT(left, 200);
    verify->object().SetActive(true);
    EXPECT_EQ(LabelOf(verify), "Resend code in: " + ResendCountdownPage::getSecondsLeftAsFormatedTime(left - 1));
    // Gives a stray second request the time to reach the server before the count is read.
    testing::RunFramesFor(*app, 0.5);
    EXPECT_EQ(server.Count("api/auth/requestEmailVerification"), 1u) << "the second opening only counts down";

    // After the cooldown a refusal closes the page behind its message.
    verify->object().SetActive(false);
    WallClock::Advance(300);
    // The page sends on opening again now that the cooldown is over, and this time the scripted
    // answer is a refusal.
    server.Answer("api/auth/requestEmailVerification", ServerStandIn::Failure("EMAIL_ALREADY_VERIFIED"));
    verify->object().SetActive(true);
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !PopupTitle().empty(); }));
    EXPECT_EQ(PopupTitle(), "Email already verified");
    EXPECT_FALSE(verify->object().activeSelf());
}

TEST_F(AccountScreensTest, AVerifiedCodeRefreshesTheAccountPageAndTheMenuButton) {
    StoreAccount("email");
    Object* accountPage = nullptr;
    AccountPageUIController* page = nullptr;
    AccountSettingsButtonController* menuButton = nullptr;
    VerifyEmailController* verify = nullptr;
    {
        App::BuildScope scope(*app);
        accountPage = Page("account");
        page = accountPage->AddComponent<AccountPageUIController>();
        page->emailVerificationProvider = Mark(accountPage, "mailRow");
        page->mail_btn_link = Mark(accountPage, "mailLink");
        page->mail_btn_linked = Mark(accountPage, "mailLinked");
        Object* menu = &Ui::CreateElement(canvas, "menu")->object();
        menuButton = menu->AddComponent<AccountSettingsButtonController>();
        menuButton->verifyButton = Mark(menu, "verify");
        menuButton->settingsButton = Mark(menu, "settings");
    }
    verify = CountdownPage<VerifyEmailController>("verify");
    // The verification page holds the account page directly. The menu button gets no such
    // reference and has to learn of the change through an event.
    verify->accountPage = accountPage;
    app->AdvanceFrames(1);
    accountPage->SetActive(true);
    EXPECT_TRUE(page->mail_btn_link->activeSelf());
    EXPECT_TRUE(menuButton->verifyButton->activeSelf());
    EXPECT_FALSE(menuButton->settingsButton->activeSelf());

    // Opening the verification page sends a code request of its own, so that needs an answer
    // before the code can be checked.
    server.Answer("api/auth/requestEmailVerification", ServerStandIn::Record(R"({"Succeeded":true})"));
    verify->object().SetActive(true);
    server.Answer("api/auth/verifyAccount",
                  ServerStandIn::Record(R"({"Succeeded":true,"User":{"Email":"sam@example.com","provider":"email","EmailConfirmed":true}})"));
    auth->verificationCodeVal = "123456";
    verify->verifyAccount();
    // The page closes itself when the code is accepted, which serves as the sign that the answer
    // was handled.
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !verify->object().activeSelf(); }));
    EXPECT_TRUE(accountPage->activeSelf());
    EXPECT_TRUE(page->mail_btn_linked->activeSelf()) << "the page shows the updated account";
    EXPECT_FALSE(page->mail_btn_link->activeSelf());
    EXPECT_TRUE(menuButton->settingsButton->activeSelf()) << "the menu hears the verification";
    EXPECT_FALSE(menuButton->verifyButton->activeSelf());
}

TEST_F(AccountScreensTest, TheAccountPageShowsTheProvidersAndHidesForAGuest) {
    AccountPageUIController* page = nullptr;
    {
        App::BuildScope scope(*app);
        Object* o = Page("account");
        page = o->AddComponent<AccountPageUIController>();
        page->authController = auth;
        page->email = Ui::CreateText(o, "email", "", 30);
        page->username = Ui::CreateText(o, "username", "", 30);
        page->g_btn_link = Mark(o, "gLink");
        page->g_btn_linked = Mark(o, "gLinked");
        page->f_btn_link = Mark(o, "fLink");
        page->f_btn_linked = Mark(o, "fLinked");
        page->emailVerificationProvider = Mark(o, "mailRow");
        page->appleVerificationProvider = Mark(o, "appleRow");
    }
    app->AdvanceFrames(1);
    page->object().SetActive(true);
    // Nothing is stored yet, so the page deactivates itself while it is being opened and is
    // already hidden when SetActive returns.
    EXPECT_FALSE(page->object().activeSelf()) << "a guest has no account page";

    StoreAccount("google");
    page->object().SetActive(true);
    ASSERT_TRUE(page->object().activeSelf());
    EXPECT_EQ(page->email->text, "sam@example.com");
    EXPECT_EQ(page->username->text, "");
    // The stored account has a Google id and no Facebook one, so the two rows show opposite
    // states.
    EXPECT_TRUE(page->g_btn_linked->activeSelf());
    EXPECT_FALSE(page->g_btn_link->activeSelf());
    EXPECT_TRUE(page->f_btn_link->activeSelf());
    EXPECT_FALSE(page->emailVerificationProvider->activeSelf()) << "a Google account has nothing to verify";
    EXPECT_FALSE(page->appleVerificationProvider->activeSelf());

    // A failed link leaves the rows as they were.
    AccountManager::hasActiveSignIn = true;
    // The Facebook sign-in itself yields an identity; it is the server that refuses the link. This
    // tests the link step and not a failed sign-in.
    server.Answer("api/auth/linkProvider", ServerStandIn::Failure("ACCOUNT_EXISTS_WITH_PROVIDER"));
    // The cast holds because the fixture registered a FacebookSim as the Facebook provider.
    auto* facebook = static_cast<FacebookSim*>(SignIn::Facebook());
    facebook->ScriptNext({SignInScript::Kind::Identity, {"sam@example.com", "Sam"}});
    page->linkFacebook();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !PopupTitle().empty(); }));
    EXPECT_EQ(PopupTitle(), "Could not link Facebook");
    EXPECT_TRUE(page->f_btn_link->activeSelf());
    EXPECT_FALSE(page->f_btn_linked->activeSelf());
}

TEST_F(AccountScreensTest, TheProfilePanelForAGuestAndForAPlayerWithoutUsername) {
    MainMenuUIController* profile = nullptr;
    {
        App::BuildScope scope(*app);
        Object* o = Page("profile");
        profile = o->AddComponent<MainMenuUIController>();
        profile->requestReferralCodeNotification = Mark(o, "askReferral");
        profile->signedUpProfile = Mark(o, "signedUp");
        profile->fillUsername = Mark(o, "fillUsername");
        profile->showInviteStats = Mark(o, "stats");
        profile->sendToSignUp = Mark(o, "signUp");
        profile->invitedBy = Mark(o, "invitedBy");
        profile->email = Ui::CreateText(o, "email", "", 30);
        // The "old" texts prove that the page clears these fields: they would still be there if it
        // merely skipped an empty username or inviter.
        profile->username = Ui::CreateText(o, "username", "old", 30);
        profile->invitedByUsername = Ui::CreateText(o, "inviter", "old", 30);
        profile->joinedFriends = Ui::CreateText(o, "friends", "", 30);
    }
    app->AdvanceFrames(1);
    profile->object().SetActive(true);
    EXPECT_TRUE(profile->sendToSignUp->activeSelf());
    EXPECT_FALSE(profile->signedUpProfile->activeSelf());
    EXPECT_FALSE(profile->requestReferralCodeNotification->activeSelf());

    User u;
    u.Email = "sam@example.com";
    u.provider = "email";
    // A count of -1 must appear as "0" on the page, which is checked below.
    u.NumberOfRefferals = -1;
    AccountManager::SetAccount(u, "email", GameUserData{});
    // The panel reads the account when it opens, so it is hidden and shown again after each change
    // to the account.
    profile->object().SetActive(false);
    profile->object().SetActive(true);
    EXPECT_TRUE(profile->signedUpProfile->activeSelf());
    EXPECT_FALSE(profile->sendToSignUp->activeSelf());
    EXPECT_TRUE(profile->fillUsername->activeSelf());
    EXPECT_FALSE(profile->showInviteStats->activeSelf());
    EXPECT_EQ(profile->username->text, "");
    EXPECT_EQ(profile->invitedByUsername->text, "");
    EXPECT_FALSE(profile->invitedBy->activeSelf());
    EXPECT_TRUE(profile->requestReferralCodeNotification->activeSelf()) << "nobody invited them yet";
    EXPECT_EQ(profile->joinedFriends->text, "0");
    EXPECT_EQ(profile->email->text, "sam@example.com");

    u.Username = "samuel";
    u.InvitedBy = "annie";
    u.NumberOfRefferals = 3;
    AccountManager::UpdateAccount(u, std::nullopt);
    profile->object().SetActive(false);
    profile->object().SetActive(true);
    // The page adds the "@" itself; the account stores the bare name. An empty name gets no "@",
    // as the checks above show.
    EXPECT_EQ(profile->username->text, "@samuel");
    EXPECT_EQ(profile->invitedByUsername->text, "@annie");
    EXPECT_TRUE(profile->showInviteStats->activeSelf());
    EXPECT_FALSE(profile->requestReferralCodeNotification->activeSelf());
    EXPECT_EQ(profile->joinedFriends->text, "3");
}

TEST_F(AccountScreensTest, TheMenuButtonKeepsOneListenerAcrossReturnsHome) {
    // The event is static and may already have listeners from elsewhere, so the test compares with
    // this starting count and not with zero.
    const std::size_t before = AuthController::OnAccountVerifiedOrLinked.ListenerCount();
    auto visitHome = [&] {
        App::BuildScope scope(*app);
        Object* menu = &Ui::CreateElement(canvas, "menu")->object();
        auto* button = menu->AddComponent<AccountSettingsButtonController>();
        button->verifyButton = Mark(menu, "verify");
        button->settingsButton = Mark(menu, "settings");
        return menu;
    };
    for (int visit = 0; visit < 3; ++visit) {
        Object* menu = visitHome();
        app->AdvanceFrames(1);
        // The frame after this lets the destruction finish before the next menu is made.
        app->Destroy(menu);
        app->AdvanceFrames(1);
    }
    visitHome();
    // Three menus were destroyed and the fourth is alive, so one listener is added. If destroyed
    // buttons stayed registered, the count would be before + 4.
    EXPECT_EQ(AuthController::OnAccountVerifiedOrLinked.ListenerCount(), before + 1);
    AuthController::OnAccountVerifiedOrLinked.Invoke();  // no destroyed controller is reached
}

} // namespace
} // namespace skewer
