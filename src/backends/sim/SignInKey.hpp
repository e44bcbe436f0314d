#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>
#include "protocol/StandInSignIn.hpp"

namespace skewer {

// The key pair with which the sign-in stand-ins sign their identity tokens (RS256 JWTs), so that
// the game server verifies them exactly as it verifies a provider's. The private key is made once
// and kept in the configuration folder (mode 0600); its public half is published beside it as a
// JWKS file that the local server trusts (it reads the file at each token, so the key may be
// made after the server started).
class SignInKey {
public:
    static constexpr const char* PRIVATE_KEY_FILE = "sign-in-stand-in-key.pem";
    static constexpr const char* JWKS_FILE = StandInSignIn::JWKS_FILE;
    // The `iss` of the stand-ins' tokens.
    static constexpr const char* GOOGLE_ISSUER = StandInSignIn::GOOGLE_ISSUER;
    static constexpr const char* FACEBOOK_ISSUER = StandInSignIn::FACEBOOK_ISSUER;

    // The kept key of `folder` (empty: the configuration folder), made when there is none. Null,
    // with `error` set, when it can neither be read nor made.
    static std::shared_ptr<SignInKey> LoadOrCreate(const std::string& folder, std::string& error);
    // The same key, read or made only when first used (making one takes a noticeable moment, so
    // not at start). A key that cannot be read or made then is logged, and signs nothing.
    static std::shared_ptr<SignInKey> WhenFirstUsed(const std::string& folder);
    ~SignInKey();
    SignInKey(const SignInKey&) = delete;
    SignInKey& operator=(const SignInKey&) = delete;

    // A compact JWS over `claims` with the header {"alg":"RS256","typ":"JWT","kid":...}.
    std::string Sign(const nlohmann::ordered_json& claims) const;
    const std::string& kid() const;
    // The public key as a JSON Web Key Set.
    std::string JwksText() const;
    std::string JwksPath() const { return jwksPath_; }

    // An identity token: iss, aud, sub (stable for the e-mail), email, email_verified, name, iat,
    // and exp an hour after iat, on the system clock (the server checks it against its own).
    std::string IdentityToken(const std::string& issuer, const std::string& audience, const std::string& subjectPrefix,
                              const std::string& email, const std::string& name) const;

private:
    SignInKey() = default;
    // Reads or makes the key once; false (with the reason logged and in `error`) when it cannot.
    bool Ready(std::string* error = nullptr) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string folder_;
    std::string jwksPath_;
};

} // namespace skewer
