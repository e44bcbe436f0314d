#pragma once

namespace skewer {

// What the game's sign-in stand-ins and the game server agree on: the issuers of the stand-ins'
// identity tokens, and the JWKS file (in the configuration folder) that publishes their key.
struct StandInSignIn {
    static constexpr const char* JWKS_FILE = "sign-in-stand-in.jwks.json";
    static constexpr const char* GOOGLE_ISSUER = "urn:skewer-dash:stand-in:google";
    static constexpr const char* FACEBOOK_ISSUER = "urn:skewer-dash:stand-in:facebook";
};

} // namespace skewer
