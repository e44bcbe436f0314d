#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace skewer::backend {

// A session as its cookie carries it: the account and the account's session generation when it
// was signed. Whether that generation is still the account's is the database's to say.
struct Session {
    std::int64_t accountId = 0;
    std::int64_t generation = 0;
};

// Session cookies: "v1.<account>.<generation>.<expiry>.<HMAC-SHA256>", signed with a secret that
// every process of the deployment shares, so any of them reads any cookie.
class Sessions {
public:
    static constexpr const char* COOKIE = "skewer_session";

    Sessions(std::string secret, std::int64_t lifetimeSeconds, bool secureCookies, std::function<std::int64_t()> nowMs);

    // The Set-Cookie value of a new session of the account.
    std::string SetCookie(std::int64_t accountId, std::int64_t generation) const;
    // The Set-Cookie value that deletes the session cookie.
    std::string ClearCookie() const;
    // The session of a Cookie header, when its signature and expiry hold.
    std::optional<Session> Read(const std::string& cookieHeader) const;

private:
    std::string Attributes() const;
    std::string secret_;
    std::int64_t lifetimeSeconds_;
    bool secure_;
    std::function<std::int64_t()> nowMs_;
};

} // namespace skewer::backend
