#include "server/SignInLimits.hpp"

namespace skewer::backend {

RateLimits::RateLimits(Database& db, std::function<std::int64_t()> nowMs) : db_(db), now_(std::move(nowMs)) {}

bool RateLimits::Hit(const std::string& bucket, int limit, std::int64_t windowMs) {
    return db_.Transaction([&](SqlConnection& c) {
        const std::int64_t now = now_();
        std::optional<SqlRow> row =
            c.QueryOne(std::string("SELECT window_start_ms, hits FROM rate_limits WHERE bucket = ?") + c.ForUpdate(), {bucket});
        if (!row || now - row->Int(0) >= windowMs) {
            c.Execute("INSERT INTO rate_limits (bucket, window_start_ms, hits) VALUES (?, ?, 1) "
                      "ON CONFLICT (bucket) DO UPDATE SET window_start_ms = excluded.window_start_ms, hits = 1",
                      {bucket, now});
            return true;
        }
        if (row->Int(1) >= limit) return false;
        c.Execute("UPDATE rate_limits SET hits = hits + 1 WHERE bucket = ?", {bucket});
        return true;
    });
}

bool RateLimits::Exhausted(const std::string& bucket, int limit, std::int64_t windowMs) {
    return db_.WithConnection([&](SqlConnection& c) {
        std::optional<SqlRow> row = c.QueryOne("SELECT window_start_ms, hits FROM rate_limits WHERE bucket = ?", {bucket});
        return row && now_() - row->Int(0) < windowMs && row->Int(1) >= limit;
    });
}

void RateLimits::Clear(const std::string& bucket) {
    db_.WithConnection([&](SqlConnection& c) { c.Execute("DELETE FROM rate_limits WHERE bucket = ?", {bucket}); });
}

SignInLimits::SignInLimits(RateLimits& limits, std::string scope, int attemptsPerAddressPerMinute)
    : limits_(limits), scope_(std::move(scope)), perAddress_(attemptsPerAddressPerMinute) {}

bool SignInLimits::AllowAttempt(const std::string& address) {
    return limits_.Hit(scope_ + "-signin-address:" + address, perAddress_, 60'000);
}

bool SignInLimits::Locked(const std::string& id) {
    return limits_.Exhausted(scope_ + "-password-failures:" + id, FAILED_PASSWORDS_PER_QUARTER, FAILED_PASSWORDS_WINDOW_MS);
}

void SignInLimits::Failed(const std::string& id) {
    limits_.Hit(scope_ + "-password-failures:" + id, FAILED_PASSWORDS_PER_QUARTER, FAILED_PASSWORDS_WINDOW_MS);
}

void SignInLimits::Succeeded(const std::string& id) { limits_.Clear(scope_ + "-password-failures:" + id); }

} // namespace skewer::backend
