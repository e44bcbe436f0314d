#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// A row of accounts.
struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    std::string provider;
    std::optional<std::string> googleId, facebookId, appleId, username, invitedBy, firstName, lastName;
    std::int64_t referrals = 0, points = 0, adsWatched = 0, lastAdMs = 0, pingMs = 0, generation = 0;
    bool banned = false, emailConfirmed = false, guestPointsSynced = false;
};

// The SQL of accounts and of what hangs off one: reset links and verification codes. Addresses and
// names are matched without regard to case. `lock` locks the row for the running transaction.
class AccountStore {
public:
    static std::optional<Account> ById(SqlConnection& c, std::int64_t id, bool lock);
    // For a statement that reads an account beside other rows: the account's columns under
    // `alias`, first in its result, and the account they read to.
    static std::string Columns(const std::string& alias);
    static constexpr std::size_t COLUMN_COUNT = 20;
    static Account FromRow(const SqlRow& row);
    static std::optional<Account> ByEmail(SqlConnection& c, const std::string& email, bool lock);
    // `provider` is "google" or "facebook"; `subject` the provider's id of the player.
    static std::optional<Account> ByProviderId(SqlConnection& c, const std::string& provider, const std::string& subject,
                                               bool lock);
    static std::optional<Account> ByUsername(SqlConnection& c, const std::string& username, bool lock);
    static bool UsernameTaken(SqlConnection& c, const std::string& username);

    // The new account, locked. SqlError (UniqueViolation) when the address or identity has one.
    static Account CreateWithEmail(SqlConnection& c, const std::string& email, const std::string& passwordHash,
                                   const std::optional<std::string>& notificationToken, std::int64_t nowMs);
    static Account CreateWithProvider(SqlConnection& c, const std::string& provider, const std::string& subject,
                                      const std::string& email, bool emailVerified,
                                      const std::optional<std::string>& notificationToken, std::int64_t nowMs);

    static void SetNotificationToken(SqlConnection& c, std::int64_t id, const std::string& token);
    static void LinkProvider(SqlConnection& c, std::int64_t id, const std::string& provider, const std::string& subject);
    // Ends every session of generation `generation` (a sign-out); a later generation is left alone.
    static void EndSessions(SqlConnection& c, std::int64_t id, std::int64_t generation);
    static void SetUsername(SqlConnection& c, std::int64_t id, const std::string& username);
    static void SetReferrer(SqlConnection& c, std::int64_t id, const Account& referrer);
    static void ConfirmEmail(SqlConnection& c, std::int64_t id);
    static void SpendAllPoints(SqlConnection& c, std::int64_t id);
    // A new password ends every session of the account.
    static void SetPassword(SqlConnection& c, std::int64_t id, const std::string& passwordHash);

    static void AddResetToken(SqlConnection& c, const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresMs);
    // The account of an unused, unexpired reset token, which this call uses up.
    static std::optional<std::int64_t> UseResetToken(SqlConnection& c, const std::string& tokenHash, std::int64_t nowMs);

    struct VerificationCode {
        std::string codeHash;
        std::int64_t expiresMs = 0;
        std::int64_t attempts = 0;
    };
    // Replaces the account's code and clears its attempts.
    static void SetVerificationCode(SqlConnection& c, std::int64_t accountId, const std::string& codeHash,
                                    std::int64_t expiresMs);
    static std::optional<VerificationCode> LockVerificationCode(SqlConnection& c, std::int64_t accountId);
    static void CountWrongCode(SqlConnection& c, std::int64_t accountId);
    static void DeleteVerificationCode(SqlConnection& c, std::int64_t accountId);
};

} // namespace skewer::backend
