#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "economy/AccountManager.hpp"
#include "engine/Object.hpp"
#include "types/DateTime.hpp"
#include "types/Json.hpp"
#include "protocol/AccountRecords.hpp"
#include "api_client/AuthenticationHTTPService.hpp"

namespace skewer {

// The credentials of the e-mail account signed in on this device, kept encrypted.
struct LocalAccountData {
    std::string email;
    std::string password;
};
void to_json(Json& j, const LocalAccountData& v);
bool from_json(const Json& j, LocalAccountData& v);

// The client side of e-mail accounts: sign-up, sign-in, the silent sign-in with the kept
// credentials, password-reset and verification mails (each with a five-minute cooldown for the
// device), verification with a code, and sign-out. Every input is checked here before a request;
// every outcome reaches the caller once as an AuthenticationResponse. Owned by the AuthController
// that made it; answers that arrive after it is gone are dropped.
class EmailAuthManager {
public:
    using Callback = std::function<void(std::optional<AuthenticationResponse>)>;

    static constexpr const char* LOCAL_ACCOUNT_KEY = AccountManager::LOCAL_CREDENTIALS_KEY;
    static constexpr const char* RESET_PASSWORD_KEY = "resetPassword";
    static constexpr const char* VERIFY_EMAIL_KEY = "verifyEmail";

    // Fails with "AuthService cannot be null" without a service.
    explicit EmailAuthManager(AuthenticationHTTPService* authHTTPService);
    ~EmailAuthManager();
    EmailAuthManager(const EmailAuthManager&) = delete;
    EmailAuthManager& operator=(const EmailAuthManager&) = delete;

    void SignUpWithEmail(const std::string& email, const std::string& password, const std::string& passwordRepeat,
                         Callback signInCompleted);
    void SignInWithEmail(const std::string& email, const std::string& password, Callback signInCompleted);
    // Calls back with no response when no credentials are kept.
    void SignInWithEmailSilently(Callback signInCompleted);
    void RequestResetPassword(const std::string& email, Callback resetRequestCompleted);
    void RequestEmailVerification(const std::string& email, Callback resetRequestCompleted);
    void VerifyEmailAccount(const std::string& email, const std::string& verificationCode, Callback verificationCompleted);
    // Asks the server whatever is kept (a sign-out is always possible); deletes the credentials when
    // it confirms.
    void SignOutFromEmail(std::function<void(bool)> signOutCompleted);

    bool CanRequestPasswordReset();
    bool CanRequestEmailVerification();
    int getSecondsUntilPasswordReset();
    int getSecondsUntilEmailVerification();
    // Seconds left of a cooldown, or -1 when none runs. Never more than the cooldown's length: a
    // stamp in the future (the clock was set back) is pulled back to now.
    int getSecondsUntil(const std::string& requestName);

    static void saveLocalAccountData(const LocalAccountData& data);
    static std::optional<LocalAccountData> fetchLocalAccountData();
    static bool hasLocalAccountData();
    static void deleteLocalAccount();
    static void setTimestamp(const std::string& key);
    static DateTime getTimestamp(const std::string& key);

    const int REQUEST_DELAY_MINUTES = 5;

private:
    void mailSignIn(const std::string& email, const std::string& password, bool isSignUp,
                    std::function<void(AuthenticationResponse)> callback);
    void RequestMail(const std::string& email, const std::string& key, const char* tooSoonCode, bool reset,
                     Callback done);
    Ref<AuthenticationHTTPService> _authHTTPService;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace skewer
