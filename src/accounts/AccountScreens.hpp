#pragma once
#include <optional>
#include <string>

#include "engine/Object.hpp"
#include "engine/Tasks.hpp"
#include "protocol/AccountRecords.hpp"

namespace skewer {

class AccountPageUIController;
class AuthController;
class Button;
class InputField;
class Text;
class UserController;

// The profile panel of the home menu: a guest is invited to sign up; a signed-in player sees the
// e-mail, the username, the inviter and the friends who joined, and can set a username or enter
// who invited them. Refreshed each time it is shown.
class MainMenuUIController : public Component {
public:
    Ref<Object> requestReferralCodeNotification;
    Ref<Object> signedUpProfile;
    Ref<Object> fillUsername;
    Ref<Object> showInviteStats;
    Ref<Object> sendToSignUp;
    Ref<Object> invitedBy;
    Ref<Text> email, username, invitedByUsername, joinedFriends;
    Ref<UserController> userController;
    Ref<InputField> referral_username, set_username;
    // The account page that shows these entries too: it shows a new username or inviter at once.
    Ref<AccountPageUIController> accountPage;

    void checkAndEnableRequestReferral();
    void enableCorrectProfilePanel();
    void setUsername();
    void setReferral();

    // How a name shows: an at sign before it, nothing when there is none.
    static std::string Displayed(const std::optional<std::string>& name);

protected:
    void OnEnable() override;
};

// The account page: e-mail, username and one row per sign-in provider, linked or with a button
// to link it. A guest has no account page: it hides itself.
class AccountPageUIController : public Component {
public:
    Ref<AuthController> authController;
    Ref<Text> email, username;
    Ref<Object> g_btn_linked, g_btn_link, f_btn_linked, f_btn_link, apl_btn_linked, apl_btn_link;
    Ref<Object> appleVerificationProvider, emailVerificationProvider, mail_btn_link, mail_btn_linked;

    void setAccountData(const User& user);
    void setLinkedProviders(const User& user);
    void linkGoogle();
    void linkFacebook();

protected:
    void OnEnable() override;
};

// The menu's verify-e-mail button or its account-settings button: verification is offered to an
// e-mail account that is not confirmed and has no provider linked.
class AccountSettingsButtonController : public Component {
public:
    Ref<Object> verifyButton;
    Ref<Object> settingsButton;

    void EnableCorrectButton();
    void EnableVerify(bool verifyEnabled);

protected:
    void OnCreate() override;
    void OnEnable() override;
};

// The resend countdown of a page whose request has a cooldown: the button's text counts down
// "<prefix>MMm:SSs" once a second, the button takes presses again at zero, and a second later
// its text is the resend text. The countdown belongs to the page: hiding the page ends it.
class ResendCountdownPage : public Component {
public:
    std::string resendText;

    // Starts the countdown from the cooldown's seconds left; after the cooldown the button takes
    // presses, with the resend text once a countdown has run here.
    void StartButtonLock();
    // "{minutes:D2}m:{seconds:D2}s": 299 gives "04m:59s".
    static std::string getSecondsLeftAsFormatedTime(int secondsLeft);

protected:
    ResendCountdownPage(std::string prefix, std::string resend) : resendText(std::move(resend)), prefix_(std::move(prefix)) {}
    Task Countdown(int seconds);
    virtual int SecondsLeft() = 0;
    virtual Text* label() const = 0;
    virtual Button* button() const = 0;

private:
    void ShowResendText();
    std::string prefix_;
    TaskHandle countdown_;
    bool counted_ = false;  // a countdown ran on this page: its button now offers a resend
};

// The forgot-password page's send button.
class ResetPassController : public ResendCountdownPage {
public:
    Ref<Text> buttonTextToControl;
    Ref<Button> buttonToControl;
    Ref<AuthController> authController;

    ResetPassController() : ResendCountdownPage("Send again in: ", "Resend link") {}
    void requestResetPassword();

protected:
    void OnEnable() override;
    int SecondsLeft() override;
    Text* label() const override;
    Button* button() const override;
};

// The e-mail verification page: it sends a code when it opens outside the cooldown, counts down to
// the next resend, and verifies the typed code.
class VerifyEmailController : public ResendCountdownPage {
public:
    Ref<Text> resendButtonText;
    Ref<Button> resendButton;
    Ref<Button> verifyEmailButton;
    Ref<AuthController> authController;
    Ref<Object> accountPage;

    VerifyEmailController() : ResendCountdownPage("Resend code in: ", "Resend verification code") {}
    void requestEmailVerification();
    void verifyAccount();
    void sendToAccountPageWithRefreshAccount();

protected:
    void OnEnable() override;
    int SecondsLeft() override;
    Text* label() const override;
    Button* button() const override;
};

} // namespace skewer
