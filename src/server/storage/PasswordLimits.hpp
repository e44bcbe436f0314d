#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// Wrong passwords, counted so that guessing stops without locking the owner out:
// - per account and source address: after `perSource` failures that address is refused for the
//   account until `window` has passed since its last failure;
// - per account as a whole: the first `free` failures cost nothing, then each further attempt
//   waits a pause that doubles from one second up to `longestPause`, never a refusal that lasts;
//   an address the owner signed in from lately is not held up by it.
// An attempt is reserved (counted) before the password is checked, in one transaction, so that
// parallel guesses cannot pass the limits; a right password or a password reset ends the count.
// The counts live in the database, so they hold across processes.
class PasswordLimits {
public:
    struct Rules {
        int perSource = 10;
        int free = 10;
        std::int64_t windowMs = 15 * 60'000;
        std::int64_t longestPauseMs = 5 * 60'000;
        // An address the account signed in from within this time skips the account's pause.
        std::int64_t knownForMs = 30LL * 24 * 3600'000;
    };

    PasswordLimits(Database& db, std::function<std::int64_t()> nowMs, Rules rules);
    PasswordLimits(Database& db, std::function<std::int64_t()> nowMs) : PasswordLimits(db, std::move(nowMs), Rules{}) {}

    // Counts an attempt on `accountId` from `source`; false (nothing counted) when it must wait.
    bool Reserve(std::int64_t accountId, const std::string& source);
    // The password was right: the account's count and the source's end, and the source is known.
    void Succeeded(std::int64_t accountId, const std::string& source);
    // A new password was set: every count of the account ends. Runs in the caller's transaction.
    static void Forget(SqlConnection& c, std::int64_t accountId);

private:
    Database& db_;
    std::function<std::int64_t()> now_;
    Rules rules_;
};

} // namespace skewer::backend
