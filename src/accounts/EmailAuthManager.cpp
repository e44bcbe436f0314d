#include "accounts/EmailAuthManager.hpp"

#include <algorithm>
#include <stdexcept>

#include "economy/AccountManager.hpp"
#include "types/Log.hpp"
#include "protocol/StringUtils.hpp"
#include "shell/TimeUtils.hpp"
#include "storage/EncryptedSave.hpp"
#include "crypto/Crypto.hpp"
#include "protocol/FailureCodes.hpp"
#include "shell/FirebaseController.hpp"

namespace skewer {

// One field list serves both directions, so what is written can be read back. The key names are
// the stored format: renaming one leaves credentials already on a device without that field.
template <class Io, class R> static bool LocalAccountDataFields(Io& io, R& v) {
    io("email", v.email);
    io("password", v.password);
    return io.Ok();
}
void to_json(Json& j, const LocalAccountData& v) {
    JsonObjectWriter out(j);
    LocalAccountDataFields(out, v);
}
bool from_json(const Json& j, LocalAccountData& v) {
    JsonObjectReader in(j);
    return LocalAccountDataFields(in, v);
}

namespace {

std::string Base64OfUtf8(const std::string& text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return Crypto::Base64Encode(bytes);
}

bool IsCredentialRejection(const std::optional<std::string>& code) {
    return code && (*code == failure::INVALID_EMAIL || *code == failure::INVALID_PASSWORD || *code == failure::WRONG_PASSWORD ||
                    *code == failure::USER_DOES_NOT_EXIST);
}

} // namespace

EmailAuthManager::EmailAuthManager(AuthenticationHTTPService* authHTTPService) {
    if (!authHTTPService) throw std::invalid_argument("AuthService cannot be null");
    _authHTTPService = authHTTPService;
}

EmailAuthManager::~EmailAuthManager() { *alive_ = false; }

void EmailAuthManager::mailSignIn(const std::string& email, const std::string& password, bool isSignUp,
                                  std::function<void(AuthenticationResponse)> callback) {
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) {
        callback(AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR"));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    service->SignInWithEmail(
        email, Base64OfUtf8(password), isSignUp,
        [alive, callback](AuthenticationResponse r) {
            if (!alive.expired()) callback(std::move(r));
        },
        FirebaseController::GetFCMToken());
}

void EmailAuthManager::SignUpWithEmail(const std::string& email, const std::string& password,
                                       const std::string& passwordRepeat, Callback signInCompleted) {
    if (!StringUtils::IsValidEmail(email)) return signInCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_EMAIL));
    if (!StringUtils::isValidPassword(password))
        return signInCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_PASSWORD));
    if (password != passwordRepeat)
        return signInCompleted(AuthenticationResponse::ErrorResponse("INVALID_REPEAT_PASSWORD"));
    mailSignIn(email, password, true, [email, password, signInCompleted](AuthenticationResponse r) {
        if (r.Succeeded) saveLocalAccountData({email, password});
        signInCompleted(std::move(r));
    });
}

void EmailAuthManager::SignInWithEmail(const std::string& email, const std::string& password, Callback signInCompleted) {
    if (!StringUtils::IsValidEmail(email)) return signInCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_EMAIL));
    if (!StringUtils::isValidPassword(password))
        return signInCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_PASSWORD));
    mailSignIn(email, password, false, [email, password, signInCompleted](AuthenticationResponse r) {
        if (r.Succeeded) saveLocalAccountData({email, password});
        signInCompleted(std::move(r));
    });
}

void EmailAuthManager::SignInWithEmailSilently(Callback signInCompleted) {
    const std::optional<LocalAccountData> kept = fetchLocalAccountData();
    // No response at all, rather than an error, marks that there was nothing to sign in with.
    // Half-filled credentials count as none.
    if (!kept || kept->email.empty() || kept->password.empty()) return signInCompleted(std::nullopt);
    mailSignIn(kept->email, kept->password, false, [signInCompleted](AuthenticationResponse r) {
        // A failure with any other code keeps the account for a later try. The removal comes
        // before the callback, which therefore already sees the player as a guest.
        if (!r.Succeeded && IsCredentialRejection(r.ErrorMessage)) {
            // The server no longer takes these credentials: the player is a guest from now on. The
            // pending points carry their e-mail and stay for when that account comes back.
            AccountManager::RemoveAccount(true);
        }
        signInCompleted(std::move(r));
    });
}

void EmailAuthManager::RequestMail(const std::string& email, const std::string& key, const char* tooSoonCode, bool reset,
                                   Callback done) {
    if (!StringUtils::IsValidEmail(email)) return done(AuthenticationResponse::ErrorResponse(failure::INVALID_EMAIL));
    if (!(reset ? CanRequestPasswordReset() : CanRequestEmailVerification()))
        return done(AuthenticationResponse::ErrorResponse(tooSoonCode));
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) return done(AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR"));
    std::weak_ptr<bool> alive = alive_;
    auto answer = [alive, key, done](AuthenticationResponse r) {
        if (alive.expired()) return;
        if (r.Succeeded) setTimestamp(key);
        done(std::move(r));
    };
    if (reset)
        service->RequestPasswordReset(email, answer);
    else
        service->RequestEmailVerification(email, answer);
}

void EmailAuthManager::RequestResetPassword(const std::string& email, Callback resetRequestCompleted) {
    RequestMail(email, RESET_PASSWORD_KEY, failure::CANNOT_REQUEST_RESET_YET, true, std::move(resetRequestCompleted));
}

void EmailAuthManager::RequestEmailVerification(const std::string& email, Callback resetRequestCompleted) {
    RequestMail(email, VERIFY_EMAIL_KEY, failure::CANNOT_REQUEST_VERIFICATION_YET, false, std::move(resetRequestCompleted));
}

void EmailAuthManager::VerifyEmailAccount(const std::string& email, const std::string& verificationCode,
                                          Callback verificationCompleted) {
    if (!StringUtils::IsValidVerificationCode(verificationCode))
        return verificationCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_CODE));
    if (!StringUtils::IsValidEmail(email)) return verificationCompleted(AuthenticationResponse::ErrorResponse(failure::INVALID_EMAIL));
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) return verificationCompleted(AuthenticationResponse::ErrorResponse("UNKNOWN_ERROR"));
    std::weak_ptr<bool> alive = alive_;
    service->VerifyEmailAccount(email, verificationCode, [alive, verificationCompleted](AuthenticationResponse r) {
        if (!alive.expired()) verificationCompleted(std::move(r));
    });
}

void EmailAuthManager::SignOutFromEmail(std::function<void(bool)> signOutCompleted) {
    AuthenticationHTTPService* service = _authHTTPService.get();
    if (!service) return signOutCompleted(false);
    // This answer is handled even after the manager is gone, as it needs only the static
    // deleteLocalAccount and the caller's callback. Without the server's confirmation the
    // credentials stay.
    service->SignOut([signOutCompleted](AuthenticationResponse r) {
        if (r.Succeeded) deleteLocalAccount();
        signOutCompleted(r.Succeeded);
    });
}

bool EmailAuthManager::CanRequestPasswordReset() { return getSecondsUntil(RESET_PASSWORD_KEY) < 0; }
bool EmailAuthManager::CanRequestEmailVerification() { return getSecondsUntil(VERIFY_EMAIL_KEY) < 0; }
int EmailAuthManager::getSecondsUntilPasswordReset() { return getSecondsUntil(RESET_PASSWORD_KEY); }
int EmailAuthManager::getSecondsUntilEmailVerification() { return getSecondsUntil(VERIFY_EMAIL_KEY); }

int EmailAuthManager::getSecondsUntil(const std::string& requestName) {
    const DateTime now = TimeUtils::GetCurrentTime();
    DateTime stamp = getTimestamp(requestName);
    if (stamp > now) {
        Log::Error("the " + requestName + " time lies in the future (the clock was set back); it is taken as now");
        setTimestamp(requestName);
        stamp = now;
    }
    // Compared before rounding: a cooldown that ended less than a second ago has ended (rounded
    // toward zero first, it would read 0 and still be cooling down). It ends at five minutes sharp.
    const DateTime end = stamp.AddMinutes(REQUEST_DELAY_MINUTES);
    if (end <= now) return -1;
    const std::int64_t left = (end - now).Ticks() / TimeSpan::TICKS_PER_SECOND;
    return static_cast<int>(std::min<std::int64_t>(left, REQUEST_DELAY_MINUTES * 60));
}

void EmailAuthManager::saveLocalAccountData(const LocalAccountData& data) {
    EncryptedSave::secureSave(LOCAL_ACCOUNT_KEY, data);
}

// Absent and unreadable credentials both come back as nothing. The unreadable entry is not
// deleted, so hasLocalAccountData can still say true for it.
std::optional<LocalAccountData> EmailAuthManager::fetchLocalAccountData() {
    if (!EncryptedSave::hasKey(LOCAL_ACCOUNT_KEY)) return std::nullopt;
    try {
        return EncryptedSave::secureFetch<LocalAccountData>(LOCAL_ACCOUNT_KEY);
    } catch (const std::exception&) {
        Log::Error("the kept e-mail credentials cannot be read");
        return std::nullopt;
    }
}

bool EmailAuthManager::hasLocalAccountData() { return EncryptedSave::hasKey(LOCAL_ACCOUNT_KEY); }
void EmailAuthManager::deleteLocalAccount() { EncryptedSave::deleteKey(LOCAL_ACCOUNT_KEY); }
void EmailAuthManager::setTimestamp(const std::string& key) { EncryptedSave::secureSave(key, TimeUtils::GetCurrentTime()); }

DateTime EmailAuthManager::getTimestamp(const std::string& key) {
    // A missing stamp and an unreadable one both give the default DateTime, so damaged storage
    // does not stop a mail request with an exception.
    if (!EncryptedSave::hasKey(key)) return DateTime();
    try {
        return EncryptedSave::secureFetch<DateTime>(key);
    } catch (const std::exception&) {
        return DateTime();
    }
}

} // namespace skewer
