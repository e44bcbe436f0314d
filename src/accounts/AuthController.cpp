/*
 * Runs sign-in, sign-up, sign-out, provider linking, password reset and e-mail verification
 * between the forms, the two authentication managers and AccountManager. Start builds the
 * managers, and once the provider side is ready a stored account is signed in silently or a guest
 * start runs. The form handlers keep the typed values that later requests read. Sign-in answers of
 * both flows meet in HandleResult, which stores the account or reports the failure and then resets
 * the state. isSilentLogin, isSignUp and usedProvider describe the request under way, so they must
 * be set before it starts.
 */
#include "accounts/AuthController.hpp"

#include <map>
#include <stdexcept>

#include "accounts/EmailAuthManager.hpp"
#include "accounts/ProviderAuthManager.hpp"
#include "economy/AccountManager.hpp"
#include "engine/ui/Ui.hpp"
#include "types/Log.hpp"
#include "api_client/AuthenticationHTTPService.hpp"
#include "shell/PopupManager.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/FailureCodes.hpp"

namespace skewer {

Instance<AuthController> AuthController::instance;

namespace {

const char* OOPS = "Oops..";
const char* NETWORK_BODY = "We could not connect to the servers. Check your connection or try again later.";
const char* UNKNOWN_BODY = "An unknown error occurred. Please try again later.";
const char* SOMETHING_WRONG_BODY = "Something went wrong. Please try again later.";
const char* REQUEST_UNKNOWN_BODY = "An unknown error occurred while processing your request.";
const char* INVALID_EMAIL_TITLE = "Invalid email";
const char* INVALID_EMAIL_BODY = "The input email address is invalid or the requested user does not exist.";
const char* NON_EMAIL_VERIFY_BODY =
    "Your account has been created through a sign in provider other than email. Therefore you do not need to verify your email.";

struct Message {
    const char* title;
    const char* body;
};

// Messages for a failed Google or Facebook sign-in, by failure code. A code without an entry gets
// the general "something went wrong" text in ReportProviderFailure.
const std::map<std::string, Message>& ProviderFailures() {
    static const std::map<std::string, Message> m{
        {"UNKNOWN_ERROR", {OOPS, UNKNOWN_BODY}},
        {"FB_COULD_NOT_LOGIN",
         {OOPS, "Could not connect your Facebook account. Make sure you are logged into your Facebook account on the device or "
                "try restarting/reinstalling the game."}},
        {"NETWORK_ERROR", {OOPS, NETWORK_BODY}},
        {failure::NON_LINKED_PROVIDER,
         {"Wrong provider",
          "An account was found but the sign in provider is different. If for example, you created your account with Google, "
          "you cannot sign in with Facebook unless you link that provider in the account first."}},
        {failure::FB_NO_EMAIL,
         {"Email is required",
          "Your Facebook account does not have an email address linked yet. Please add an email address in your Facebook "
          "settings or use another sign in provider."}},
        {"G_COULD_NOT_SIGNIN",
         {OOPS, "Could not connect your Google account. Try using another provider or restart/reinstall the game."}},
        {failure::WRONG_PROVIDER, {OOPS, "The provider you are trying to sign in with is invalid."}},
    };
    return m;
}

// The codes for a malformed e-mail, password or repeated password are absent on purpose of the
// flow: ReportEmailFailure marks the field for those before it looks here.
const std::map<std::string, Message>& EmailFailures() {
    static const std::map<std::string, Message> m{
        {failure::USER_DOES_NOT_EXIST, {OOPS, "The requested user does not exist. Please create an account first."}},
        {"NETWORK_ERROR", {OOPS, NETWORK_BODY}},
        {failure::WRONG_PASSWORD, {"Incorrect password", "The password is incorrect, please try again."}},
        {failure::USER_ALREADY_REGISTERED, {"Account already exists", "An account has already been registered with that email address."}},
    };
    return m;
}

// Looked up by requestResetPassword, which shows no popup for a code that has no entry.
const std::map<std::string, Message>& ResetFailures() {
    static const std::map<std::string, Message> m{
        {failure::CANNOT_REQUEST_RESET_YET, {"Too many requests..", "You cannot request another password reset yet!"}},
        {failure::CANNOT_RESET_PASSWORD_IN_NON_EMAIL_ACCOUNTS,
         {"Not allowed",
          "Your account has been created through a sign in provider other than email. Therefore you cannot control your password."}},
        {failure::INVALID_EMAIL, {INVALID_EMAIL_TITLE, INVALID_EMAIL_BODY}},
        {failure::USER_DOES_NOT_EXIST, {INVALID_EMAIL_TITLE, INVALID_EMAIL_BODY}},
        {"NETWORK_ERROR", {OOPS, NETWORK_BODY}},
        {"UNKNOWN_ERROR", {OOPS, REQUEST_UNKNOWN_BODY}},
    };
    return m;
}

// The failures of the verification request (`request`) and of the verification with a code.
std::optional<Message> VerificationFailure(const std::string& code, bool request) {
    // Only failures that read the same in both steps belong here; those of a single step are
    // tested below with `request`.
    static const std::map<std::string, Message> both{
        {"UNKNOWN_ERROR", {OOPS, REQUEST_UNKNOWN_BODY}},
        {failure::INVALID_EMAIL, {INVALID_EMAIL_TITLE, INVALID_EMAIL_BODY}},
        {failure::USER_DOES_NOT_EXIST, {INVALID_EMAIL_TITLE, INVALID_EMAIL_BODY}},
        {"NETWORK_ERROR", {OOPS, NETWORK_BODY}},
        {failure::EMAIL_ALREADY_VERIFIED, {"Email already verified", "Your email has already been verified!"}},
        {failure::CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS, {"Not allowed", NON_EMAIL_VERIFY_BODY}},
    };
    if (auto it = both.find(code); it != both.end()) return it->second;
    // The "too soon" code has a message only for the request, and the two code failures below only
    // for the verification. In the other step they give null, and the caller then shows no popup.
    if (request && code == failure::CANNOT_REQUEST_VERIFICATION_YET)
        return Message{"Too many requests..", "You cannot request another email verification yet!"};
    if (!request && code == failure::INVALID_CODE)
        return Message{"Invalid code", "The verification code you provided does not have the correct format."};
    if (!request && code == failure::INCORRECT_CODE) return Message{"Incorrect code", "The verification code you provided is not correct."};
    return std::nullopt;
}

// An empty or unlisted code falls through to the last sentence. Link relies on this and passes ""
// when there is no failure code to explain.
std::string LinkFailureBody(const std::string& code, bool google) {
    const std::string name = google ? "Google" : "Facebook";
    if (code == failure::ACCOUNT_EXISTS_WITH_PROVIDER) return "This " + name + " account has already been used to register a different account.";
    if (code == failure::PROVIDER_USED_FOR_SIGNUP)
        return "You cannot link with " + name + " since you have used it for Sign Up. Please try another Sign In provider.";
    if (code == failure::PROVIDER_ALREADY_LINKED)
        return "You have already linked a " + name +
               " account. You may only link one account from each provider. Please try another one.";
    return "An unknown error occurred while linking with " + name + ". Please try again later.";
}

// No answer and an answer without a message both give "", so a caller that must tell them apart
// has to test the answer itself.
std::string CodeOf(const std::optional<AuthenticationResponse>& resp) {
    return resp && resp->ErrorMessage ? *resp->ErrorMessage : std::string();
}

bool SameEmail(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // A missing address equals nothing, not even another missing one, so two records without an
    // e-mail never pass as the same account.
    if (!a || !b || a->size() != b->size()) return false;
    // Compared byte by byte without regard to case: "Ann" matches "aNN", while "Anna" already
    // failed on its length. The cast to unsigned char is needed because std::tolower is undefined
    // for negative char values.
    for (std::size_t i = 0; i < a->size(); ++i)
        if (std::tolower(static_cast<unsigned char>((*a)[i])) != std::tolower(static_cast<unsigned char>((*b)[i]))) return false;
    return true;
}

// The game data a returning or linked account keeps: the device's own while pending points wait
// for their synchronisation (they were earned against it), else the server's.
std::optional<GameUserData> GameDataToKeep(const std::optional<GameUserData>& fromServer) {
    if (AccountManager::HasPointsWaiting()) return std::nullopt;
    return fromServer;
}

} // namespace

// Constructor and destructor are defined here, where the full types of both managers are included,
// so that the managers can be destroyed.
AuthController::AuthController() = default;
AuthController::~AuthController() = default;

void AuthController::Start() {
    instance = this;
    authHTTPService = object().GetComponent<AuthenticationHTTPService>();
    // A manager refuses to be built by throwing std::invalid_argument. Start then ends early and a
    // manager pointer can stay null, which is why the form, sign-out, link and reset methods test
    // the pointers before use.
    try {
        emailAuthManager_ = std::make_unique<EmailAuthManager>(authHTTPService.get());
        providerAuthManager_ = std::make_unique<ProviderAuthManager>(authHTTPService.get());
    } catch (const std::invalid_argument& e) {
        Log::Error(std::string("the account start-up cannot run: ") + e.what());
        return;
    }
    Ref<AuthController> self(this);
    // The start-up goes on only from this callback, so neither the silent sign-in nor the guest
    // start runs before the provider manager reports back.
    providerAuthManager_->Initialize([self] {
        if (self) self->doSilentSignInOrFetchConfig();
    });
    clearErrors();
}

void AuthController::doSilentSignInOrFetchConfig() {
    // A stored account that cannot be read is of no use to any path: the guest start runs.
    if (EncryptedSave::hasKey(AccountManager::SAVED_ACCOUNT_KEY) && !AccountManager::hasLocalAccountData()) {
        // The key exists but its content gave no account. Deleting it makes the device a plain
        // guest, and the next start does not meet the same value again.
        Log::Error("the stored account cannot be read; it is deleted and the game starts as a guest");
        EncryptedSave::deleteKey(AccountManager::SAVED_ACCOUNT_KEY);
    }
    const std::optional<User> stored = AccountManager::fetchLocalAccountData();
    if (!stored) {
        // The guest start waits for the server's configuration when there is a service to ask, and
        // runs at once when there is none. Its callback touches no member, so it needs no Ref to
        // this object.
        if (AuthenticationHTTPService* service = authHTTPService.get())
            service->FetchServerConfig([] { callInitializeGuestWithConfig(); });
        else
            callInitializeGuestWithConfig();
        return;
    }
    // Set before the request goes out, since HandleResult reads it to keep a failure quiet and to
    // stay off the menu. It is cleared there once the answer has been dealt with.
    isSilentLogin = true;
    // An account stored without a login provider gives "" here and ends in the last branch.
    const std::string provider = stored->currentLoginProvider.value_or("");
    Ref<AuthController> self(this);
    if (provider == "email") {
        // The e-mail manager may answer with null, the provider manager always with a response;
        // HandleResult takes an optional to serve both.
        emailAuthManager_->SignInWithEmailSilently([self](std::optional<AuthenticationResponse> r) {
            if (self) self->handleEmailAuthResponse(std::move(r));
        });
    } else if (provider == "facebook") {
        providerAuthManager_->SignInWithFacebookSilently([self](AuthenticationResponse r) {
            if (self) self->handleAuthResponse(std::move(r));
        });
    } else if (provider == "google") {
        providerAuthManager_->SignInWithGoogleSilently([self](AuthenticationResponse r) {
            if (self) self->handleAuthResponse(std::move(r));
        });
    } else {
        // Never stored by this game; counted as a failed silent sign-in so the start-up ends.
        Log::Error("the stored account's provider \"" + provider + "\" is unknown; the silent sign-in counts as failed");
        // With isSilentLogin set, a null answer takes the silent failure path: the start-up is
        // completed, with no popup.
        handleAuthResponse(std::nullopt);
    }
}

void AuthController::handleAuthResponse(std::optional<AuthenticationResponse> resp) { HandleResult(std::move(resp), Flow::Provider); }
void AuthController::handleEmailAuthResponse(std::optional<AuthenticationResponse> resp) { HandleResult(std::move(resp), Flow::Email); }

// The one place where a sign-in ends. An answer is first checked against the stored account, then
// stored or reported, and only then are the passwords, the request flags and the loading sign
// reset. The reports read isSignUp and the storing reads usedProvider, so the resets must stay
// last.
void AuthController::HandleResult(std::optional<AuthenticationResponse> resp, Flow flow) {
    const bool silent = isSilentLogin;
    if (resp && resp->Succeeded) {
        // With nothing stored, any named user is accepted. With a stored account the e-mails must
        // match, so an answer for another player cannot overwrite this one's data.
        const std::optional<User> stored = AccountManager::fetchLocalAccountData();
        // A success must name the account: no user, or another one than the stored account, is
        // nothing the device can keep.
        if (!resp->User || (stored && !SameEmail(stored->Email, resp->User->Email))) {
            Log::Error("a sign-in answer names no account or another one than the stored account; it is not kept");
            // The session just opened belongs to an account that is not kept, so it is closed. The
            // answer then becomes an error and takes the ordinary failure path: quiet when silent,
            // otherwise the unknown-error popup in either flow.
            AbandonSession();
            resp = AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR");
        }
    }
    if (resp && resp->Succeeded) {
        // A silent provider sign-in counts as returning even if no account is stored by now. It
        // never went through SignIn, so usedProvider is empty and SetAccount would record an
        // account without its provider.
        const bool returning = AccountManager::hasLocalAccountData() || (flow == Flow::Provider && silent);
        if (returning) {
            // May pass null as game data, when points still wait to be synchronised; see
            // GameDataToKeep.
            AccountManager::UpdateAccount(resp->User, GameDataToKeep(resp->GameUserData));
        } else {
            // A new account on this device takes the server's game data as it comes, with no check
            // for waiting points. usedProvider still holds what SignIn set.
            AccountManager::SetAccount(resp->User, flow == Flow::Provider ? usedProvider : "email", resp->GameUserData);
            // Raised after SetAccount, so listeners find the new account already in place.
            OnNewAccountConnected.Invoke();
        }
        // A Google or Facebook account keeps no e-mail credentials on the device.
        if (flow == Flow::Provider) EmailAuthManager::deleteLocalAccount();
        if (silent)
            callSilentSignInCompleted();
        else
            sendToMenu();
    } else if (silent) {
        // A silent failure completes the start-up just as a success does. Nothing is deleted here,
        // so the stored account is still there at the next start.
        callSilentSignInCompleted();
    } else if (flow == Flow::Provider) {
        ReportProviderFailure(resp);
    } else {
        ReportEmailFailure(resp);
    }
    const std::string code = CodeOf(resp);
    // These are the codes ReportEmailFailure answers with a mark beside a field. The player
    // corrects that field, so the typed passwords stay. A new marked code has to be added in both
    // places.
    const bool inlineMark = code == failure::INVALID_EMAIL || code == failure::INVALID_PASSWORD || code == "INVALID_REPEAT_PASSWORD";
    // Every other loud e-mail answer, including success and no answer at all, empties the password
    // fields.
    if (flow == Flow::Email && !silent && !inlineMark) ClearPasswords();
    isSilentLogin = false;
    if (flow == Flow::Provider) usedProvider.clear();
    if (flow == Flow::Email) isSignUp = false;
    setLoading(false);
}

// Ends a session whose account is not kept: the e-mail credentials on the device go first, then
// the server is told. The result of that sign-out is ignored, as nothing depends on it.
void AuthController::AbandonSession() {
    EmailAuthManager::deleteLocalAccount();
    if (AuthenticationHTTPService* service = authHTTPService.get()) service->SignOut([](AuthenticationResponse) {});
}

void AuthController::ReportProviderFailure(const std::optional<AuthenticationResponse>& resp) {
    const std::string code = CodeOf(resp);
    // This code ends without a popup.
    if (resp && code == "UNKNOWN_SILENT_FB_ERROR") return;
    const auto& table = ProviderFailures();
    // No answer, an answer without a code and an unlisted code all end in the same general text.
    if (auto it = table.find(code); resp && it != table.end())
        Popup(it->second.title, it->second.body);
    else
        Popup(OOPS, SOMETHING_WRONG_BODY);
}

void AuthController::ReportEmailFailure(const std::optional<AuthenticationResponse>& resp) {
    // No answer has a text of its own; an answer with an unlisted code gets the unknown-error text
    // at the end.
    if (!resp) {
        Popup(OOPS, SOMETHING_WRONG_BODY);
        return;
    }
    const std::string code = CodeOf(resp);
    if (code == failure::INVALID_EMAIL) {
        // Login and sign-up have separate marks for the same mistake, and isSignUp tells which
        // form sent the request.
        ShowMark(isSignUp ? signup_error_email : login_error_email);
    } else if (code == failure::INVALID_PASSWORD) {
        ShowMark(isSignUp ? signup_error_pass : login_error_pass);
    } else if (code == "INVALID_REPEAT_PASSWORD") {
        ShowMark(signup_error_repeat);
    } else if (auto it = EmailFailures().find(code); it != EmailFailures().end()) {
        Popup(it->second.title, it->second.body);
    } else {
        Popup(OOPS, UNKNOWN_BODY);
    }
}

void AuthController::sendToMenu() {
    // All pages go off first, the menu included. Switching the menu on again then refreshes what
    // it shows when enabled, even if it was already open.
    for (const Ref<Object>* page : {&menuPage, &accountLoginPage, &accountPage})
        if (*page) (*page)->SetActive(false);
    if (menuPage) menuPage->SetActive(true);
}

void AuthController::setLoading(bool isLoading) {
    if (loadingObject) loadingObject->SetActive(isLoading);
}

void AuthController::clearErrors() {
    for (const Ref<Object>* mark : {&login_error_email, &login_error_pass, &signup_error_email, &signup_error_pass,
                                    &signup_error_repeat, &forgot_email_error})
        if (*mark) (*mark)->SetActive(false);
}

bool AuthController::ShowMark(const Ref<Object>& mark) {
    if (!mark) return false;
    mark->SetActive(true);
    return true;
}

void AuthController::ClearPasswords() {
    // The kept values are cleared here directly, because the fields below are emptied without
    // raising their change handlers.
    passwordVal.clear();
    repeatPasswordVal.clear();
    for (const Ref<InputField>* field : {&login_password, &signup_password, &signup_repeat_password})
        if (*field) (*field)->SetTextWithoutNotify("");
}

void AuthController::Popup(const std::string& title, const std::string& body) {
    // A popup manager set on this object wins over the shared instance.
    PopupManager* popups = popupManager ? popupManager.get() : PopupManager::instance.get();
    if (!popups) {
        // Without any popup service only the title is logged, so the message is lost to the player
        // but not to the log.
        Log::Error("no popup service for: " + title);
        return;
    }
    popups->ShowPopup(PopupType::Info, title, body, nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
}

// ---- the forms ----

namespace {
std::string TextOf(const Ref<InputField>& field) { return field ? field->text() : std::string(); }
} // namespace

// One value serves all three e-mail fields and holds the last one edited: typing in the
// forgot-password field replaces what was typed for the login. SignIn and requestResetPassword
// read it. An unknown field id empties it.
void AuthController::emailValueChanged(const std::string& fieldId) {
    if (fieldId == "LOGIN_EMAIL") emailVal = TextOf(login_email);
    else if (fieldId == "FORGOT_PASS_EMAIL") emailVal = TextOf(forgot_pass_email);
    else if (fieldId == "SIGNUP_EMAIL") emailVal = TextOf(signup_email);
    else emailVal.clear();
}

// Shared by login and sign-up in the same way; an unknown id leaves no password behind.
void AuthController::passValueChanged(const std::string& fieldId) {
    if (fieldId == "LOGIN_PASSWORD") passwordVal = TextOf(login_password);
    else if (fieldId == "SIGNUP_PASSWORD") passwordVal = TextOf(signup_password);
    else passwordVal.clear();
}

void AuthController::repeatPassValueChanged(const std::string& fieldId) {
    repeatPasswordVal = fieldId == "SIGNUP_REPEAT_PASSWORD" ? TextOf(signup_repeat_password) : std::string();
}

void AuthController::verificationCodeValueChanged(const std::string& fieldId) {
    verificationCodeVal = fieldId == "VERIFICATION_CODE" ? TextOf(verify_email_code) : std::string();
}

// The loading sign goes up first, so each path has to take it down: the early exits do so here,
// and a request that was started does so through HandleResult.
void AuthController::SignIn(const std::string& provider) {
    setLoading(true);
    if (!emailAuthManager_ || !providerAuthManager_) {
        setLoading(false);
        return;
    }
    Ref<AuthController> self(this);
    auto email = [self](std::optional<AuthenticationResponse> r) {
        if (self) self->handleEmailAuthResponse(std::move(r));
    };
    auto byProvider = [self](AuthenticationResponse r) {
        if (self) self->handleAuthResponse(std::move(r));
    };
    if (provider == "EMAIL_SIGNIN") {
        // Marks from the last try are removed first, so that only the mistakes of this one show.
        clearErrors();
        emailAuthManager_->SignInWithEmail(emailVal, passwordVal, email);
    } else if (provider == "EMAIL_SIGNUP") {
        clearErrors();
        // Set before the call, as the answer uses it to pick the form whose fields are marked.
        // HandleResult sets it back.
        isSignUp = true;
        emailAuthManager_->SignUpWithEmail(emailVal, passwordVal, repeatPasswordVal, email);
    } else if (provider == "GOOGLE") {
        // Remembered for HandleResult, which stores it with a new account; the answer itself is
        // not asked which provider was used.
        usedProvider = ProviderAuthManager::GOOGLE;
        providerAuthManager_->SignInWithGoogle(byProvider);
    } else if (provider == "FACEBOOK") {
        usedProvider = ProviderAuthManager::FACEBOOK;
        providerAuthManager_->SignInWithFacebook(byProvider);
    } else {
        // No request was started, so no answer would ever take the loading sign down.
        setLoading(false);
    }
}

// ---- sign-out ----

void AuthController::AskForSignOut() {
    PopupManager* popups = popupManager ? popupManager.get() : PopupManager::instance.get();
    if (!popups) return;
    Ref<AuthController> self(this);
    popups->ShowPopup(PopupType::Question, "Confirm Sign Out?",
                      "If you sign out, any unsaved game progress or points will be deleted. Make sure your points are "
                      "synchronized before signing out.",
                      [self] {
                          if (self) self->SignOut();
                      },
                      nullptr, nullptr, nullptr, nullptr, IconStyle::NONE);
}

void AuthController::SignOut() {
    const std::optional<User> stored = AccountManager::fetchLocalAccountData();
    // Tested before the loading sign goes up: with nothing to sign out of, or no managers, the
    // call leaves no trace.
    if (!stored || !emailAuthManager_ || !providerAuthManager_) return;
    setLoading(true);
    Ref<AuthController> self(this);
    // Removing the account and raising the event come before the test of self. The sign-out has
    // happened by then, so the device must forget the account even if this object is gone; only
    // the menu and the loading sign need it.
    auto done = [self](bool hasSignedOut) {
        if (hasSignedOut) {
            AccountManager::RemoveAccount();  // the kept e-mail credentials go with it
            OnAccountSignedOut.Invoke();
        }
        if (!self) return;
        if (hasSignedOut) self->sendToMenu();
        self->setLoading(false);
    };
    const std::string provider = stored->currentLoginProvider.value_or("");
    if (provider == "email") {
        emailAuthManager_->SignOutFromEmail(done);
    } else if (provider == "google") {
        providerAuthManager_->SignOutFromGoogle(done);
    } else if (provider == "facebook") {
        providerAuthManager_->SignOutFromFacebook(done);
    } else if (AuthenticationHTTPService* service = authHTTPService.get()) {
        // An account with an unlisted provider can still be signed out: the service is asked
        // directly and its answer reduced to the yes or no that `done` takes.
        service->SignOut([done](AuthenticationResponse r) { done(r.Succeeded); });
    } else {
        // Nobody could be asked, so this counts as a failed sign-out and the account is kept.
        done(false);
    }
}

// ---- linking ----

void AuthController::linkGoogle(std::function<void(std::optional<User>)> accountLinkedCallback) {
    Link(true, std::move(accountLinkedCallback));
}
void AuthController::linkFacebook(std::function<void(std::optional<User>)> accountLinkedCallback) {
    Link(false, std::move(accountLinkedCallback));
}

// Links a second provider to the stored account. The checks that fail before a request is sent
// show a popup and answer null; otherwise the answer is stored and the callback gets the account.
void AuthController::Link(bool google, std::function<void(std::optional<User>)> callback) {
    const std::string title = google ? "Could not link Google" : "Could not link Facebook";
    const std::string notSignedIn = google ? "You must be logged in to link sign in providers to your account."
                                           : "You must be signed in to link sign in providers to your account.";
    // Lets the paths below answer without testing each time whether a callback was given.
    auto answer = [callback](std::optional<User> user) {
        if (callback) callback(std::move(user));
    };
    // A link acts on the session's account: without a sign-in of this run there is none.
    if (!EncryptedSave::hasKey(AccountManager::SAVED_ACCOUNT_KEY) || !AccountManager::hasActiveSignIn) {
        Popup(title, notSignedIn);
        return answer(std::nullopt);
    }
    const std::optional<User> stored = AccountManager::fetchLocalAccountData();
    // The key was there, but the account could not be read or the managers were not built. The
    // empty code selects the general link failure text.
    if (!stored || !providerAuthManager_) {
        Popup(title, LinkFailureBody("", google));
        return answer(std::nullopt);
    }
    setLoading(true);
    Ref<AuthController> self(this);
    // `stored` is captured as it was when the link began, so the answer is compared with the
    // account the player meant to link.
    auto result = [self, google, title, answer, stored](AuthenticationResponse resp) {
        const bool sameAccount = resp.User && SameEmail(resp.User->Email, stored->Email);
        if (resp.Succeeded && sameAccount) {
            // Order matters: the account is updated first, so that the callback and then the
            // listeners of the event see the new provider. The update does not depend on self, so
            // a link that succeeded is kept even if this object is gone.
            AccountManager::UpdateAccount(resp.User, GameDataToKeep(resp.GameUserData));
            answer(AccountManager::GetAccount());
            if (self) self->setLoading(false);
            OnAccountVerifiedOrLinked.Invoke();
            return;
        }
        if (!self) return;
        self->setLoading(false);
        // A success that names no account or another one is treated as a failure. It carries no
        // failure code, so "" is passed and the general text shows.
        self->Popup(title, LinkFailureBody(resp.Succeeded ? "" : resp.ErrorMessage.value_or(""), google));
        answer(std::nullopt);
    };
    if (google)
        providerAuthManager_->LinkGoogleSignIn(result);
    else
        providerAuthManager_->LinkFacebookSignIn(result);
}

// ---- reset and verification ----

void AuthController::requestResetPassword(std::function<void(bool)> completionCallback) {
    // Without the manager the callback is not called, so a caller must not wait for it.
    if (!emailAuthManager_) return;
    setLoading(true);
    Ref<AuthController> self(this);
    // Uses the e-mail typed last, which on this page comes from the FORGOT_PASS_EMAIL field.
    emailAuthManager_->RequestResetPassword(emailVal, [self, completionCallback](std::optional<AuthenticationResponse> r) {
        if (!self) return;
        const bool ok = r && r->Succeeded;
        // Called for success and failure alike, before any popup. On success the page reads the
        // new cooldown here and starts its countdown.
        if (completionCallback) completionCallback(ok);
        if (!ok)
            if (auto it = ResetFailures().find(CodeOf(r)); it != ResetFailures().end()) self->Popup(it->second.title, it->second.body);
        self->setLoading(false);
    });
}

int AuthController::getPasswordResetSecondsLeft() {
    // The pages treat -1 like an elapsed cooldown.
    return emailAuthManager_ ? emailAuthManager_->getSecondsUntilPasswordReset() : -1;
}
int AuthController::getEmailVerificationSecondsLeft() {
    return emailAuthManager_ ? emailAuthManager_->getSecondsUntilEmailVerification() : -1;
}

// Gives the stored account if it may use e-mail verification. Otherwise it has already told the
// player why, so callers just return on null, without calling their own callback.
std::optional<User> AuthController::StoredEmailAccount(const char* noAccountBody) {
    std::optional<User> account = AccountManager::fetchLocalAccountData();
    if (!account) {
        Popup("No account detected", noAccountBody);
        return std::nullopt;
    }
    // Tests `provider`, not `currentLoginProvider`: an account with "email" here passes even if it
    // is signed in through "google" at the moment.
    if (account->provider.value_or("") != "email") {
        Popup("Cannot request verification", NON_EMAIL_VERIFY_BODY);
        return std::nullopt;
    }
    return account;
}

void AuthController::requestEmailVerification(std::function<void(bool)> completionCallback) {
    const std::optional<User> account =
        StoredEmailAccount("You need to be signed in with an email account to request an email verification.");
    if (!account || !emailAuthManager_) return;
    setLoading(true);
    Ref<AuthController> self(this);
    emailAuthManager_->RequestEmailVerification(
        account->Email.value_or(""), [self, completionCallback](std::optional<AuthenticationResponse> r) {
            if (!self) return;
            const bool ok = r && r->Succeeded;
            // The page acts first, by starting its countdown or closing itself; the popup with the
            // reason comes after.
            if (completionCallback) completionCallback(ok);
            if (!ok)
                if (auto m = VerificationFailure(CodeOf(r), true)) self->Popup(m->title, m->body);
            self->setLoading(false);
        });
}

void AuthController::verifyEmailWithCode(std::function<void(bool)> completionCallback) {
    const std::optional<User> account =
        StoredEmailAccount("You need to be signed in with an email account to verify your email address.");
    if (!account || !emailAuthManager_) return;
    setLoading(true);
    Ref<AuthController> self(this);
    emailAuthManager_->VerifyEmailAccount(
        account->Email.value_or(""), verificationCodeVal, [self, completionCallback](std::optional<AuthenticationResponse> r) {
            const bool ok = r && r->Succeeded;
            // Done before the test of self, so a confirmed e-mail is stored even if this object
            // has gone meanwhile.
            if (ok) AccountManager::UpdateAccount(r->User, GameDataToKeep(r->GameUserData));
            if (!self) return;
            // The verification page now reopens the account page, which reads the account updated
            // above; calling this before the update would show the old state. The event follows,
            // and with it the menu's button changes.
            if (completionCallback) completionCallback(ok);
            if (ok)
                OnAccountVerifiedOrLinked.Invoke();
            else if (auto m = VerificationFailure(CodeOf(r), false))
                self->Popup(m->title, m->body);
            self->setLoading(false);
        });
}

} // namespace skewer
