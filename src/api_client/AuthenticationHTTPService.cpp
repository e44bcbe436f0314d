/*
 * Turns each account operation into one GET or POST through BaseHTTPService, and the reply text
 * into an AuthenticationResponse. GET calls carry their values percent-encoded in the query, POST
 * calls in an encrypted JSON body. Replies take one of two paths: sign-ins go through SignInReply,
 * which updates GameSettings before calling back, while linking, mails, verification and sign-out
 * go through PlainReply, which leaves GameSettings alone. Both rest on Parse, which gives nothing
 * for a text that cannot be used. The guest start has its own path and tells its caller only that
 * settings are in place.
 */
#include "api_client/AuthenticationHTTPService.hpp"
#include "api_client/UserHTTPService.hpp"

#include "types/Url.hpp"

#include <utility>

#include "api_client/BrimoGamesConstants.hpp"
#include "settings/GameSettings.hpp"

namespace skewer {

namespace {

std::string SavedVersion() { return std::to_string(GameSettings::getSavedVersion()); }

// Gives std::nullopt for a reply that did not arrive, was empty, could not be decrypted, is not
// readable as JSON or fails the number check. The reason is lost here, so callers that must tell a
// network failure apart compare the text themselves.
std::optional<AuthenticationResponse> Parse(const std::optional<std::string>& text) {
    // NETWORK_ERROR travels in the same string as a real reply body, so it has to be sorted out
    // before the JSON parser sees it.
    if (!text || text->empty() || *text == BaseHTTPService::NETWORK_ERROR) return std::nullopt;
    std::optional<AuthenticationResponse> reply = ParseJson<AuthenticationResponse>(*text);
    // A reply whose user or game data fails NumbersHold counts as unreadable as a whole: a sign-in
    // then reports UNKNOWN_ERROR and the reply's settings are not installed either.
    if (reply && !UserHTTPService::NumbersHold(reply->User, reply->GameUserData)) return std::nullopt;
    return reply;
}

} // namespace

// Without this a reserved character in a value would change the query: the token "a&b" would end
// at "a" and start a new parameter, while "a%26b" stays one value.
std::string AuthenticationHTTPService::EscapeQueryValue(const std::string& value) { return PercentEncode(value); }

void AuthenticationHTTPService::InstallSettings(const std::optional<GameSettingsDTO>& s) {
    if (!s) {
        GameSettings::InitializeWithDefaults();
        return;
    }
    // The values are passed by position, so their order here has to follow the parameter order of
    // GameSettings::Initialize.
    GameSettings::Initialize(s->Mediation, s->isDisabled, s->PointsExchangeRateUSD, s->DefaultECPM, s->MaxAcceptedECPM,
                             s->MinReward, s->RewardedAdEarningsToPoints, s->InterstitialAdEarningsToPoints,
                             s->MaxPointsPerUpdate, s->MaxOfflinePoints, s->MaxPendingPoints, s->Version,
                             s->RequiredAndroidVersion, s->RequirediOSVersion, s->iOSVersionInReview);
}

// The result starts with "&", so it can only follow a first "?name=value" pair. A token that is
// present but empty still adds the parameter, with no value.
std::string AuthenticationHTTPService::GetFCMTokenParam(const std::optional<std::string>& notificationToken) {
    if (!notificationToken) return "";
    return "&notificationToken=" + EscapeQueryValue(*notificationToken);
}

void AuthenticationHTTPService::FetchServerConfig(std::function<void()> completionCallback) {
    const std::string endpoint = serverStatusEndpoint + "?gameId=" + EscapeQueryValue(BrimoGamesConstants::GAME_ID) +
                                 "&gameSettingsVersion=" + SavedVersion();
    Get(
        endpoint,
        [done = std::move(completionCallback)](std::optional<std::string> text) {
            const std::optional<AuthenticationResponse> reply = Parse(text);
            // Settings are taken only from a reply that succeeded, unlike in SignInReply; anything
            // else installs the defaults. This runs before `done`, so the callback can read
            // GameSettings at once.
            InstallSettings(reply && reply->Succeeded ? reply->gameSettings : std::nullopt);
            if (done) done();
        },
        true);
}

void AuthenticationHTTPService::SignInWithProvider(const std::string& provider, const std::string& token,
                                                   ResultHandler resultHandler,
                                                   const std::optional<std::string>& notificationToken) {
    const std::string endpoint = loginWithProviderEndpoint + "?provider=" + EscapeQueryValue(provider) +
                                 "&token=" + EscapeQueryValue(token) + GetFCMTokenParam(notificationToken) +
                                 "&gameId=" + EscapeQueryValue(BrimoGamesConstants::GAME_ID) +
                                 "&gameSettingsVersion=" + SavedVersion();
    // The handler uses `this` to reach SignInReply. That holds because RunCall checks the
    // service's life token before it calls back and drops the call once the service has gone.
    Get(
        endpoint, [this, handler = std::move(resultHandler)](std::optional<std::string> text) {
            SignInReply(std::move(text), handler);
        },
        true);
}

// Sign-up and login send the same body and share the reply handling; `isSignUp` chooses nothing
// but the endpoint.
void AuthenticationHTTPService::SignInWithEmail(const std::string& email, const std::string& passwordBase64,
                                                bool isSignUp, ResultHandler resultHandler,
                                                const std::optional<std::string>& notificationToken) {
    EmailLoginData body;
    body.email = email;
    body.password = passwordBase64;
    body.notificationToken = notificationToken;
    body.gameId = BrimoGamesConstants::GAME_ID;
    body.gameSettingsVersion = GameSettings::getSavedVersion();
    // The two flags at the end ask for an encrypted body and a decrypted reply, in that order.
    Post(
        isSignUp ? signUpWithEmailEndpoint : loginWithEmailEndpoint, ToJson(body),
        [this, handler = std::move(resultHandler)](std::optional<std::string> text) {
            SignInReply(std::move(text), handler);
        },
        true, true);
}

// Common end of both sign-ins. GameSettings is filled on every path, even when `resultHandler` is
// empty.
void AuthenticationHTTPService::SignInReply(std::optional<std::string> text, const ResultHandler& resultHandler) {
    std::optional<AuthenticationResponse> reply = Parse(text);
    if (!reply) {
        GameSettings::InitializeWithDefaults();
        // Parse leaves `text` untouched, so the cause can still be read from it: the NETWORK_ERROR
        // text means no reply came, while a missing, empty or malformed text becomes
        // UNKNOWN_ERROR.
        const bool unreachable = text && *text == NETWORK_ERROR;
        if (resultHandler) resultHandler(AuthenticationResponse::ErrorResponse(unreachable ? NETWORK_ERROR : "UNKNOWN_ERROR"));
        return;
    }
    // Failed sign-ins carry settings too; they are in force before the caller hears of the result.
    InstallSettings(reply->gameSettings);
    // The reply is moved away here, so anything that reads it, such as InstallSettings, has to
    // come earlier.
    if (resultHandler) resultHandler(std::move(*reply));
}

// Applies the same error mapping as SignInReply but installs no settings, so a failed link or mail
// request cannot put the defaults over the settings in force. It is static, so the lambdas that
// use it need not capture the service.
AuthenticationResponse AuthenticationHTTPService::PlainReply(const std::optional<std::string>& text) {
    if (text && *text == NETWORK_ERROR) return AuthenticationResponse::ErrorResponse(NETWORK_ERROR);
    if (std::optional<AuthenticationResponse> reply = Parse(text)) return std::move(*reply);
    return AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR");
}

void AuthenticationHTTPService::LinkProvider(const std::string& provider, const std::string& token,
                                             ResultHandler resultHandler) {
    Get(
        linkProviderEndpointEndpoint + "?provider=" + EscapeQueryValue(provider) + "&token=" + EscapeQueryValue(token),
        [handler = std::move(resultHandler)](std::optional<std::string> text) {
            if (handler) handler(PlainReply(text));
        },
        true);
}

void AuthenticationHTTPService::RequestPasswordReset(const std::string& email, ResultHandler resultHandler) {
    EmailData body;
    body.email = email;
    Post(
        requestPasswordResetEndpoint, ToJson(body),
        [handler = std::move(resultHandler)](std::optional<std::string> text) {
            if (handler) handler(PlainReply(text));
        },
        true, true);
}

// Sends the same body as the password reset; the endpoint alone tells the server which mail is
// meant.
void AuthenticationHTTPService::RequestEmailVerification(const std::string& email, ResultHandler resultHandler) {
    EmailData body;
    body.email = email;
    Post(
        requestEmailVerificationEndpoint, ToJson(body),
        [handler = std::move(resultHandler)](std::optional<std::string> text) {
            if (handler) handler(PlainReply(text));
        },
        true, true);
}

void AuthenticationHTTPService::VerifyEmailAccount(const std::string& email, const std::string& verificationCode,
                                                   ResultHandler resultHandler) {
    VerifyEmailAccountData body;
    body.email = email;
    body.code = verificationCode;
    Post(
        verifyEmailAccountEndpoint, ToJson(body),
        [handler = std::move(resultHandler)](std::optional<std::string> text) {
            if (handler) handler(PlainReply(text));
        },
        true, true);
}

// Only asks the server and passes its answer on; nothing stored on the device is changed here.
void AuthenticationHTTPService::SignOut(ResultHandler resultHandler) {
    Get(
        signOutEndpoint,
        [handler = std::move(resultHandler)](std::optional<std::string> text) {
            if (handler) handler(PlainReply(text));
        },
        true);
}

} // namespace skewer
