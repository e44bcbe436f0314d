#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/Event.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "protocol/AccountRecords.hpp"

namespace skewer {

class AuthenticationHTTPService;
class EmailAuthManager;
class InputField;
class PopupManager;
class ProviderAuthManager;

// The account side of the home screen: at each start it either fetches the server's settings for a
// guest or signs the stored account in silently, and it owns the handling of every sign-in result,
// the sign-in and sign-up forms, linking, the password reset, the e-mail verification and
// sign-out. The events below are how the rest of the game hears about accounts.
class AuthController : public Component {
public:
    // When a silent sign-in ends, in success or failure; each subscriber is called at most once.
    static inline StaticEvent<> OnSilentSignInCompleted;
    // When a guest start has its game settings; each subscriber is called at most once.
    static inline StaticEvent<> OnInitializedGuestWithConfig;
    // When an account is stored on the device for the first time (a guest signed in or up).
    static inline StaticEvent<> OnNewAccountConnected;
    // After a completed sign-out.
    static inline StaticEvent<> OnAccountSignedOut;
    static inline StaticEvent<> OnAccountVerifiedOrLinked;

    // The controller of the home screen now showing; empty between screens.
    static Instance<AuthController> instance;

    // Raise the start-up event, then drop its subscribers: each start of the home screen
    // subscribes anew.
    static void callSilentSignInCompleted() {
        OnSilentSignInCompleted.Invoke();
        OnSilentSignInCompleted.Reset();
    }
    static void callInitializeGuestWithConfig() {
        OnInitializedGuestWithConfig.Invoke();
        OnInitializedGuestWithConfig.Reset();
    }

    // Set in the scene.
    Ref<PopupManager> popupManager;
    Ref<Object> loadingObject;
    Ref<Object> menuPage;
    Ref<Object> accountLoginPage;
    Ref<Object> accountPage;
    Ref<Object> login_error_email, login_error_pass, signup_error_email, signup_error_pass, signup_error_repeat,
        forgot_email_error;
    Ref<InputField> login_email, login_password, forgot_pass_email, signup_email, signup_password,
        signup_repeat_password, verify_email_code;

    std::string emailVal, passwordVal, repeatPasswordVal, verificationCodeVal;
    bool isSilentLogin = false;
    bool isSignUp = false;
    std::string usedProvider;

    AuthController();
    ~AuthController() override;

    EmailAuthManager* emailAuthManager() const { return emailAuthManager_.get(); }
    ProviderAuthManager* providerAuthManager() const { return providerAuthManager_.get(); }

    void doSilentSignInOrFetchConfig();
    void handleAuthResponse(std::optional<AuthenticationResponse> resp);
    void handleEmailAuthResponse(std::optional<AuthenticationResponse> resp);
    void sendToMenu();
    void setLoading(bool isLoading);

    // Field capture, bound to the fields' change events with their identifiers.
    void emailValueChanged(const std::string& fieldId);
    void passValueChanged(const std::string& fieldId);
    void repeatPassValueChanged(const std::string& fieldId);
    void verificationCodeValueChanged(const std::string& fieldId);

    // "EMAIL_SIGNIN", "EMAIL_SIGNUP", "GOOGLE", "FACEBOOK".
    void SignIn(const std::string& provider);
    void AskForSignOut();
    void SignOut();
    void clearErrors();

    void linkGoogle(std::function<void(std::optional<User>)> accountLinkedCallback);
    void linkFacebook(std::function<void(std::optional<User>)> accountLinkedCallback);
    void requestResetPassword(std::function<void(bool)> completionCallback);
    int getPasswordResetSecondsLeft();
    void requestEmailVerification(std::function<void(bool)> completionCallback);
    void verifyEmailWithCode(std::function<void(bool)> completionCallback);
    int getEmailVerificationSecondsLeft();

protected:
    void Start() override;

private:
    enum class Flow { Provider, Email };
    void HandleResult(std::optional<AuthenticationResponse> resp, Flow flow);
    void ReportProviderFailure(const std::optional<AuthenticationResponse>& resp);
    void ReportEmailFailure(const std::optional<AuthenticationResponse>& resp);
    void Link(bool google, std::function<void(std::optional<User>)> callback);
    // An account that the stored one does not explain: the session is ended at the server.
    void AbandonSession();
    void ClearPasswords();
    // The stored e-mail account for a verification; a popup says why there is none.
    std::optional<User> StoredEmailAccount(const char* noAccountBody);
    void Popup(const std::string& title, const std::string& body);
    bool ShowMark(const Ref<Object>& mark);

    std::unique_ptr<EmailAuthManager> emailAuthManager_;
    std::unique_ptr<ProviderAuthManager> providerAuthManager_;
    Ref<AuthenticationHTTPService> authHTTPService;
};

} // namespace skewer
