#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skewer::backend {

// Which ID tokens of one sign-in provider the server accepts: RS256 tokens signed by one of the
// public keys in `keysFile` (a JWKS document, or PEM public keys), issued by one of `issuers` for
// `audience` (the game's client id at the provider), and not expired.
struct ProviderConfig {
    std::string keysFile;
    std::string audience;
    std::vector<std::string> issuers;
    bool configured() const { return !keysFile.empty() && !audience.empty() && !issuers.empty(); }
};

struct ProviderTrust {
    ProviderConfig google;
    ProviderConfig facebook;
};

// What a valid token says about the player.
struct IdentityClaims {
    std::string subject;  // the provider's identity of the player
    std::string email;    // empty when the token carries none
    bool emailVerified = false;
};

// The claims of `token`, or std::nullopt with the reason in `why` (for the log; it never holds
// the token). `nowSeconds` is Unix time; a minute of clock skew is allowed.
std::optional<IdentityClaims> VerifyIdToken(const std::string& token, const ProviderConfig& config,
                                            std::int64_t nowSeconds, std::string& why);

} // namespace skewer::backend
