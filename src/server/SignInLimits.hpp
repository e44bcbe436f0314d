#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "server/storage/Sql.hpp"

namespace skewer::backend {

// Counters of attempts in fixed windows, kept in the database so that every server process
// counts together.
class RateLimits {
public:
    RateLimits(Database& db, std::function<std::int64_t()> nowMs);
    // Counts one hit in `bucket`; false (and not counted) once `limit` hits fell in the window.
    bool Hit(const std::string& bucket, int limit, std::int64_t windowMs);
    // Whether `limit` hits already fell in the current window, without counting one.
    bool Exhausted(const std::string& bucket, int limit, std::int64_t windowMs);
    void Clear(const std::string& bucket);

private:
    Database& db_;
    std::function<std::int64_t()> now_;
};

// The guessing limits of every password sign-in, the players' and the operators' alike: so many
// attempts from one address a minute, and so many wrong passwords for one account in a quarter
// of an hour, after which that account's password is not even checked until the window ends.
class SignInLimits {
public:
    static constexpr int FAILED_PASSWORDS_PER_QUARTER = 10;
    static constexpr std::int64_t FAILED_PASSWORDS_WINDOW_MS = 15 * 60'000;

    // `scope` keeps the players' and the operators' counters apart ("player", "operator").
    SignInLimits(RateLimits& limits, std::string scope, int attemptsPerAddressPerMinute);

    // Counts an attempt from `address`; false when the address has used up its minute.
    bool AllowAttempt(const std::string& address);
    // True while the account `id` has had too many wrong passwords.
    bool Locked(const std::string& id);
    void Failed(const std::string& id);
    void Succeeded(const std::string& id);

private:
    RateLimits& limits_;
    std::string scope_;
    int perAddress_;
};

} // namespace skewer::backend
