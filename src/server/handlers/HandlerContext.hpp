#pragma once
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "protocol/AccountRecords.hpp"
#include "protocol/GameSettingsDTO.hpp"
#include "server/handlers/Api.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/GameStore.hpp"
#include "server/storage/PasswordLimits.hpp"
#include "server/transport/Sessions.hpp"
#include "types/DateTime.hpp"
#include "types/Decimal.hpp"

namespace skewer::backend {

// What the handlers of every family share: the database, the options, the sessions, and the
// helpers below. One per Api.

// Thrown by a handler to answer with a failure code; nothing of its transaction is kept.
struct Refusal {
    std::string code;
};

constexpr std::int64_t MINUTE_MS = 60'000;
constexpr std::int64_t HOUR_MS = 60 * MINUTE_MS;
constexpr std::int64_t DAY_MS = 24 * HOUR_MS;

struct HandlerContext {
    HandlerContext(Database& db, ServiceOptions options, std::string sessionSecret);

    Database& db;
    ServiceOptions options;
    Sessions sessions;
    PasswordLimits passwordLimits;

    std::int64_t Now() const { return options.nowMs(); }

    // The session's account (locked for the transaction when `lock`); "USER_NOT_SIGNED_IN" when
    // the cookie is missing, forged, expired, or from before a sign-out or password reset.
    Account SessionAccount(SqlConnection& c, const ServiceCall& call, bool lock = true) const;
    // The same for a cookie read before the transaction (its check is work for no lock to wait on).
    Account SessionAccount(SqlConnection& c, const std::optional<Session>& session, bool lock = true) const;
    // The same for the session's account row as the caller read it.
    Account SessionAccount(const std::optional<Account>& read, const std::optional<Session>& session) const;
    std::string SetSessionCookie(const Account& a) const { return sessions.SetCookie(a.id, a.generation); }

    // The stored settings of a game; "UNKNOWN_GAME" when there are none.
    GameSettingsDTO Settings(SqlConnection& c, const std::string& gameId) const;
    GameSettingsDTO Settings(const std::string& gameId, std::optional<GameStore::StoredSettings> stored) const;
    // The stored settings when their version is above the device's `versionText`.
    std::optional<GameSettingsDTO> SettingsIfNewer(SqlConnection& c, const std::string& gameId,
                                                   const std::string& versionText) const;

    // The account's data for the game, made on first use and refilled when its recharge time has
    // come: the whole pool at once, the next recharge six hours after the refill.
    GameUserData LoadGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId) const;
    // The same from the game data's row as the caller read and locked it.
    GameUserData LoadGameData(SqlConnection& c, std::int64_t accountId, const std::string& gameId,
                              std::optional<GameStore::GameData> locked) const;

    // The replies that carry the account.
    std::string AuthReply(SqlConnection& c, const Account& a, const std::string& loginProvider, const std::string& gameId,
                          const std::string& settingsVersion, const std::optional<std::string>& notificationToken) const;
    std::string UserReply(SqlConnection& c, std::int64_t accountId, const std::string& gameId) const;

    // Rate limits, each in its own short transaction. Hit counts one hit in `bucket` and is false
    // once `limit` hits fell in the current window; Exhausted only looks.
    bool Hit(const std::string& bucket, int limit, std::int64_t windowMs);
    bool Exhausted(const std::string& bucket, int limit, std::int64_t windowMs);
    // Sign-ins and sign-ups per address; "TOO_MANY_ATTEMPTS" beyond the limit.
    void CheckAddressLimit(const ServiceCall& call);
    // Mails of one kind per account: one a minute, ten a day.
    bool MailAllowed(const std::string& kind, std::int64_t accountId);

private:
    // Per game: the settings text last read and what it parsed to.
    mutable std::mutex settingsMutex_;
    mutable std::map<std::string, std::pair<std::string, GameSettingsDTO>> parsedSettings_;
};

// Value helpers of the replies.
int ClampInt(std::int64_t v);
DateTime FromMs(std::int64_t ms);
std::int64_t ToMs(const DateTime& t);
std::string FormatDate(std::int64_t ms);  // "2026-01-31 12:00 UTC"
// A decimal integer of at most 18 digits, with an optional minus.
bool ParseInt(const std::string& text, std::int64_t& out);
User ToUser(const Account& a, const std::string& loginProvider);
// The user reply of an account and its game data as they stand.
std::string UserReplyOf(const Account& a, const GameUserData& g);
// The authentication reply of a success that carries nothing else.
std::string AuthSucceeded();

} // namespace skewer::backend
