#include "server/storage/PasswordLimits.hpp"

#include <algorithm>

namespace skewer::backend {

namespace {

// The row of the account as a whole has the empty source.
const std::string WHOLE_ACCOUNT;

} // namespace

PasswordLimits::PasswordLimits(Database& db, std::function<std::int64_t()> nowMs, Rules rules)
    : db_(db), now_(std::move(nowMs)), rules_(rules) {}

bool PasswordLimits::Reserve(std::int64_t accountId, const std::string& source) {
    return db_.Transaction([&](SqlConnection& c) {
        const std::int64_t now = now_();
        struct Count {
            std::int64_t failures = 0, nextAllowed = 0, succeeded = 0;
        };
        auto read = [&](const std::string& key) {
            // The row exists before it is locked, so that parallel first attempts queue on it.
            c.Execute("INSERT INTO signin_failures (account_id, source, failures, last_ms, next_allowed_ms) VALUES (?, ?, 0, 0, 0) "
                      "ON CONFLICT (account_id, source) DO NOTHING",
                      {accountId, key});
            const SqlRow row = *c.QueryOne(std::string("SELECT failures, last_ms, next_allowed_ms, succeeded_ms FROM signin_failures "
                                                       "WHERE account_id = ? AND source = ?") + c.ForUpdate(),
                                           {accountId, key});
            // A quiet window forgets the failures before it.
            if (now - row.Int(1) >= rules_.windowMs) return Count{0, 0, row.Int(3)};
            return Count{row.Int(0), row.Int(2), row.Int(3)};
        };
        Count account = read(WHOLE_ACCOUNT);
        Count here = read(source);
        // An address the owner signed in from lately is not held up by the pause that guesses
        // from elsewhere brought on the account.
        const bool known = here.succeeded > 0 && now - here.succeeded < rules_.knownForMs;
        if (here.failures >= rules_.perSource || (now < account.nextAllowed && !known)) return false;
        ++account.failures;
        ++here.failures;
        if (account.failures >= rules_.free) {
            const std::int64_t doublings = std::min<std::int64_t>(account.failures - rules_.free, 30);
            account.nextAllowed = now + std::min<std::int64_t>(1000LL << doublings, rules_.longestPauseMs);
        }
        const char* save = "UPDATE signin_failures SET failures = ?, last_ms = ?, next_allowed_ms = ? WHERE account_id = ? AND source = ?";
        c.Execute(save, {account.failures, now, account.nextAllowed, accountId, WHOLE_ACCOUNT});
        c.Execute(save, {here.failures, now, std::int64_t{0}, accountId, source});
        return true;
    });
}

void PasswordLimits::Succeeded(std::int64_t accountId, const std::string& source) {
    db_.Transaction([&](SqlConnection& c) {
        c.Execute("DELETE FROM signin_failures WHERE account_id = ? AND source = ?", {accountId, WHOLE_ACCOUNT});
        c.Execute("UPDATE signin_failures SET failures = 0, next_allowed_ms = 0, succeeded_ms = ? WHERE account_id = ? AND source = ?",
                  {now_(), accountId, source});
    });
}

void PasswordLimits::Forget(SqlConnection& c, std::int64_t accountId) {
    c.Execute("DELETE FROM signin_failures WHERE account_id = ?", {accountId});
}

} // namespace skewer::backend
