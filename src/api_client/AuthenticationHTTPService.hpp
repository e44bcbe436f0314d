#pragma once
#include <functional>
#include <optional>
#include <string>

#include "protocol/AccountRecords.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "protocol/Routes.hpp"

namespace skewer {

// The client of the server's authentication API: the settings fetch of a guest start, provider and
// e-mail sign-in and sign-up, provider linking, the password-reset and verification mails, the
// account verification and sign-out. Every reply becomes an AuthenticationResponse (transport
// failures become failure replies with "NETWORK_ERROR" or "UNKNOWN_ERROR"), and the two sign-ins
// and the settings fetch install the game settings of the reply (or the built-in ones) before the
// caller's callback runs. Each callback runs exactly once, on the main thread.
class AuthenticationHTTPService : public BaseHTTPService {
public:
    using ResultHandler = std::function<void(AuthenticationResponse)>;

    std::string loginWithProviderEndpoint = routes::Login.Endpoint();
    std::string loginWithEmailEndpoint = routes::LoginEmail.Endpoint();
    std::string signUpWithEmailEndpoint = routes::CreateAccountWithEmail.Endpoint();
    std::string linkProviderEndpointEndpoint = routes::LinkProvider.Endpoint();
    std::string requestPasswordResetEndpoint = routes::RequestPasswordReset.Endpoint();
    std::string requestEmailVerificationEndpoint = routes::RequestEmailVerification.Endpoint();
    std::string verifyEmailAccountEndpoint = routes::VerifyAccount.Endpoint();
    std::string serverStatusEndpoint = routes::ServerStatus.Endpoint();
    std::string signOutEndpoint = routes::SignOut.Endpoint();

    // The settings of a guest start; the callback runs after settings are in place, whatever the
    // server answered.
    void FetchServerConfig(std::function<void()> completionCallback);
    // `notificationToken` is the device's push token, sent along when there is one.
    void SignInWithProvider(const std::string& provider, const std::string& token, ResultHandler resultHandler,
                            const std::optional<std::string>& notificationToken = std::nullopt);
    // `passwordBase64` is already Base64 of the UTF-8 password.
    void SignInWithEmail(const std::string& email, const std::string& passwordBase64, bool isSignUp,
                         ResultHandler resultHandler, const std::optional<std::string>& notificationToken = std::nullopt);
    void LinkProvider(const std::string& provider, const std::string& token, ResultHandler resultHandler);
    void RequestPasswordReset(const std::string& email, ResultHandler resultHandler);
    void RequestEmailVerification(const std::string& email, ResultHandler resultHandler);
    void VerifyEmailAccount(const std::string& email, const std::string& verificationCode, ResultHandler resultHandler);
    void SignOut(ResultHandler resultHandler);

    // "&notificationToken=" and the push token (percent-encoded), or the empty text without one.
    static std::string GetFCMTokenParam(const std::optional<std::string>& notificationToken);

    // A value percent-encoded as a URL query component: letters, digits and "-._~" stay, every
    // other byte becomes %XX.
    static std::string EscapeQueryValue(const std::string& value);
    // Installs the reply's settings, or the built-in ones when it carries none.
    static void InstallSettings(const std::optional<GameSettingsDTO>& gameSettings);

private:
    void SignInReply(std::optional<std::string> text, const ResultHandler& resultHandler);
    static AuthenticationResponse PlainReply(const std::optional<std::string>& text);
};

} // namespace skewer
