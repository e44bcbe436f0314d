#include <stdexcept>

#include "crypto/Crypto.hpp"
#include "protocol/AccountRecords.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "protocol/Routes.hpp"
#include "protocol/StringUtils.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/ServerStore.hpp"
#include "server/storage/Text.hpp"
#include "types/Log.hpp"

namespace skewer::backend {

namespace {

constexpr int CODE_ATTEMPTS = 5;
constexpr std::int64_t CODE_LIFETIME_MS = 30 * MINUTE_MS;
constexpr std::int64_t RESET_LIFETIME_MS = HOUR_MS;
// Failed passwords per account and quarter hour.

// The password of an e-mail body: Base64 of its UTF-8 text.
std::string DecodePassword(const std::optional<std::string>& base64) {
    if (!base64) throw Refusal{failure::INVALID_PASSWORD};
    std::optional<Bytes> raw = Crypto::Base64Decode(*base64);
    if (!raw) throw Refusal{failure::INVALID_PASSWORD};
    std::string password(raw->begin(), raw->end());
    if (!Crypto::IsValidUtf8(password) || !StringUtils::isValidPassword(password)) throw Refusal{failure::INVALID_PASSWORD};
    return password;
}

EmailLoginData ReadEmailLogin(const std::string& body) {
    std::optional<EmailLoginData> data = ParseJson<EmailLoginData>(body);
    if (!data) throw Refusal{failure::INVALID_REQUEST};
    if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
    return *data;
}

EmailData ReadEmail(const std::string& body) {
    std::optional<EmailData> data = ParseJson<EmailData>(body);
    if (!data) throw Refusal{failure::INVALID_REQUEST};
    if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
    return *data;
}

const ProviderConfig* ProviderFor(const HandlerContext& h, const std::string& provider) {
    if (provider == "google") return &h.options.providers.google;
    if (provider == "facebook") return &h.options.providers.facebook;
    return nullptr;
}

std::string VerificationHash(std::int64_t accountId, const std::string& code) {
    return Secrets::Sha256Hex(std::to_string(accountId) + ":" + code);
}

} // namespace

ServiceReply CreateAccountWithEmail(HandlerContext& h, const ServiceCall& call) {
    const EmailLoginData data = ReadEmailLogin(call.body);
    const std::string password = DecodePassword(data.password);
    h.CheckAddressLimit(call);
    // The slow hash runs outside any transaction, so that it holds no lock.
    const std::string hash = Passwords::Hash(password, h.options.passwordCost);
    const std::string gameId = data.gameId.value_or(GameRules::GAME_ID);
    try {
        return h.db.Transaction([&](SqlConnection& c) {
            h.Settings(c, gameId);
            const Account a = AccountStore::CreateWithEmail(c, *data.email, hash, data.notificationToken, h.Now());
            return ServiceReply{h.AuthReply(c, a, "email", gameId, std::to_string(data.gameSettingsVersion), data.notificationToken),
                                h.SetSessionCookie(a)};
        });
    } catch (const SqlError& e) {
        if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::USER_ALREADY_REGISTERED};
        throw;
    }
}

ServiceReply LoginEmail(HandlerContext& h, const ServiceCall& call) {
    const EmailLoginData data = ReadEmailLogin(call.body);
    if (!data.password || data.password->empty()) throw Refusal{failure::INVALID_PASSWORD};
    h.CheckAddressLimit(call);
    const std::string gameId = data.gameId.value_or(GameRules::GAME_ID);
    std::optional<Account> found = h.db.WithConnection([&](SqlConnection& c) { return AccountStore::ByEmail(c, *data.email, false); });
    if (!found) throw Refusal{failure::USER_DOES_NOT_EXIST};
    if (!h.passwordLimits.Reserve(found->id, call.remoteAddress)) throw Refusal{failure::TOO_MANY_ATTEMPTS};
    std::optional<Bytes> raw = Crypto::Base64Decode(*data.password);
    const std::string password = raw ? std::string(raw->begin(), raw->end()) : std::string();
    if (!raw || !Passwords::Verify(found->passwordHash, password)) throw Refusal{failure::WRONG_PASSWORD};
    h.passwordLimits.Succeeded(found->id, call.remoteAddress);
    return h.db.Transaction([&](SqlConnection& c) {
        h.Settings(c, gameId);
        std::optional<Account> a = AccountStore::ById(c, found->id, true);
        if (!a) throw Refusal{failure::USER_DOES_NOT_EXIST};
        if (data.notificationToken) AccountStore::SetNotificationToken(c, a->id, *data.notificationToken);
        return ServiceReply{h.AuthReply(c, *a, "email", gameId, std::to_string(data.gameSettingsVersion), data.notificationToken),
                            h.SetSessionCookie(*a)};
    });
}

ServiceReply LoginProvider(HandlerContext& h, const ServiceCall& call) {
    const std::string provider = call.Param("provider");
    const ProviderConfig* config = ProviderFor(h, provider);
    if (!config) throw Refusal{failure::WRONG_PROVIDER};
    h.CheckAddressLimit(call);
    std::string why;
    const std::optional<IdentityClaims> claims = VerifyIdToken(call.Param("token"), *config, h.Now() / 1000, why);
    if (!claims) {
        Log::Info("a " + provider + " sign-in was refused: " + why);
        throw Refusal{failure::INVALID_TOKEN};
    }
    const std::string gameId = call.Has("gameId") ? call.Param("gameId") : GameRules::GAME_ID;
    const std::optional<std::string> token =
        call.Has("notificationToken") ? std::optional<std::string>(call.Param("notificationToken")) : std::nullopt;
    try {
        return h.db.Transaction([&](SqlConnection& c) {
            h.Settings(c, gameId);
            std::optional<Account> a = AccountStore::ByProviderId(c, provider, claims->subject, true);
            if (!a) {
                // The identity is new: a new account, unless its address already has one.
                if (!StringUtils::IsValidEmail(claims->email)) {
                    if (!claims->email.empty()) Log::Info("a " + provider + " sign-in was refused: its e-mail claim is not an address");
                    throw Refusal{provider == "facebook" ? failure::FB_NO_EMAIL : failure::INVALID_TOKEN};
                }
                if (AccountStore::ByEmail(c, claims->email, false)) throw Refusal{failure::NON_LINKED_PROVIDER};
                a = AccountStore::CreateWithProvider(c, provider, claims->subject, claims->email, claims->emailVerified, token,
                                                     h.Now());
            } else if (token) {
                AccountStore::SetNotificationToken(c, a->id, *token);
            }
            return ServiceReply{h.AuthReply(c, *a, provider, gameId, call.Param("gameSettingsVersion"), token),
                                h.SetSessionCookie(*a)};
        });
    } catch (const SqlError& e) {
        // Two first sign-ins of one identity at once: the unique constraint lets one through.
        if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::NON_LINKED_PROVIDER};
        throw;
    }
}

ServiceReply LinkProvider(HandlerContext& h, const ServiceCall& call) {
    const std::string provider = call.Param("provider");
    const ProviderConfig* config = ProviderFor(h, provider);
    if (!config) throw Refusal{failure::WRONG_PROVIDER};
    std::string why;
    const std::optional<IdentityClaims> claims = VerifyIdToken(call.Param("token"), *config, h.Now() / 1000, why);
    try {
        return h.db.Transaction([&](SqlConnection& c) {
            Account a = h.SessionAccount(c, call);
            if (!claims) {
                Log::Info("a " + provider + " link was refused: " + why);
                throw Refusal{failure::LINK_PROVIDER_FAILED};
            }
            if (a.provider == provider) throw Refusal{failure::PROVIDER_USED_FOR_SIGNUP};
            const std::optional<std::string>& current = provider == "google" ? a.googleId : a.facebookId;
            if (current && !current->empty()) throw Refusal{failure::PROVIDER_ALREADY_LINKED};
            if (AccountStore::ByProviderId(c, provider, claims->subject, false)) throw Refusal{failure::ACCOUNT_EXISTS_WITH_PROVIDER};
            AccountStore::LinkProvider(c, a.id, provider, claims->subject);
            a = *AccountStore::ById(c, a.id, true);
            return ServiceReply{h.AuthReply(c, a, "", "", "", std::nullopt)};
        });
    } catch (const SqlError& e) {
        if (e.kind() == SqlError::Kind::UniqueViolation) throw Refusal{failure::ACCOUNT_EXISTS_WITH_PROVIDER};
        throw;
    }
}

ServiceReply RequestPasswordReset(HandlerContext& h, const ServiceCall& call) {
    const EmailData data = ReadEmail(call.body);
    std::optional<Account> a = h.db.WithConnection([&](SqlConnection& c) { return AccountStore::ByEmail(c, *data.email, false); });
    if (!a) throw Refusal{failure::USER_DOES_NOT_EXIST};
    if (a->provider != "email") throw Refusal{failure::CANNOT_RESET_PASSWORD_IN_NON_EMAIL_ACCOUNTS};
    if (!h.MailAllowed("reset", a->id)) throw Refusal{failure::CANNOT_REQUEST_RESET_YET};
    const std::string token = Secrets::RandomToken(32);
    h.db.Transaction([&](SqlConnection& c) {
        AccountStore::AddResetToken(c, Secrets::Sha256Hex(token), a->id, h.Now() + RESET_LIFETIME_MS);
        ServerStore::QueueMail(c, a->email, "Reset your Skewer Dash password",
                               "Open this link within an hour to choose a new password:\n" + h.options.publicUrl +
                                   std::string(routes::RESET_PAGE.substr(1)) + "?token=" + token +
                                   "\n\nIf you did not ask for this, ignore this mail.",
                               h.Now(), h.Now() + RESET_LIFETIME_MS);
    });
    return ServiceReply{AuthSucceeded()};
}

ServiceReply RequestEmailVerification(HandlerContext& h, const ServiceCall& call) {
    const EmailData data = ReadEmail(call.body);
    const Account a = h.db.WithConnection([&](SqlConnection& c) { return h.SessionAccount(c, call, false); });
    if (Lower(*data.email) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
    if (a.provider != "email") throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS};
    if (a.emailConfirmed) throw Refusal{failure::EMAIL_ALREADY_VERIFIED};
    if (!h.MailAllowed("verify", a.id)) throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_YET};
    const std::string code = Secrets::RandomDigits(static_cast<int>(GameRules::VERIFICATION_CODE_LENGTH));
    h.db.Transaction([&](SqlConnection& c) {
        AccountStore::SetVerificationCode(c, a.id, VerificationHash(a.id, code), h.Now() + CODE_LIFETIME_MS);
        ServerStore::QueueMail(c, a.email, "Your Skewer Dash verification code",
                               "Your verification code is " + code + ". It is valid for 30 minutes.", h.Now(),
                               h.Now() + CODE_LIFETIME_MS);
    });
    return ServiceReply{AuthSucceeded()};
}

ServiceReply VerifyAccount(HandlerContext& h, const ServiceCall& call) {
    std::optional<VerifyEmailAccountData> data = ParseJson<VerifyEmailAccountData>(call.body);
    if (!data) throw Refusal{failure::INVALID_REQUEST};
    if (!StringUtils::IsValidVerificationCode(data->code)) throw Refusal{failure::INVALID_CODE};
    if (!StringUtils::IsValidEmail(data->email)) throw Refusal{failure::INVALID_EMAIL};
    // A wrong code is counted even though the call fails, so the count lives in its own
    // transaction.
    const bool matched = h.db.Transaction([&](SqlConnection& c) {
        const Account a = h.SessionAccount(c, call);
        if (Lower(*data->email) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
        if (a.provider != "email") throw Refusal{failure::CANNOT_REQUEST_VERIFICATION_IN_NON_EMAIL_ACCOUNTS};
        if (a.emailConfirmed) throw Refusal{failure::EMAIL_ALREADY_VERIFIED};
        const std::optional<AccountStore::VerificationCode> code = AccountStore::LockVerificationCode(c, a.id);
        if (!code || code->expiresMs < h.Now() || code->attempts >= CODE_ATTEMPTS) return false;
        if (!Secrets::ConstantTimeEquals(code->codeHash, VerificationHash(a.id, *data->code))) {
            AccountStore::CountWrongCode(c, a.id);
            return false;
        }
        return true;
    });
    if (!matched) throw Refusal{failure::INCORRECT_CODE};
    return h.db.Transaction([&](SqlConnection& c) {
        Account a = h.SessionAccount(c, call);
        AccountStore::DeleteVerificationCode(c, a.id);
        AccountStore::ConfirmEmail(c, a.id);
        a.emailConfirmed = true;
        return ServiceReply{h.AuthReply(c, a, "", "", "", std::nullopt)};
    });
}

ServiceReply SignOut(HandlerContext& h, const ServiceCall& call) {
    if (const std::optional<Session> s = h.sessions.Read(call.cookieHeader))
        h.db.Transaction([&](SqlConnection& c) { AccountStore::EndSessions(c, s->accountId, s->generation); });
    return ServiceReply{AuthSucceeded(), h.sessions.ClearCookie()};
}

} // namespace skewer::backend
