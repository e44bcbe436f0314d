/*
 * Fills and switches the account screens from the account that AccountManager holds, treating a
 * guest on the profile panel and the account page like a missing account. Requests go to
 * UserController or AuthController, and each reply callback holds a Ref to its page and tests it
 * first, so a late reply to a page that is gone changes nothing. The two resend pages share one
 * countdown and supply only their label, button and seconds left. Widgets may be left unset: the
 * helpers skip them.
 */
#include "accounts/AccountScreens.hpp"

#include <cstdio>

#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "economy/UserController.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

namespace {
void Show(const Ref<Object>& o, bool shown) {
    if (o) o->SetActive(shown);
}
void SetLabel(const Ref<Text>& label, std::string text) {
    if (label) label->SetText(std::move(text));
}
// A missing string and an empty one count as the same, so a username of "" still brings up the
// entry form.
bool Empty(const std::optional<std::string>& s) { return !s || s->empty(); }
std::string TextOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
} // namespace

// ---- the profile panel ----

std::string MainMenuUIController::Displayed(const std::optional<std::string>& name) {
    // "ann" gives "@ann"; null and "" both give "" rather than a lone at sign.
    return Empty(name) ? std::string() : "@" + *name;
}

void MainMenuUIController::OnEnable() {
    checkAndEnableRequestReferral();
    enableCorrectProfilePanel();
}

void MainMenuUIController::checkAndEnableRequestReferral() {
    // Hidden first, so that the guest return and a missing account both leave it hidden.
    Show(requestReferralCodeNotification, false);
    if (AccountManager::isGuest()) return;
    const std::optional<User> account = AccountManager::GetAccount();
    if (account && Empty(account->InvitedBy)) Show(requestReferralCodeNotification, true);
}

void MainMenuUIController::enableCorrectProfilePanel() {
    const std::optional<User> account = AccountManager::isGuest() ? std::nullopt : AccountManager::GetAccount();
    if (!account) {
        Show(signedUpProfile, false);
        Show(sendToSignUp, true);
        return;
    }
    Show(signedUpProfile, true);
    Show(sendToSignUp, false);
    // These two are opposites: exactly one of the username entry and the invite statistics shows.
    Show(fillUsername, Empty(account->Username));
    Show(showInviteStats, !Empty(account->Username));
    SetLabel(email, account->Email.value_or(""));
    SetLabel(username, Displayed(account->Username));
    Show(invitedBy, !Empty(account->InvitedBy));
    SetLabel(invitedByUsername, Displayed(account->InvitedBy));
    // A negative count from the record is shown as 0.
    SetLabel(joinedFriends, std::to_string(account->NumberOfRefferals < 0 ? 0 : account->NumberOfRefferals));
}

void MainMenuUIController::setUsername() {
    UserController* users = userController.get();
    if (!users) return;
    Ref<MainMenuUIController> self(this);
    // The text is read now, not when the reply arrives. A refusal, or a success without a user,
    // leaves the panel as it was.
    users->setUsername(TextOf(set_username), [self](bool ok, std::optional<User> updated) {
        if (!self || !ok || !updated) return;
        Show(self->fillUsername, Empty(updated->Username));
        Show(self->showInviteStats, !Empty(updated->Username));
        SetLabel(self->username, Displayed(updated->Username));
        SetLabel(self->joinedFriends, std::to_string(updated->NumberOfRefferals < 0 ? 0 : updated->NumberOfRefferals));
        // The account page has labels of its own for the same record, so it is handed the updated
        // user as well.
        if (AccountPageUIController* page = self->accountPage.get()) page->setAccountData(*updated);
    });
}

void MainMenuUIController::setReferral() {
    UserController* users = userController.get();
    if (!users) return;
    Ref<MainMenuUIController> self(this);
    users->setReferral(TextOf(referral_username), [self](bool ok, std::optional<User> updated) {
        if (!self || !ok || !updated) return;
        // Once the reply names an inviter the request notification goes and the inviter's row
        // appears; both follow the same test, so they cannot show together.
        Show(self->requestReferralCodeNotification, Empty(updated->InvitedBy));
        Show(self->invitedBy, !Empty(updated->InvitedBy));
        SetLabel(self->invitedByUsername, Displayed(updated->InvitedBy));
        if (AccountPageUIController* page = self->accountPage.get()) page->setAccountData(*updated);
    });
}

// ---- the account page ----

void AccountPageUIController::OnEnable() {
    const std::optional<User> account = AccountManager::isGuest() ? std::nullopt : AccountManager::GetAccount();
    if (!account) {
        object().SetActive(false);
        return;
    }
    setAccountData(*account);
    setLinkedProviders(*account);
}

void AccountPageUIController::setAccountData(const User& user) {
    SetLabel(email, user.Email.value_or(""));
    SetLabel(username, MainMenuUIController::Displayed(user.Username));
}

void AccountPageUIController::setLinkedProviders(const User& user) {
    // Each provider has a pair of objects switched by one id in opposite directions, so a row
    // shows either the linked mark or the link button.
    Show(g_btn_linked, !Empty(user.GoogleProviderId));
    Show(g_btn_link, Empty(user.GoogleProviderId));
    Show(f_btn_linked, !Empty(user.FacebookProviderId));
    Show(f_btn_link, Empty(user.FacebookProviderId));
    Show(apl_btn_linked, !Empty(user.AppleProviderId));
    Show(apl_btn_link, Empty(user.AppleProviderId));
    // Sign in with Apple exists on iPhones only; this game runs on none.
    Show(appleVerificationProvider, false);
    const bool emailAccount = user.provider.value_or("") == "email";
    Show(emailVerificationProvider, emailAccount);
    // For other accounts the whole e-mail row is hidden above, so its two buttons keep whatever
    // state they had.
    if (emailAccount) {
        Show(mail_btn_link, !user.EmailConfirmed);
        Show(mail_btn_linked, user.EmailConfirmed);
    }
}

void AccountPageUIController::linkGoogle() {
    AuthController* auth = authController.get();
    if (!auth) return;
    Ref<AccountPageUIController> self(this);
    auth->linkGoogle([self](std::optional<User> user) {
        // A null user means the link failed. The rows stay, and AuthController has already been in
        // charge of telling the player.
        if (self && user) self->setLinkedProviders(*user);
    });
}

void AccountPageUIController::linkFacebook() {
    AuthController* auth = authController.get();
    if (!auth) return;
    Ref<AccountPageUIController> self(this);
    auth->linkFacebook([self](std::optional<User> user) {
        if (self && user) self->setLinkedProviders(*user);
    });
}

// ---- the menu's account button ----

void AccountSettingsButtonController::OnCreate() {
    // AuthController raises this event after a link or a code verification has been stored, so the
    // button changes without the menu being reopened.
    Subscribe(AuthController::OnAccountVerifiedOrLinked, [this] { EnableCorrectButton(); });
}

void AccountSettingsButtonController::OnEnable() { EnableCorrectButton(); }

void AccountSettingsButtonController::EnableCorrectButton() {
    const std::optional<User> account = AccountManager::GetAccount();
    // One linked provider is enough to drop the verify button, even with an unconfirmed e-mail. No
    // account at all gives the settings button.
    if (account && Empty(account->GoogleProviderId) && Empty(account->FacebookProviderId) && Empty(account->AppleProviderId))
        EnableVerify(!account->EmailConfirmed);
    else
        EnableVerify(false);
}

void AccountSettingsButtonController::EnableVerify(bool verifyEnabled) {
    Show(verifyButton, verifyEnabled);
    Show(settingsButton, !verifyEnabled);
}

// ---- the resend countdowns ----

std::string ResendCountdownPage::getSecondsLeftAsFormatedTime(int secondsLeft) {
    // 75 gives "01m:15s" and a negative value "00m:00s". Minutes do not roll over into hours: 3600
    // gives "60m:00s".
    const int s = secondsLeft < 0 ? 0 : secondsLeft;
    char text[32];
    std::snprintf(text, sizeof text, "%02dm:%02ds", s / 60, s % 60);
    return text;
}

void ResendCountdownPage::StartButtonLock() {
    const int seconds = SecondsLeft();
    // The running countdown is stopped before another starts; two at once would write different
    // times to the same label.
    StopTask(countdown_);
    countdown_ = {};
    if (seconds <= 0) {
        // After the cooldown the resend is open, also on a page hidden while it counted down.
        if (counted_) {
            ShowResendText();
        } else if (Button* b = button()) {
            // No countdown has run here yet, so the label keeps its first text and only the button
            // is opened.
            b->interactable = true;
        }
        return;
    }
    counted_ = true;
    countdown_ = StartTask(Countdown(seconds));
}

void ResendCountdownPage::ShowResendText() {
    if (Text* t = label()) t->SetText(resendText);
    if (Button* b = button()) b->interactable = true;
}

// With 3 seconds the label shows 2 at once, 1 after a second and 0 after two, when the button
// opens; the resend text follows at three. Label and button are fetched anew each round and either
// may be null.
Task ResendCountdownPage::Countdown(int seconds) {
    int counter = seconds;
    while (true) {
        if (counter <= 0) {
            if (Text* t = label()) t->SetText(resendText);
            co_return;
        }
        --counter;
        if (Text* t = label()) t->SetText(prefix_ + getSecondsLeftAsFormatedTime(counter));
        if (Button* b = button()) b->interactable = counter <= 0;
        co_await RealSeconds(1);
    }
}

void ResetPassController::OnEnable() { StartButtonLock(); }
// Without a controller the -1 counts as "no cooldown", so StartButtonLock opens the button.
int ResetPassController::SecondsLeft() { return authController ? authController->getPasswordResetSecondsLeft() : -1; }
Text* ResetPassController::label() const { return buttonTextToControl.get(); }
Button* ResetPassController::button() const { return buttonToControl.get(); }

void ResetPassController::requestResetPassword() {
    AuthController* auth = authController.get();
    if (!auth) return;
    Ref<ResetPassController> self(this);
    auth->requestResetPassword([self](bool ok) {
        if (self && ok) self->StartButtonLock();
    });
}

// Inside the cooldown the countdown resumes from the time left, so reopening the page sends no
// second code.
void VerifyEmailController::OnEnable() {
    // A code is sent each time the page opens outside the cooldown.
    if (SecondsLeft() <= 0)
        requestEmailVerification();
    else
        StartButtonLock();
}
int VerifyEmailController::SecondsLeft() { return authController ? authController->getEmailVerificationSecondsLeft() : -1; }
Text* VerifyEmailController::label() const { return resendButtonText.get(); }
Button* VerifyEmailController::button() const { return resendButton.get(); }

void VerifyEmailController::requestEmailVerification() {
    AuthController* auth = authController.get();
    if (!auth) return;
    Ref<VerifyEmailController> self(this);
    // The cooldown is read again only after a success; a failed request closes the page, as no
    // code is on its way.
    auth->requestEmailVerification([self](bool ok) {
        if (!self) return;
        if (ok)
            self->StartButtonLock();
        else
            self->object().SetActive(false);
    });
}

void VerifyEmailController::verifyAccount() {
    AuthController* auth = authController.get();
    if (!auth) return;
    Ref<VerifyEmailController> self(this);
    auth->verifyEmailWithCode([self](bool ok) {
        // After a failure the page stays open for another try.
        if (self && ok) self->sendToAccountPageWithRefreshAccount();
    });
}

void VerifyEmailController::sendToAccountPageWithRefreshAccount() {
    if (accountPage) {
        // Switching off and on makes the page's OnEnable run even if it was already active, and
        // that rereads the account just verified.
        accountPage->SetActive(false);
        accountPage->SetActive(true);
    }
    object().SetActive(false);
}

} // namespace skewer
