#include "scenes/AccountPages.hpp"

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "accounts/AccountScreens.hpp"
#include "accounts/AuthController.hpp"
#include "accounts/EmailAuthManager.hpp"
#include "economy/AccountManager.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "services/SignIn.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/SignInSim.hpp"
#include "types/Config.hpp"
#include "types/Statics.hpp"
#include "scenes/Scenes.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "support/LocalGameServer.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer::testing {
namespace {

// The account pages as the home screen builds them, played with taps and typing in a headless
// app, against the real game server on loopback that trusts the sign-in stand-ins' key, as the
// game's own local server does.
class ServerAndStandIns : public ::testing::Test {
protected:
    // Runs as a member initializer, ahead of the server and the app, because both are declared
    // after it. A failure here aborts the whole test program, as no test could go on without
    // preferences or a key.
    struct Setup {
        explicit Setup(TempDir& dir) {
            StringCipher::passPhrase = "Pages0test1phrase2ccccccccccccccccccccccccccccccccccccccccccc";
            if (!Prefs::Open(dir.File("prefs.db"))) std::abort();
            Config::Set("trust_sign_in_stand_in", "1");
            std::string error;
            key = SignInKey::LoadOrCreate("", error);  // before the server reads its JWKS
            if (!key) std::abort();
        }
        // The pass phrase is static and would outlast the test. Members are destroyed in reverse
        // order, so it is cleared after the app and the server are gone.
        ~Setup() { StringCipher::passPhrase.clear(); }
        std::shared_ptr<SignInKey> key;
    };

    ServerAndStandIns() {
        server.UseAsGameServer();
        google = std::make_shared<GoogleSignInSim>(setup.key);
        facebook = std::make_shared<FacebookSim>(setup.key, Config::Get("facebook_app_id"));
        facebook->initDelaySeconds = 0;
        SignIn::SetGoogle(google);
        SignIn::SetFacebook(facebook);
        AuthController::OnInitializedGuestWithConfig += [this] { ++guestStarts; };
        AuthController::OnAccountSignedOut += [this] { ++signedOut; };
        AuthController::OnNewAccountConnected += [this] { ++newAccounts; };
    }
    // The app goes first, so its objects are torn down while the statics they use are still in
    // place.
    ~ServerAndStandIns() override {
        app.reset();
        Statics::ResetAll();
    }

    // The first shown object of that name.
    Object* Shown(const std::string& name) const {
        // When a name occurs more than once, the order of the app's object list decides. Objects
        // under an inactive parent and those already marked for destruction are passed over.
        for (auto& o : app->objects())
            if (o->name == name && o->activeInHierarchy() && !o->destroyRequested()) return o.get();
        return nullptr;
    }
    // Layout runs first so that the raycast and the tap use current positions. The raycast must
    // hit the named object itself, so a button beneath a popup fails here instead of sending the
    // tap elsewhere. A failed ASSERT leaves this helper but not the calling test.
    void Tap(const std::string& name) {
        app->ui().Layout();
        Object* o = Shown(name);
        ASSERT_NE(o, nullptr) << name << " is not shown";
        ASSERT_EQ(app->ui().Raycast(UiRect::Of(o)->ScreenCenter()), o) << name << " is covered";
        backend->Tap(UiRect::Of(o)->ScreenCenter());
        app->AdvanceFrames(2);
    }
    // The text names no field and goes to whichever has the focus, so a test taps a field or tabs
    // to it first.
    void Type(const std::string& text) {
        backend->Type(text);
        app->AdvanceFrames(1);
    }
    // The parameter type needs its namespace because this method hides the name Key. Calls such as
    // Key(Key::Tab) still compile, since a name before :: is looked up without regard to
    // functions.
    void Key(skewer::Key key) {
        app->Inject(InputEvent::Press(key));
        app->AdvanceFrames(1);
    }
    bool Until(const std::function<bool()>& done) { return RunFramesUntil(*app, done); }
    // An empty string stands for no manager, no panel or a hidden panel, so tests compare with ""
    // to say that no popup is open.
    std::string PopupTitle() const {
        PopupManager* p = PopupManager::instance;
        return p && p->panel && p->panel->activeSelf() ? p->POPUP_TITLE->text : std::string();
    }
    std::optional<User> Account() const { return AccountManager::fetchLocalAccountData(); }

    IsolatedConfig config;
    TempDir dir;
    Setup setup{dir};
    LocalGameServer server;
    std::shared_ptr<GoogleSignInSim> google;
    std::shared_ptr<FacebookSim> facebook;
    // The app owns the backend, and this pointer is just a way to reach it for input. It has to be
    // declared before the app, which takes it over, and must not be used once the app is reset.
    HeadlessBackend* backend = new HeadlessBackend(1080, 1920);
    std::unique_ptr<App> app = std::make_unique<App>(std::unique_ptr<Backend>(backend));
    int guestStarts = 0, signedOut = 0, newAccounts = 0;
};

class AccountPagesTest : public ServerAndStandIns {
protected:
    // The base constructor has finished, so the app exists and the event counters are listening
    // before any page is built. The build scope covers the popup, the canvas and the pages
    // together.
    AccountPagesTest() {
        App::BuildScope scope(*app);
        PopupManager::Build(*app);
        menu = Ui::CreateCanvas(*app, "Menu");
        pages = BuildAccountPages(*app, menu, nullptr);
    }
    Canvas* menu = nullptr;
    AccountPages pages;
};

TEST_F(AccountPagesTest, SignUpVerifySignOutThenGoogleWithFacebookLinked) {
    ASSERT_TRUE(Until([&] { return guestStarts > 0; }));
    ASSERT_TRUE(Shown("sendToSignUp"));

    // Sign up in the form: typing, Tab from field to field, Enter to send.
    Tap("signInButton");
    ASSERT_TRUE(pages.loginPage->activeSelf());
    Tap("signUpTab");
    Tap("signup_email");
    Type("ann@example.com");
    Key(Key::Tab);
    // Both fields get the same five characters, so the length is at fault and not a mismatch
    // between them.
    Type("short");
    Key(Key::Tab);
    Type("short");
    Key(Key::Enter);
    EXPECT_TRUE(Shown("signup_error_pass")) << "a password under 10 characters is marked under its field";
    EXPECT_EQ(PopupTitle(), "");
    Tap("signup_password");
    // The field still holds "short". Selecting it makes the new text of 19 characters replace it
    // instead of joining it.
    Key(Key::SelectAll);
    Type("ann's long password");
    Tap("signup_repeat_password");
    Key(Key::SelectAll);
    Type("ann's long password");
    Key(Key::Enter);
    ASSERT_TRUE(Until([&] { return newAccounts > 0; }));
    app->AdvanceFrames(2);
    EXPECT_FALSE(pages.loginPage->activeSelf()) << "the player is back on the menu";
    EXPECT_FALSE(pages.loading->activeSelf());
    // The password is held twice, in the input field and in passwordVal, so both have to be empty.
    EXPECT_EQ(pages.auth->signup_password->text(), "") << "the password leaves the form";
    EXPECT_EQ(pages.auth->passwordVal, "");
    ASSERT_TRUE(Account());
    EXPECT_EQ(Account()->Email.value_or(""), "ann@example.com");
    EXPECT_FALSE(Account()->EmailConfirmed);
    EXPECT_EQ(pages.profile->email->text, "ann@example.com");

    // Verify: the page sends a code as it opens; the code comes from the server's outbox.
    Tap("verifyButton");
    ASSERT_TRUE(pages.verifyPage->activeSelf());
    // Calling rfind with position 0 tests for a prefix, so any second within the fourth minute
    // matches and the exact number of frames doesn't matter. The outbox is read after this wait.
    ASSERT_TRUE(Until([&] { return pages.verify->resendButtonText->text.rfind("Resend code in: 04m:", 0) == 0; }));
    EXPECT_FALSE(pages.verify->resendButton->interactable);
    const std::string code = server.VerificationCode("ann@example.com");
    ASSERT_EQ(code.size(), 6u);
    Tap("verify_email_code");
    Type(code);
    Key(Key::Enter);
    ASSERT_TRUE(Until([&] { return !pages.verifyPage->activeSelf(); }));
    EXPECT_EQ(PopupTitle(), "");
    EXPECT_TRUE(Account()->EmailConfirmed);
    EXPECT_TRUE(pages.accountPage->activeSelf()) << "the account page shows the verified account";
    EXPECT_TRUE(Shown("emailVerificationProvider"));
    EXPECT_EQ(pages.accountPageController->mail_btn_linked->activeSelf(), true);

    // Sign out, confirmed in the question popup.
    Tap("signOutButton");
    EXPECT_EQ(PopupTitle(), "Confirm Sign Out?");
    Object* ok = PopupManager::instance->BUTTON_OK.get();
    ASSERT_TRUE(ok);
    // Tap searches by name again, so a shown namesake earlier in the object list would be found in
    // place of this button.
    Tap(ok->name);
    ASSERT_TRUE(Until([&] { return signedOut > 0; }));
    app->AdvanceFrames(2);
    EXPECT_FALSE(Account());
    EXPECT_FALSE(EmailAuthManager::hasLocalAccountData());
    EXPECT_FALSE(pages.accountPage->activeSelf());
    EXPECT_TRUE(Shown("sendToSignUp"));

    // The form that opens offers the old address selected: typing replaces it.
    Tap("signInButton");
    InputField* email = pages.auth->signup_email.get();
    EXPECT_EQ(email->text(), "ann@example.com");
    // The field has the focus without a tap, which is why Type can follow directly.
    EXPECT_TRUE(email->isFocused());
    EXPECT_TRUE(email->allSelected());
    Type("bob@example.com");
    EXPECT_EQ(email->text(), "bob@example.com");

    // Google through the stand-in: a real RS256 token that the server verifies.
    google->ScriptNext({SignInScript::Kind::Identity, {"gina@example.com", "Gina"}});
    Tap("googleButton");
    // newAccounts has been above zero since the sign-up, so waiting for it would end at once. The
    // local account was emptied by the sign-out and shows the new sign-in reliably.
    ASSERT_TRUE(Until([&] { return Account().has_value(); }));
    app->AdvanceFrames(2);
    EXPECT_EQ(Account()->currentLoginProvider.value_or(""), "google");
    EXPECT_FALSE(Account()->GoogleProviderId.value_or("").empty());
    EXPECT_FALSE(pages.loginPage->activeSelf());

    // Link Facebook on the account page.
    Tap("settingsButton");
    ASSERT_TRUE(pages.accountPage->activeSelf());
    EXPECT_TRUE(pages.accountPageController->g_btn_linked->activeSelf());
    EXPECT_FALSE(pages.accountPageController->emailVerificationProvider->activeSelf()) << "nothing to verify";
    ASSERT_TRUE(pages.accountPageController->f_btn_link->activeSelf());
    facebook->ScriptNext({SignInScript::Kind::Identity, {"gina@example.com", "Gina"}});
    // This button is tapped through its pointer and not through Tap, so the layout must be brought
    // up to date by hand.
    app->ui().Layout();
    backend->Tap(UiRect::Of(pages.accountPageController->f_btn_link.get())->ScreenCenter());
    ASSERT_TRUE(Until([&] { return pages.accountPageController->f_btn_linked->activeSelf(); }));
    EXPECT_FALSE(pages.accountPageController->f_btn_link->activeSelf());
    EXPECT_EQ(PopupTitle(), "");
    EXPECT_FALSE(Account()->FacebookProviderId.value_or("").empty());
    EXPECT_TRUE(Shown("settingsButton")) << "a linked account is offered its settings, not a verification";
}

TEST_F(AccountPagesTest, TheLastTypedAddressCountsAndAFailedSignInClearsThePassword) {
    ASSERT_TRUE(Until([&] { return guestStarts > 0; }));
    Tap("signInButton");
    Tap("signUpTab");
    Tap("signup_email");
    Type("other@example.com");
    Tap("signInTab");
    Tap("login_email");
    Type("nobody@example.com");
    EXPECT_EQ(pages.auth->emailVal, "nobody@example.com") << "the field edited last wins";
    Key(Key::Tab);
    EXPECT_TRUE(pages.auth->login_password->isFocused());
    Type("a long password");
    app->AdvanceFrames(1);
    // The text component holds the mask, one asterisk for each of the 15 characters, while text()
    // returns the password itself.
    EXPECT_EQ(pages.auth->login_password->textComponent->text, "***************");
    Key(Key::Enter);
    ASSERT_TRUE(Until([&] { return !PopupTitle().empty(); }));
    EXPECT_EQ(PopupTitle(), "Oops..");
    EXPECT_EQ(PopupManager::instance->POPUP_BODY->text, "The requested user does not exist. Please create an account first.");
    EXPECT_EQ(pages.auth->login_password->text(), "");
    EXPECT_FALSE(pages.loading->activeSelf());
    // Without this the old title would end the next wait for a popup immediately.
    PopupManager::instance->panel->SetActive(false);

    // The reset page offers the address typed last and sends it.
    Tap("forgotPasswordButton");
    ASSERT_TRUE(pages.forgotPage->activeSelf());
    EXPECT_EQ(pages.auth->forgot_pass_email->text(), "nobody@example.com");
    Tap("forgot_pass_email");
    Key(Key::SelectAll);
    Type("other@example.com");
    EXPECT_EQ(pages.auth->emailVal, "other@example.com");
    Key(Key::Enter);
    ASSERT_TRUE(Until([&] { return !PopupTitle().empty(); }));
    EXPECT_EQ(PopupTitle(), "Invalid email") << "the server knows no such account";
    EXPECT_EQ(pages.reset->buttonTextToControl->text, "SEND LINK") << "no cooldown after a refusal";
    EXPECT_TRUE(pages.reset->buttonToControl->interactable);
    EXPECT_FALSE(pages.loading->activeSelf());
}

// The home screen as the game builds it: its start-up runs through the account controller, a
// Google account made there signs in silently at the next start, without the chooser.
TEST_F(ServerAndStandIns, TheHomeScreenStartsThroughTheAccountController) {
    int silentEnds = 0;
    InstallMissingStandIns();
    RegisterScenes(*app);
    ASSERT_TRUE(app->LoadSceneNow("HomeScene"));
    ASSERT_TRUE(Until([&] { return guestStarts > 0; }));
    ASSERT_TRUE(AuthController::instance);
    // An open how-to popup could cover the sign-in button, and Tap would then fail its raycast
    // check.
    if (Object* howTo = app->Find("howToPopup")) howTo->SetActive(false);
    app->AdvanceFrames(2);
    Tap("signInButton");
    google->ScriptNext({SignInScript::Kind::Identity, {"gina@example.com", "Gina"}});
    Tap("googleButton");
    ASSERT_TRUE(Until([&] { return newAccounts > 0; }));

    // Going to the game and back builds the home scene anew, which stands for the next start. No
    // second Google answer is scripted.
    ASSERT_TRUE(app->LoadSceneNow("GameScene"));
    app->AdvanceFrames(2);
    ASSERT_TRUE(app->LoadSceneNow("HomeScene"));
    // Added before any frame runs after the load, so the completion is counted.
    AuthController::OnSilentSignInCompleted += [&] { ++silentEnds; };
    ASSERT_TRUE(Until([&] { return silentEnds > 0; }));
    // The extra frames give a repeated completion or a late guest start time to show up.
    // guestStarts stays at 1 from the first visit.
    app->AdvanceFrames(30);
    EXPECT_EQ(silentEnds, 1);
    EXPECT_EQ(guestStarts, 1);
    EXPECT_EQ(app->Find("AccountChooser"), nullptr) << "a silent sign-in shows nothing";
    EXPECT_TRUE(AccountManager::hasActiveSignIn) << "the server confirmed the stored account";
    EXPECT_TRUE(Shown("settingsButton"));
}

// A username set on the account page shows there at once, with the friends' row in place of the
// field, and in the menu's profile panel, without reopening anything.
TEST_F(ServerAndStandIns, AUsernameSetOnTheAccountPageShowsAtOnce) {
    InstallMissingStandIns();
    RegisterScenes(*app);
    ASSERT_TRUE(app->LoadSceneNow("HomeScene"));
    ASSERT_TRUE(Until([&] { return guestStarts > 0; }));
    if (Object* howTo = app->Find("howToPopup")) howTo->SetActive(false);
    app->AdvanceFrames(2);
    Tap("signInButton");
    google->ScriptNext({SignInScript::Kind::Identity, {"gina@example.com", "Gina"}});
    Tap("googleButton");
    ASSERT_TRUE(Until([&] { return newAccounts > 0; }));
    app->AdvanceFrames(2);
    Tap("settingsButton");
    ASSERT_TRUE(Shown("fillUsername"));
    Tap("set_username");
    Type("gina_plays");
    Tap("setUsernameButton");
    // Account() is tested first because the optional may be empty. The stored name has no "@"; the
    // pages put it in front.
    ASSERT_TRUE(Until([&] { return Account() && Account()->Username.value_or("") == "gina_plays"; }));
    app->AdvanceFrames(2);
    ASSERT_TRUE(Shown("accountPage"));
    Object* page = Shown("accountPage");
    EXPECT_EQ(page->FindChild("Card/username")->GetComponent<Text>()->text, "@gina_plays");
    EXPECT_FALSE(Shown("fillUsername"));
    EXPECT_TRUE(Shown("showInviteStats"));
    // This panel belongs to the menu and is read while the account page is still open.
    EXPECT_EQ(Shown("signedUpProfile")->FindChild("username")->GetComponent<Text>()->text, "@gina_plays");
}

} // namespace
} // namespace skewer::testing
