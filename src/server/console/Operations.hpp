#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/storage/Sql.hpp"
#include "types/Json.hpp"

namespace skewer::backend {

// A refusal of an operator's request, in words for the operator (never a secret).
struct OperationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Who asks: an operator of the console (by e-mail) or the admin command line. Named in the audit
// log of every change.
struct Actor {
    std::string name;
};

// The operators' work on the service's database: cash-outs, players, settings, the catalogue,
// the outbox, operators and the audit log. The console's pages and the `admin` commands both call
// these, so that one rule holds for both. Every change is one transaction that also writes its
// audit entry (who, when, what, before and after).
class Operations {
public:
    Operations(Database& db, std::function<std::int64_t()> nowMs);

    // ---- operators ----
    // A new operator with a one-time password (returned once, in "password"); the role is
    // "viewer" (reads only) or "operator".
    Json AddOperator(const std::string& email, const std::string& role, const Actor& actor);
    Json Operators();

    // ---- cash-outs ----
    // Pending first (oldest first), then the finished ones, newest first.
    Json Withdrawals(bool pendingOnly, int limit = 500);
    Json CompleteWithdrawal(std::int64_t id, const std::string& transactionId, const Actor& actor);
    // Gives the points back in the same transaction.
    Json FailWithdrawal(std::int64_t id, const std::string& reason, const Actor& actor);

    // ---- players ----
    // Accounts whose e-mail or username contains `query` (any case); all when it is empty.
    Json FindPlayers(const std::string& query, int limit = 200);
    // One account with its energy, submissions, cash-outs and sessions; by e-mail or by id.
    Json Player(const std::string& emailOrId);
    std::int64_t AccountId(const std::string& emailOrId);
    // A banned player's calls that earn or cash out get USER_BANNED; the ban also ends the
    // player's sessions.
    Json SetBanned(std::int64_t accountId, bool banned, const std::string& reason, const Actor& actor);
    // Adds `delta` points (negative takes them away, never below zero).
    Json CorrectPoints(std::int64_t accountId, std::int64_t delta, const std::string& reason, const Actor& actor);

    // ---- settings ----
    // The records in force: the game's settings and the cash-out rules.
    Json Settings();
    // One game setting (by field name, any case) or a Withdraw.* rule; validated for type and
    // range, refused with the reason.
    Json SetSetting(const std::string& key, const std::string& value, const std::string& gameId, const Actor& actor);
    Json SettingsHistory(int limit = 100);

    // ---- catalogue ----
    Json Games();
    Json SetGame(const std::string& gameId, const std::string& storeId, const std::string& name, bool featured,
                 std::int64_t position, const Actor& actor);
    // A PNG of at most MAX_ICON_BYTES and MAX_ICON_PIXELS a side, served as /icons/<gameId>.png.
    Json SetIcon(const std::string& gameId, const std::string& png, const Actor& actor);
    std::optional<std::string> Icon(const std::string& gameId);
    static constexpr std::size_t MAX_ICON_BYTES = 512 * 1024;
    static constexpr int MAX_ICON_PIXELS = 512;

    // ---- the rest ----
    // The newest first (the console), or the oldest first (the admin command's listing).
    Json Outbox(int limit = 500, bool newestFirst = true);
    Json Audit(int limit = 500);
    // Forgets the stored answers of submissions older than `days`.
    Json PruneSubmissions(std::int64_t days);
    // The dashboard's series: per hour over the last two days and per day over the last 30.
    Json Dashboard();
    // Writes the points that players hold now into the hour's statistics (the dashboard's
    // "points outstanding"); called now and then by the server.
    void SamplePointsOutstanding();

private:
    void Audit(SqlConnection& c, const Actor& actor, const std::string& action, const std::string& target,
               const Json& before, const Json& after);
    Database& db_;
    std::function<std::int64_t()> now_;
};

// Adds `amount` to the statistic `name` of the hour of `nowMs` (the dashboard's series of what
// has no table of its own, such as energy spent). Inside the caller's transaction.
void CountStatistic(SqlConnection& c, const std::string& name, std::int64_t amount, std::int64_t nowMs);

// Whether `png` is a PNG of at most `maxSide` pixels a side; `why` says what is wrong.
bool CheckPng(const std::string& png, int maxSide, std::string& why);

} // namespace skewer::backend
