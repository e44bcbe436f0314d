/*
 * Issues and checks signed session cookies without storing any session: account, generation and
 * expiry travel in the cookie, and an HMAC over them ties them to the secret. Reading recomputes
 * that HMAC before it parses the numbers, so both sides must build the payload identically.
 */
#include "server/transport/Sessions.hpp"

#include <algorithm>
#include <cstdio>

#include "server/Secrets.hpp"
#include "types/Url.hpp"

namespace skewer::backend {

Sessions::Sessions(std::string secret, std::int64_t lifetimeSeconds, bool secureCookies, std::function<std::int64_t()> nowMs)
    : secret_(std::move(secret)), lifetimeSeconds_(lifetimeSeconds), secure_(secureCookies), nowMs_(std::move(nowMs)) {}

std::string Sessions::Attributes() const {
    return std::string("; HttpOnly; SameSite=Strict") + (secure_ ? "; Secure" : "");
}

std::string Sessions::SetCookie(std::int64_t accountId, std::int64_t generation) const {
    // The clock gives milliseconds, the cookie holds seconds: at 1000000 ms with a lifetime of
    // 3600, expiry is 4600.
    const std::int64_t expires = nowMs_() / 1000 + lifetimeSeconds_;
    const std::string payload =
        "v1." + std::to_string(accountId) + "." + std::to_string(generation) + "." + std::to_string(expires);
    const std::string value = payload + "." + Base64UrlEncode(Secrets::HmacSha256(secret_, payload));
    return std::string(COOKIE) + "=" + value + "; Path=/; Max-Age=" + std::to_string(lifetimeSeconds_) + Attributes();
}

// The path must match the one in SetCookie, or the browser keeps the old cookie.
std::string Sessions::ClearCookie() const { return std::string(COOKIE) + "=; Path=/; Max-Age=0" + Attributes(); }

std::optional<Session> Sessions::Read(const std::string& cookieHeader) const {
    const std::string name = std::string(COOKIE) + "=";
    std::size_t at = 0;
    while (at < cookieHeader.size()) {
        while (at < cookieHeader.size() && (cookieHeader[at] == ' ' || cookieHeader[at] == ';')) ++at;
        // The last cookie has no ';' after it, so npos is clamped to the header's length.
        const std::size_t end = std::min(cookieHeader.find(';', at), cookieHeader.size());
        const std::string part = cookieHeader.substr(at, end - at);
        at = end;
        // The first cookie of this name decides; if it fails a check, later ones are not tried.
        if (part.rfind(name, 0) != 0) continue;
        const std::string value = part.substr(name.size());
        // The payload contains dots itself, but base64url has none, so the last dot starts the
        // signature.
        const std::size_t sigAt = value.rfind('.');
        if (sigAt == std::string::npos) return std::nullopt;
        const std::string payload = value.substr(0, sigAt);
        const std::string expected = Base64UrlEncode(Secrets::HmacSha256(secret_, payload));
        if (!Secrets::ConstantTimeEquals(expected, value.substr(sigAt + 1))) return std::nullopt;
        std::int64_t id = 0, generation = 0, expires = 0;
        char version[3] = {};
        if (std::sscanf(payload.c_str(), "%2[v1].%ld.%ld.%ld", version, &id, &generation, &expires) != 4) return std::nullopt;
        if (expires < nowMs_() / 1000) return std::nullopt;
        return Session{id, generation};
    }
    return std::nullopt;
}

} // namespace skewer::backend
