/*
 * Checks an identity provider's signed ID token (a JWT) and returns the identity it states.
 * VerifyIdToken splits and decodes the token, gets the keys from LoadKeys, tries them with
 * VerifyRs256, and only then judges issuer, audience, times and subject, so no claim counts before
 * the signature holds. Each refusal puts its reason in why and returns nothing. The key file is
 * read anew for each token that gets that far, so a replaced file needs no restart.
 */
#include "server/ProviderTokens.hpp"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "server/Secrets.hpp"
#include "types/Json.hpp"
#include "types/Url.hpp"

namespace skewer::backend {

namespace {

constexpr std::int64_t CLOCK_SKEW_SECONDS = 60;

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// An empty kid means the key has no name, as with PEM; such a key is tried for any token.
struct NamedKey {
    std::string kid;
    Key key;
};

Key RsaFromJwk(const std::string& n, const std::string& e) {
    const std::optional<std::string> nBytes = Base64UrlDecode(n);
    const std::optional<std::string> eBytes = Base64UrlDecode(e);
    if (!nBytes || !eBytes || nBytes->empty() || eBytes->empty()) return nullptr;
    // Both numbers are big-endian bytes: the exponent AQAB decodes to 01 00 01, which is 65537.
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(nBytes->data()), static_cast<int>(nBytes->size()), nullptr);
    BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(eBytes->data()), static_cast<int>(eBytes->size()), nullptr);
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    // Each allocation may have failed, so all are tested here, and the frees below accept null.
    // The builder keeps pointers to bn and be until OSSL_PARAM_BLD_to_param, so they must not be
    // freed earlier. On failure pkey stays null and LoadKeys leaves the key out.
    if (bn && be && bld && ctx && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) &&
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) && (params = OSSL_PARAM_BLD_to_param(bld)) &&
        EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(bn);
    BN_free(be);
    return Key(pkey);
}

std::vector<NamedKey> LoadKeys(const std::string& file, std::string& why) {
    std::vector<NamedKey> keys;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        why = "the provider key file cannot be read";
        return keys;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    // The content decides the format, not the file name. PEM reading goes on until no further
    // public key is found, so one file may hold several.
    if (text.find("-----BEGIN") != std::string::npos) {
        BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
        while (EVP_PKEY* k = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr)) keys.push_back({"", Key(k)});
        BIO_free(bio);
        return keys;
    }
    const std::optional<Json> jwks = ParseJsonValue(text);
    if (!jwks || !jwks->is_object() || !jwks->contains("keys") || !(*jwks)["keys"].is_array()) {
        why = "the provider key file is neither a JWKS document nor PEM";
        return keys;
    }
    for (const Json& jwk : (*jwks)["keys"]) {
        if (!jwk.is_object() || jwk.value("kty", "") != "RSA") continue;
        // Entries without string n and e are passed over. If no key is left at the end, why is not
        // set here and VerifyIdToken reports a signature that does not verify.
        if (!jwk.contains("n") || !jwk.contains("e") || !jwk["n"].is_string() || !jwk["e"].is_string()) continue;
        Key k = RsaFromJwk(jwk["n"].get<std::string>(), jwk["e"].get<std::string>());
        if (k) keys.push_back({jwk.contains("kid") && jwk["kid"].is_string() ? jwk["kid"].get<std::string>() : "", std::move(k)});
    }
    return keys;
}

bool VerifyRs256(EVP_PKEY* key, const std::string& signedPart, const std::string& signature) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Compared with 1 because EVP_DigestVerify may return a negative value on an error, which
    // would otherwise count as true.
    bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

std::optional<std::int64_t> NumericClaim(const Json& claims, const char* name) {
    if (!claims.contains(name)) return std::nullopt;
    const Json& v = claims[name];
    if (v.is_number_integer()) return v.get<std::int64_t>();
    // A fraction is cut off, so 1700000000.9 becomes 1700000000; a number sent as a string counts
    // as absent.
    if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
    return std::nullopt;
}

} // namespace

std::optional<IdentityClaims> VerifyIdToken(const std::string& token, const ProviderConfig& config,
                                            std::int64_t nowSeconds, std::string& why) {
    if (!config.configured()) {
        why = "the provider is not configured";
        return std::nullopt;
    }
    const std::size_t dot1 = token.find('.');
    const std::size_t dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
    // Exactly two dots are required. In a.b.c they are at 1 and 3, and the signed part is the
    // first 3 characters, a.b, still encoded.
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos) {
        why = "the token is not a JWT";
        return std::nullopt;
    }
    const std::optional<std::string> headerText = Base64UrlDecode(token.substr(0, dot1));
    const std::optional<std::string> claimsText = Base64UrlDecode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    const std::optional<std::string> signature = Base64UrlDecode(token.substr(dot2 + 1));
    const std::optional<Json> header = headerText ? ParseJsonValue(*headerText) : std::nullopt;
    const std::optional<Json> claims = claimsText ? ParseJsonValue(*claimsText) : std::nullopt;
    if (!header || !claims || !signature || !header->is_object() || !claims->is_object()) {
        why = "the token is malformed";
        return std::nullopt;
    }
    // Only RS256: a token may not choose a weaker algorithm or none.
    if (header->value("alg", "") != "RS256") {
        why = "the token is not signed with RS256";
        return std::nullopt;
    }
    const std::string kid = header->contains("kid") && (*header)["kid"].is_string() ? (*header)["kid"].get<std::string>() : "";
    std::vector<NamedKey> keys = LoadKeys(config.keysFile, why);
    bool verified = false;
    for (const NamedKey& k : keys) {
        // The kid only narrows the choice: a key is passed over when both names are given and
        // differ. Otherwise the signature decides.
        if (!kid.empty() && !k.kid.empty() && k.kid != kid) continue;
        if (VerifyRs256(k.key.get(), token.substr(0, dot2), *signature)) {
            verified = true;
            break;
        }
    }
    if (!verified) {
        // LoadKeys may already have given a reason, such as an unreadable file, and that one is
        // kept.
        if (why.empty()) why = "the token's signature does not verify";
        return std::nullopt;
    }
    const std::string iss = claims->contains("iss") && (*claims)["iss"].is_string() ? (*claims)["iss"].get<std::string>() : "";
    bool issuerOk = false;
    for (const std::string& i : config.issuers) issuerOk = issuerOk || i == iss;
    if (!issuerOk) {
        why = "the token's issuer is not trusted";
        return std::nullopt;
    }
    bool audienceOk = false;
    if (claims->contains("aud")) {
        const Json& aud = (*claims)["aud"];
        // The claim may be one string or a list; in a list one equal entry is enough, and entries
        // that are not strings are ignored.
        if (aud.is_string()) audienceOk = aud.get<std::string>() == config.audience;
        if (aud.is_array())
            for (const Json& a : aud) audienceOk = audienceOk || (a.is_string() && a.get<std::string>() == config.audience);
    }
    if (!audienceOk) {
        why = "the token is for another audience";
        return std::nullopt;
    }
    const std::optional<std::int64_t> exp = NumericClaim(*claims, "exp");
    // The expiry is required. With exp 1000 the token passes up to 1060 and is refused from 1061.
    if (!exp || *exp + CLOCK_SKEW_SECONDS < nowSeconds) {
        why = "the token has expired";
        return std::nullopt;
    }
    const std::optional<std::int64_t> nbf = NumericClaim(*claims, "nbf");
    const std::optional<std::int64_t> iat = NumericClaim(*claims, "iat");
    // These two are optional and checked only when present. With nbf 1000 the token passes from
    // 940.
    if ((nbf && *nbf - CLOCK_SKEW_SECONDS > nowSeconds) || (iat && *iat - CLOCK_SKEW_SECONDS > nowSeconds)) {
        why = "the token is not valid yet";
        return std::nullopt;
    }
    IdentityClaims out;
    out.subject = claims->contains("sub") && (*claims)["sub"].is_string() ? (*claims)["sub"].get<std::string>() : "";
    // A missing, non-string or empty sub ends here, so a returned identity has a subject that is
    // not empty.
    if (out.subject.empty()) {
        why = "the token names no subject";
        return std::nullopt;
    }
    if (claims->contains("email") && (*claims)["email"].is_string()) out.email = (*claims)["email"].get<std::string>();
    if (claims->contains("email_verified")) {
        const Json& v = (*claims)["email_verified"];
        // Boolean true and the string "true" both count; 1 or "True" do not.
        out.emailVerified = (v.is_boolean() && v.get<bool>()) || (v.is_string() && v.get<std::string>() == "true");
    }
    return out;
}

} // namespace skewer::backend
