/*
 * Builds the account pages, the menu's profile panel and the loading overlay, and connects their
 * widgets to the controllers that act on them. BuildAccountPages passes one AccountPages struct
 * through the builders; later ones read pointers that earlier ones stored, so the order of the
 * calls matters. Typed text reports through Capture to AuthController, while buttons and Enter run
 * small callables that hold a Ref to their target. Pages are opened and closed by setting them
 * active or inactive, and two small components use that moment to refresh what a page shows.
 */
#include "scenes/AccountPages.hpp"

#include <cmath>
#include <functional>
#include <string>

#include "accounts/AccountScreens.hpp"
#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "economy/UserController.hpp"
#include "engine/App.hpp"
#include "engine/Time.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "api_client/AuthenticationHTTPService.hpp"

namespace skewer {
namespace {

using namespace GameUi;

// Above the home screens and below the sign-in stand-ins' chooser and the popups.
constexpr int PAGES_ORDER = 200;
// Higher than PAGES_ORDER, so the wait overlay also covers an open account page.
constexpr int LOADING_ORDER = 800;

const Color ERROR_RED = Color::Hex(0xFF6B5B);
const Color GOOGLE_RED = Color::Hex(0xE8453C);
const Color FACEBOOK_BLUE = Color::Hex(0x1877F2);
const Color SIGN_OUT_RED = Color::Hex(0xE0563B);

UiRect* Rect(Component* c) { return UiRect::Of(&c->object()); }

// Binds a method to a button without keeping a bare pointer: the Ref is read at the time of the
// press, and a press that finds it empty does nothing.
template <class T, class F> std::function<void()> Call(T* target, F method) {
    Ref<T> ref(target);
    return [ref, method] {
        if (T* t = ref.get()) (t->*method)();
    };
}

// The page pointer is taken when Open is called, not when the button is pressed, so the page must
// already be built. A null passed here would leave a button that never opens anything.
std::function<void()> Open(Object* page) {
    Ref<Object> ref(page);
    return [ref] {
        if (ref) ref->SetActive(true);
    };
}
// Hides this one page and touches nothing else: a page that was open beneath it is in view again.
std::function<void()> Close(Object* page) {
    Ref<Object> ref(page);
    return [ref] {
        if (ref) ref->SetActive(false);
    };
}


// A modal page: the dimmed backdrop and a card of `size`, hidden until opened.
UiImage* PageCard(Canvas* canvas, const char* name, const char* title, Vec2 size, Object** page) {
    // The panel, not the card, is handed out through `page`, so switching the page off takes the
    // backdrop with it. The builders do that themselves as their last step, after the widgets and
    // components are in place.
    UiRect* panel = ModalPanel(canvas, name);
    UiImage* card = Card(panel, "Card", {0, 0}, size);
    // The title is 80 units narrower than the card: a 960 wide card gets an 880 wide title.
    Title(card, "Title", title, 76, ACCENT, {0.5f, 1}, {0, -70}, {size.x - 80, 110});
    *page = &panel->object();
    return card;
}

// The default width equals that of a default Field, so with the same x the left-aligned caption
// starts at the field's left edge. The account page passes 820 to match its wider rows.
Text* Caption(UiParent parent, const char* name, const char* text, Vec2 pos, float width = 800) {
    Text* t = Body(parent, name, text, 34, Color::Hex(0xC9CCE0), {0.5f, 0.5f}, pos, {width, 50}, true);
    t->alignment = TextAlign::Left;
    return t;
}

InputField* Field(UiParent parent, const char* name, const char* placeholder, Vec2 pos, Vec2 size = {800, 110}) {
    // The qualifier is needed: a plain Field would find this function first, take `size` as the
    // position and call itself again.
    InputField* field = GameUi::Field(parent, name, placeholder, size);
    Rect(field)->SetPosition(pos);
    return field;
}

// An inline error mark under a field, hidden until the controller lights it.
Object* Mark(UiParent parent, const char* name, const char* text, Vec2 pos) {
    Text* t = Body(parent, name, text, 32, ERROR_RED, {0.5f, 0.5f}, pos, {800, 50}, true);
    t->alignment = TextAlign::Left;
    t->object().SetActive(false);
    return &t->object();
}

// A button's label, for the controllers that rewrite it.
Text* LabelOf(Button* button) {
    // The result is null when the button has no child of this name, so code that styles the label
    // tests it first.
    Object* l = button->object().FindChild("Label");
    return l ? l->GetComponent<Text>() : nullptr;
}

// Copies a field's text into the controller's value whenever it changes, with its identifier.
void Capture(InputField* field, AuthController* auth, void (AuthController::*capture)(const std::string&), const char* id) {
    // The handler drops the new text that the event carries and passes on the identifier alone.
    // Several fields share one capture method (the login, sign-up and forgot-password addresses
    // all go to emailValueChanged), so the identifier is what tells them apart. `field` is used at
    // once without a test and must not be null.
    Ref<AuthController> ref(auth);
    const std::string fieldId = id;
    field->onValueChanged += [ref, capture, fieldId](const std::string&) {
        if (AuthController* a = ref.get()) (a->*capture)(fieldId);
    };
}

// The provider name is copied into a string that the callable owns, so it can be run at any later
// time. The e-mail forms use the same path as the outside providers, with EMAIL_SIGNIN and
// EMAIL_SIGNUP as their names.
std::function<void()> SignInWith(AuthController* auth, const char* provider) {
    Ref<AuthController> ref(auth);
    const std::string id = provider;
    return [ref, id] {
        if (AuthController* a = ref.get()) a->SignIn(id);
    };
}

// `submit` must hold a callable, since calling an empty std::function throws. The submitted text
// is ignored: by then the change events have already reported it.
void OnSubmit(InputField* field, std::function<void()> submit) {
    field->onSubmit += [submit](const std::string&) { submit(); };
}

// The sign-in page offers the address it holds, selected, in the form it shows: after a sign-out
// typing a new address replaces the old one instead of running on after it.
class OfferLastAddress : public Component {
public:
    Ref<InputField> signInEmail, signUpEmail;

    // Takes the first field that is in view and not empty, then stops, so at most one gets the
    // focus. With the sign-up form showing, the sign-in field is inactive in the hierarchy and is
    // passed over. If both are empty or hidden, the focus stays where it was.
    void Offer() {
        for (InputField* field : {signInEmail.get(), signUpEmail.get()}) {
            if (!field || !field->object().activeInHierarchy() || field->text().empty()) continue;
            field->ActivateInputField();
            field->SelectAll();
            return;
        }
    }

protected:
    // Should this run before BuildLoginPage has filled in the two Refs, Offer finds both empty and
    // does nothing.
    void OnEnable() override { Offer(); }
};

// The account page shows the profile's entries as the account has them each time it opens, by
// whatever way it is opened (the menu, the verification page).
class ProfileOnShow : public Component {
public:
    Ref<MainMenuUIController> profile;

protected:
    // The test matters while the page is being built, because `profile` is assigned only after the
    // component has been added.
    void OnEnable() override {
        if (MainMenuUIController* p = profile.get()) {
            p->checkAndEnableRequestReferral();
            p->enableCorrectProfilePanel();
        }
    }
};

// ---- the pages ----

void BuildLoginPage(Canvas* canvas, AccountPages& out, Object* forgotPage) {
    // Needs the forgot-password page to exist already, because the link on the sign-in form holds
    // a Ref to it.
    AuthController* auth = out.auth;
    UiImage* card = PageCard(canvas, "accountLoginPage", "ACCOUNT", {960, 1600}, &out.loginPage);

    UiRect* signInForm = Ui::CreateElement(card, "signInForm", {960, 1000});
    UiRect* signUpForm = Ui::CreateElement(card, "signUpForm", {960, 1000});
    // Both forms take the same place on the card, so one of them has to be off at any time. Widget
    // positions inside a form are relative to it: the e-mail field at 260 ends up at 260 + 140 =
    // 400 on the card.
    for (UiRect* form : {signInForm, signUpForm}) form->SetPosition({0, 140});
    out.signInForm = &signInForm->object();
    out.signUpForm = &signUpForm->object();

    // The two tabs: the one shown is dimmed, the other switches.
    Ref<Object> inRef(out.signInForm), upRef(out.signUpForm);
    // Sets both forms on every call instead of toggling, so pressing the tab of the form already
    // in view changes nothing.
    auto showForm = [inRef, upRef](bool signUp) {
        if (inRef) inRef->SetActive(!signUp);
        if (upRef) upRef->SetActive(signUp);
    };
    Button* inTab = MakeButton(card, "signInTab", "SIGN IN", {-215, 560}, {400, 110}, BLUE, [showForm] { showForm(false); });
    Button* upTab = MakeButton(card, "signUpTab", "SIGN UP", {215, 560}, {400, 110}, MUTED, [showForm] { showForm(true); });
    Ref<UiImage> inImage(inTab->object().GetComponent<UiImage>()), upImage(upTab->object().GetComponent<UiImage>());
    // The tab of the form in view is BLUE and the other MUTED: tint(true) mutes SIGN IN and
    // colours SIGN UP. The tabs are created in the tint(false) colours to match the form that is
    // left on. The tinting is added after creation because it needs the images of both buttons.
    auto tint = [inImage, upImage](bool signUp) {
        if (inImage) inImage->color = signUp ? MUTED : BLUE;
        if (upImage) upImage->color = signUp ? BLUE : MUTED;
    };
    inTab->onClick += [tint] { tint(false); };
    upTab->onClick += [tint] { tint(true); };
    auto* offer = out.loginPage->AddComponent<OfferLastAddress>();
    // Switching tabs leaves the page itself active, so its OnEnable does not run and Offer has to
    // be called here. It is added after the action that switches the forms, because Offer chooses
    // the field by which form is active.
    for (Button* tab : {inTab, upTab})
        tab->onClick += [ref = Ref<OfferLastAddress>(offer)] {
            if (ref) ref->Offer();
        };

    // Sign in.
    Caption(signInForm, "emailCaption", "E-MAIL", {0, 345});
    auth->login_email = Field(signInForm, "login_email", "you@example.com", {0, 260});
    auth->login_email->contentType = ContentType::Email;
    auth->login_error_email = Mark(signInForm, "login_error_email", "Enter a valid e-mail address.", {0, 185});
    Caption(signInForm, "passwordCaption", "PASSWORD", {0, 135});
    auth->login_password = Field(signInForm, "login_password", "Your password", {0, 50});
    auth->login_password->password = true;
    auth->login_error_pass = Mark(signInForm, "login_error_pass", "The password has at least 10 characters.", {0, -25});
    MakeButton(signInForm, "emailSignInButton", "SIGN IN", {0, -130}, {600, 130}, GREEN, SignInWith(auth, "EMAIL_SIGNIN"));
    Ref<AuthController> authRef(auth);
    Ref<Object> forgotRef(forgotPage);
    // The clear background makes this button look like a plain text link.
    Button* forgot = Ui::CreateButton(signInForm, "forgotPasswordButton", "Forgot your password?", {600, 80}, Color::Clear(),
                                      [authRef, forgotRef] {
                                          if (!forgotRef) return;
                                          // The reset goes to the address typed last; the page shows it.
                                          if (AuthController* a = authRef.get(); a && a->forgot_pass_email)
                                              a->forgot_pass_email->SetTextWithoutNotify(a->emailVal);
                                          // Opened last, so the address is already in the field
                                          // when the page appears. The text is set without
                                          // notifying because it comes from emailVal, and the
                                          // field's Capture handler has nothing new to report. The
                                          // login page stays active underneath.
                                          forgotRef->SetActive(true);
                                      });
    Rect(forgot)->SetPosition({0, -250});
    if (Text* t = LabelOf(forgot)) {
        t->fontSize = 36;
        t->color = ACCENT;
        t->bold = true;
    }

    // Sign up.
    Caption(signUpForm, "emailCaption", "E-MAIL", {0, 345});
    auth->signup_email = Field(signUpForm, "signup_email", "you@example.com", {0, 260});
    auth->signup_email->contentType = ContentType::Email;
    auth->signup_error_email = Mark(signUpForm, "signup_error_email", "Enter a valid e-mail address.", {0, 185});
    Caption(signUpForm, "passwordCaption", "PASSWORD", {0, 135});
    auth->signup_password = Field(signUpForm, "signup_password", "At least 10 characters", {0, 50});
    auth->signup_password->password = true;
    auth->signup_error_pass = Mark(signUpForm, "signup_error_pass", "Choose a password of at least 10 characters.", {0, -25});
    Caption(signUpForm, "repeatCaption", "REPEAT PASSWORD", {0, -75});
    auth->signup_repeat_password = Field(signUpForm, "signup_repeat_password", "The same password again", {0, -160});
    auth->signup_repeat_password->password = true;
    // These can be set only now that both fields exist; until then Offer has nothing to work on.
    offer->signInEmail = auth->login_email.get();
    offer->signUpEmail = auth->signup_email.get();
    auth->signup_error_repeat = Mark(signUpForm, "signup_error_repeat", "The two passwords are not the same.", {0, -235});
    MakeButton(signUpForm, "emailSignUpButton", "CREATE ACCOUNT", {0, -340}, {600, 130}, GREEN, SignInWith(auth, "EMAIL_SIGNUP"));
    // The page starts on the sign-in form, matching the tab colours. The CLOSE button does not
    // touch the forms.
    signUpForm->object().SetActive(false);

    // Connected after the fields have been assigned, since Capture needs real pointers. The
    // identifiers must match those that the controller's capture methods expect.
    Capture(auth->login_email.get(), auth, &AuthController::emailValueChanged, "LOGIN_EMAIL");
    Capture(auth->signup_email.get(), auth, &AuthController::emailValueChanged, "SIGNUP_EMAIL");
    Capture(auth->login_password.get(), auth, &AuthController::passValueChanged, "LOGIN_PASSWORD");
    Capture(auth->signup_password.get(), auth, &AuthController::passValueChanged, "SIGNUP_PASSWORD");
    Capture(auth->signup_repeat_password.get(), auth, &AuthController::repeatPassValueChanged, "SIGNUP_REPEAT_PASSWORD");
    // Enter submits from the last field of each form and runs the same action as the form's
    // button. The other fields of the forms get no submit handler here.
    OnSubmit(auth->login_password.get(), SignInWith(auth, "EMAIL_SIGNIN"));
    OnSubmit(auth->signup_repeat_password.get(), SignInWith(auth, "EMAIL_SIGNUP"));

    // The providers, under both forms.
    Body(card, "orCaption", "or continue with", 34, Color::Hex(0xC9CCE0), {0.5f, 0.5f}, {0, -420}, {800, 50});
    // The provider buttons are children of the card and not of a form, so they stay in place when
    // the tabs switch.
    MakeButton(card, "googleButton", "GOOGLE", {-205, -520}, {390, 120}, GOOGLE_RED, SignInWith(auth, "GOOGLE"));
    MakeButton(card, "facebookButton", "FACEBOOK", {205, -520}, {390, 120}, FACEBOOK_BLUE, SignInWith(auth, "FACEBOOK"));
    MakeButton(card, "closeLoginButton", "CLOSE", {0, -680}, {420, 110}, MUTED, Close(out.loginPage));
    out.loginPage->SetActive(false);
}

// Runs before BuildLoginPage, which needs out.forgotPage. The address field is stored in the
// AuthController, where the link on the sign-in form looks it up at the time of the press.
void BuildForgotPage(Canvas* canvas, AccountPages& out) {
    AuthController* auth = out.auth;
    UiImage* card = PageCard(canvas, "forgotPasswordPage", "NEW PASSWORD", {920, 900}, &out.forgotPage);
    Text* body = Body(card, "Body", "Enter the e-mail address of your account and we will send you a link to choose a new password.",
                      38, Color::White(), {0.5f, 0.5f}, {0, 220}, {800, 160});
    body->wrap = true;
    auth->forgot_pass_email = Field(card, "forgot_pass_email", "you@example.com", {0, 60});
    auth->forgot_pass_email->contentType = ContentType::Email;
    auth->forgot_email_error = Mark(card, "forgot_email_error", "Enter a valid e-mail address.", {0, -15});
    Capture(auth->forgot_pass_email.get(), auth, &AuthController::emailValueChanged, "FORGOT_PASS_EMAIL");

    // The controller and its button need each other: the button's action is bound to the
    // controller, and the controller gets the button and its label. So the controller is made
    // first, then the button, and the button is handed back last.
    auto* reset = out.forgotPage->AddComponent<ResetPassController>();
    reset->authController = auth;
    Button* send = MakeButton(card, "sendResetButton", "SEND LINK", {0, -130}, {720, 130}, GREEN,
                              Call(reset, &ResetPassController::requestResetPassword));
    reset->buttonToControl = send;
    reset->buttonTextToControl = LabelOf(send);
    OnSubmit(auth->forgot_pass_email.get(), Call(reset, &ResetPassController::requestResetPassword));
    MakeButton(card, "closeForgotButton", "CLOSE", {0, -320}, {420, 110}, MUTED, Close(out.forgotPage));
    out.reset = reset;
    out.forgotPage->SetActive(false);
}

// Runs before BuildAccountPage and BuildProfilePanel, since both make buttons that open this page.
void BuildVerifyPage(Canvas* canvas, AccountPages& out) {
    AuthController* auth = out.auth;
    UiImage* card = PageCard(canvas, "verifyEmailPage", "VERIFY E-MAIL", {920, 1000}, &out.verifyPage);
    Text* body = Body(card, "Body", "Enter the 6-digit code that we sent to your e-mail address.", 38, Color::White(),
                      {0.5f, 0.5f}, {0, 270}, {800, 120});
    body->wrap = true;
    auth->verify_email_code = Field(card, "verify_email_code", "000000", {0, 120}, {520, 130});
    auth->verify_email_code->contentType = ContentType::Number;
    // Matches the six digits that the text above the field asks for.
    auth->verify_email_code->characterLimit = 6;
    // The placeholder is styled together with the typed text, so the digits appear in the same
    // place and size as the zeros they replace.
    for (Text* t : {auth->verify_email_code->textComponent.get(), auth->verify_email_code->placeholder.get()}) {
        t->alignment = TextAlign::Center;
        t->fontSize = 64;
    }
    Capture(auth->verify_email_code.get(), auth, &AuthController::verificationCodeValueChanged, "VERIFICATION_CODE");

    auto* verify = out.verifyPage->AddComponent<VerifyEmailController>();
    verify->authController = auth;
    verify->verifyEmailButton =
        MakeButton(card, "verifyEmailButton", "VERIFY", {0, -30}, {600, 130}, GREEN, Call(verify, &VerifyEmailController::verifyAccount));
    Button* resend = MakeButton(card, "resendCodeButton", "SEND A NEW CODE", {0, -190}, {780, 120}, BLUE,
                                Call(verify, &VerifyEmailController::requestEmailVerification));
    // The label is handed to the controller as well as the button, so that it can rewrite the text
    // while a resend has to wait.
    if (Text* t = LabelOf(resend)) t->fontSize = 44;
    verify->resendButton = resend;
    verify->resendButtonText = LabelOf(resend);
    OnSubmit(auth->verify_email_code.get(), Call(verify, &VerifyEmailController::verifyAccount));
    // The account page stays in reach before the address is verified (to sign out, say).
    Ref<Object> verifyRef(out.verifyPage);
    MakeButton(card, "verifyToAccountButton", "ACCOUNT", {-200, -370}, {360, 110}, BLUE, [verifyRef] {
        if (!verifyRef) return;
        // This goes through the controller because the account page is not built yet:
        // Open(out.accountPage) would capture null here. BuildAccountPages gives the controller
        // its accountPage at the end.
        if (auto* v = verifyRef->GetComponent<VerifyEmailController>()) v->sendToAccountPageWithRefreshAccount();
    });
    MakeButton(card, "closeVerifyButton", "CLOSE", {200, -370}, {360, 110}, MUTED, Close(out.verifyPage));
    out.verify = verify;
    out.verifyPage->SetActive(false);
}

// One provider row: the name at the left, the link button or the linked mark at the right.
void ProviderRow(UiParent parent, const char* name, const char* label, float y, Color color, std::function<void()> link,
                 Ref<Object>& linkButton, Ref<Object>& linkedMark, const char* linkText = "LINK",
                 const char* linkedText = "LINKED") {
    UiImage* row = Ui::CreateImage(parent, name, UiArt::Pill(), {820, 110}, Color::Hex(0x2A2F4F));
    // The pill is only a backing, so it is kept from catching presses.
    row->raycastTarget = false;
    Rect(row)->SetPosition({0, y});
    Text* t = Title(row, "Name", label, 44, Color::White(), {0, 0.5f}, {40, 0}, {420, 80});
    t->alignment = TextAlign::Left;
    Button* b = MakeButton(row, "linkButton", linkText, {0, 0}, {250, 86}, color, std::move(link));
    // MakeButton places from the centre, so the button is anchored again to the right end of the
    // row, 20 units in.
    Rect(b)->Place({1, 0.5f}, {-20, 0}, {250, 86});
    // The button and the linked mark share the right end of the row, and neither is switched off
    // here. The reference parameters store both directly in the page's controller, which has to
    // show one and hide the other.
    linkButton = &b->object();
    Text* mark = Title(row, "linkedMark", linkedText, 40, GREEN, {1, 0.5f}, {-40, 0}, {300, 80});
    mark->alignment = TextAlign::Right;
    linkedMark = &mark->object();
}

// Needs out.profile and out.verifyPage to be set. It fills two controllers: the page's own one
// with the identity and provider rows, and the menu panel's one with the profile entries, although
// those are drawn on this page.
void BuildAccountPage(Canvas* canvas, AccountPages& out, UserController* userController) {
    AuthController* auth = out.auth;
    UiImage* card = PageCard(canvas, "accountPage", "ACCOUNT", {960, 1640}, &out.accountPage);
    auto* page = out.accountPage->AddComponent<AccountPageUIController>();
    page->authController = auth;
    page->email = Body(card, "email", "", 38, Color::White(), {0.5f, 0.5f}, {0, 610}, {860, 60}, true);
    page->username = Title(card, "username", "", 52, ACCENT, {0.5f, 0.5f}, {0, 540}, {860, 80});

    Caption(card, "providersCaption", "SIGN-IN PROVIDERS", {0, 460}, 820);
    ProviderRow(card, "googleRow", "Google", 380, GOOGLE_RED, Call(page, &AccountPageUIController::linkGoogle), page->g_btn_link,
                page->g_btn_linked);
    ProviderRow(card, "facebookRow", "Facebook", 255, FACEBOOK_BLUE, Call(page, &AccountPageUIController::linkFacebook),
                page->f_btn_link, page->f_btn_linked);
    // The Apple and e-mail rows each sit in an element of their own, so that the controller can
    // hide a whole row. The wrapper carries the position and the row inside stays at 0. From top
    // to bottom the rows are at 380, 255, 130 (e-mail) and 10 (Apple), so the order of building is
    // not the order on screen.
    UiRect* apple = Ui::CreateElement(card, "appleVerificationProvider", {820, 110});
    ProviderRow(apple, "appleRow", "Apple", 0, Color::Hex(0x333333), nullptr, page->apl_btn_link, page->apl_btn_linked);
    Rect(apple)->SetPosition({0, 10});
    page->appleVerificationProvider = &apple->object();
    UiRect* mail = Ui::CreateElement(card, "emailVerificationProvider", {820, 110});
    Rect(mail)->SetPosition({0, 130});
    ProviderRow(mail, "emailRow", "E-mail", 0, ACCENT, Open(out.verifyPage), page->mail_btn_link, page->mail_btn_linked, "VERIFY",
                "VERIFIED");
    page->emailVerificationProvider = &mail->object();

    // The profile entries of the menu's panel: username, friends and the inviter.
    MainMenuUIController* profile = out.profile;
    Caption(card, "profileCaption", "PROFILE", {0, 30}, 820);
    UiRect* fill = Ui::CreateElement(card, "fillUsername", {820, 110});
    Rect(fill)->SetPosition({0, -60});
    // The field spans -410 to 140 and its button 165 to 405, which fits the 820 wide element with
    // a gap of 25 between them. The referral entry below uses the same numbers.
    profile->set_username = Field(fill, "set_username", "Choose a username", {-135, 0}, {550, 110});
    MakeButton(fill, "setUsernameButton", "SET", {285, 0}, {240, 110}, GREEN, Call(profile, &MainMenuUIController::setUsername));
    profile->fillUsername = &fill->object();

    // Takes the same slot as fillUsername, at -60: the two are alternatives, and the profile
    // controller has to show one of them.
    UiRect* stats = Ui::CreateElement(card, "showInviteStats", {820, 110});
    Rect(stats)->SetPosition({0, -60});
    Text* friendsCaption = Body(stats, "friendsCaption", "Friends who joined:", 38, Color::White(), {0, 0.5f}, {0, 0}, {560, 60});
    friendsCaption->alignment = TextAlign::Left;
    profile->joinedFriends = Title(stats, "joinedFriends", "0", 52, ACCENT, {1, 0.5f}, {0, 0}, {240, 80});
    profile->joinedFriends->alignment = TextAlign::Right;
    profile->showInviteStats = &stats->object();

    UiRect* invited = Ui::CreateElement(card, "invitedBy", {820, 90});
    Rect(invited)->SetPosition({0, -170});
    Text* invitedCaption = Body(invited, "invitedCaption", "Invited by", 38, Color::White(), {0, 0.5f}, {0, 0}, {400, 60});
    invitedCaption->alignment = TextAlign::Left;
    profile->invitedByUsername = Title(invited, "invitedByUsername", "", 46, ACCENT, {1, 0.5f}, {0, 0}, {420, 80});
    profile->invitedByUsername->alignment = TextAlign::Right;
    profile->invitedBy = &invited->object();

    // Shares the slot at -170 with invitedBy in the same way: either the inviter is shown or the
    // question who it was.
    UiRect* referral = Ui::CreateElement(card, "requestReferralCodeNotification", {820, 110});
    Rect(referral)->SetPosition({0, -170});
    profile->referral_username = Field(referral, "referral_username", "Who invited you?", {-135, 0}, {550, 110});
    MakeButton(referral, "setReferralButton", "SET", {285, 0}, {240, 110}, GREEN, Call(profile, &MainMenuUIController::setReferral));
    profile->requestReferralCodeNotification = &referral->object();
    // Passed on as received, so it may be null.
    profile->userController = userController;

    MakeButton(card, "signOutButton", "SIGN OUT", {0, -450}, {520, 120}, SIGN_OUT_RED, Call(auth, &AuthController::AskForSignOut));
    MakeButton(card, "closeAccountButton", "CLOSE", {0, -620}, {420, 110}, MUTED, Close(out.accountPage));
    profile->accountPage = page;
    // The component is added while the page is still active, and its profile is set just
    // afterwards. The refresh that counts comes with each later opening.
    out.accountPage->AddComponent<ProfileOnShow>()->profile = profile;
    out.accountPageController = page;
    out.accountPage->SetActive(false);
}

// Runs after the other pages are built, because its three buttons capture the login, account and
// verification pages.
void BuildProfilePanel(AccountPages& out) {
    MainMenuUIController* profile = out.profile;
    Object* panel = &profile->object();

    UiRect* guest = Ui::CreateElement(panel, "sendToSignUp", {400, 190});
    // The guest view and the signed-up view both stretch over the whole panel, so the profile
    // controller must keep just one of them active.
    guest->Stretch();
    Body(guest, "caption", "Save your points", 30, Color::White(), {0.5f, 1}, {0, 0}, {400, 50}, true);
    Button* signIn = MakeButton(guest, "signInButton", "SIGN IN", {0, 0}, {360, 110}, GREEN, Open(out.loginPage));
    Rect(signIn)->Place({0.5f, 1}, {0, -60}, {360, 110});
    profile->sendToSignUp = &guest->object();

    UiRect* signedUp = Ui::CreateElement(panel, "signedUpProfile", {400, 190});
    signedUp->Stretch();
    profile->email = Body(signedUp, "email", "", 26, Color::Hex(0xC9CCE0), {0.5f, 1}, {0, 0}, {400, 40});
    profile->username = Title(signedUp, "username", "", 34, ACCENT, {0.5f, 1}, {0, -34}, {400, 50});
    auto* accountButton = signedUp->object().AddComponent<AccountSettingsButtonController>();
    Button* settings = MakeButton(signedUp, "settingsButton", "ACCOUNT", {0, 0}, {360, 100}, BLUE, Open(out.accountPage));
    Button* verify = MakeButton(signedUp, "verifyButton", "VERIFY E-MAIL", {0, 0}, {360, 100}, ACCENT, Open(out.verifyPage));
    // Both buttons get the same place, replacing the position given at creation.
    // AccountSettingsButtonController receives the two objects in order to choose which one is
    // seen.
    for (Button* b : {settings, verify}) {
        Rect(b)->Place({0.5f, 1}, {0, -88}, {360, 100});
        if (Text* t = LabelOf(b)) t->fontSize = 38;
    }
    accountButton->settingsButton = &settings->object();
    accountButton->verifyButton = &verify->object();
    profile->signedUpProfile = &signedUp->object();
}

// The overlay has a canvas of its own because sibling order counts only within one canvas, while
// the canvas order puts it above the pages whatever order they are in.
void BuildLoading(App& app, AccountPages& out) {
    Canvas* canvas = Ui::CreateCanvas(app, "AccountLoadingCanvas", REFERENCE, 0.5f, LOADING_ORDER);
    UiRect* overlay = ModalPanel(canvas, "loadingObject");
    LoadingMark(overlay, "ring", {170, 170});
    Title(overlay, "caption", "PLEASE WAIT", 56, Color::White(), {0.5f, 0.5f}, {0, -160}, {700, 90});
    out.loading = &overlay->object();
    out.loading->SetActive(false);
}

} // namespace

AccountPages BuildAccountPages(App& app, Canvas* menuCanvas, UserController* userController) {
    App::BuildScope scope(app);
    AccountPages out;
    Object* host = app.CreateObject("AuthController");
    // Added before the controller, so the service is already on the object when the AuthController
    // arrives.
    host->AddComponent<AuthenticationHTTPService>();
    AuthController* auth = host->AddComponent<AuthController>();
    out.auth = auth;

    Canvas* canvas = Ui::CreateCanvas(app, "AccountCanvas", REFERENCE, 0.5f, PAGES_ORDER);
    // Copies the menu's setting, so that the pages are fitted to the screen in the same way as the
    // menu behind them.
    canvas->fitStage = menuCanvas && menuCanvas->fitStage;
    // Top right; the scene may place it elsewhere.
    UiRect* panel = Ui::CreateElement(menuCanvas, "profilePanel", {400, 190});
    panel->Place({1, 1}, {-30, -20}, {400, 190});
    // Has to exist before BuildAccountPage, which writes the profile entries into it.
    out.profile = panel->object().AddComponent<MainMenuUIController>();
    // The forgot-password and verification pages come first because the login and account pages
    // hold Refs to them. That would also paint them underneath, so they are moved to the end of
    // the sibling order below.
    BuildForgotPage(canvas, out);
    BuildVerifyPage(canvas, out);
    BuildLoginPage(canvas, out, out.forgotPage);
    BuildAccountPage(canvas, out, userController);
    BuildProfilePanel(out);
    // The pages opened from other pages paint over them.
    for (Object* page : {out.forgotPage, out.verifyPage}) page->transform().SetSiblingIndex(1 << 20);
    BuildLoading(app, out);

    // The controller gets its pages only here, when they have all been built. Anything that makes
    // it act earlier would find these unset.
    auth->loadingObject = out.loading;
    auth->menuPage = &menuCanvas->object();
    auth->accountLoginPage = out.loginPage;
    auth->accountPage = out.accountPage;
    // Closes the loop between the two pages: the verification page is built first and could not be
    // given the account page then.
    out.verify->accountPage = out.accountPage;
    // The struct is returned by value and holds plain pointers. It owns none of the objects, so a
    // copy is cheap and dropping it destroys nothing.
    return out;
}

} // namespace skewer
