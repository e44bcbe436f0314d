#include "backends/sim/SignInKey.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "types/Config.hpp"
#include "types/Files.hpp"
#include "types/Log.hpp"
#include "types/Url.hpp"

namespace skewer {
namespace fs = std::filesystem;

struct SignInKey::Impl {
    EVP_PKEY* key = nullptr;
    ~Impl() { EVP_PKEY_free(key); }
};

SignInKey::~SignInKey() = default;

namespace {

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* HEX = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

std::string BigEndian(const BIGNUM* n) {
    std::string out(static_cast<std::size_t>(BN_num_bytes(n)), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace

std::shared_ptr<SignInKey> SignInKey::LoadOrCreate(const std::string& folder, std::string& error) {
    const fs::path dir = folder.empty() ? fs::path(Config::ConfigDir()) : fs::path(folder);
    const fs::path keyPath = dir / PRIVATE_KEY_FILE;
    std::shared_ptr<SignInKey> self(new SignInKey());
    self->impl_ = std::make_unique<Impl>();
    self->jwksPath_ = (dir / JWKS_FILE).string();

    const Files::ReadResult kept = Files::ReadBounded(keyPath.string(), 64 * Files::KiB);
    if (!kept.ok() && !kept.missing()) {
        error = kept.error;
        return nullptr;
    }
    if (kept.ok()) {
        const std::string* pem = &kept.content;
        BIO* bio = BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size()));
        self->impl_->key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!self->impl_->key) {
            // Never replaced silently: the server trusts this key, and tokens made with another
            // would stop verifying without a word.
            error = keyPath.string() + " is not a readable private key; move it away to make a new one";
            return nullptr;
        }
    } else {
        self->impl_->key = EVP_RSA_gen(2048);
        if (!self->impl_->key) {
            error = "no key pair could be made for the sign-in stand-ins";
            return nullptr;
        }
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, self->impl_->key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        const std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!Files::WriteReplacing(keyPath.string(), text, error)) return nullptr;
        Log::Info("a key pair for the sign-in stand-ins was made in " + keyPath.string());
    }

    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(self->impl_->key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(self->impl_->key, OSSL_PKEY_PARAM_RSA_E, &e);
    if (!n || !e) {
        BN_free(n);
        BN_free(e);
        error = keyPath.string() + " is not an RSA key";
        return nullptr;
    }
    const std::string modulus = BigEndian(n), exponent = BigEndian(e);
    BN_free(n);
    BN_free(e);
    self->kid_ = Sha256Hex(modulus + exponent).substr(0, 16);
    const std::string jwks = self->JwksText();
    if (!Files::WriteReplacing(self->jwksPath_, jwks, error)) return nullptr;
    return self;
}

std::string SignInKey::JwksText() const {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_RSA_E, &e);
    nlohmann::ordered_json key;
    key["kty"] = "RSA";
    key["use"] = "sig";
    key["alg"] = "RS256";
    key["kid"] = kid_;
    key["n"] = Base64UrlEncode(BigEndian(n));
    key["e"] = Base64UrlEncode(BigEndian(e));
    BN_free(n);
    BN_free(e);
    nlohmann::ordered_json set;
    set["keys"] = nlohmann::ordered_json::array({key});
    return set.dump(2) + "\n";
}

std::string SignInKey::Sign(const nlohmann::ordered_json& claims) const {
    nlohmann::ordered_json header;
    header["alg"] = "RS256";
    header["typ"] = "JWT";
    header["kid"] = kid_;
    const std::string input = Base64UrlEncode(header.dump()) + "." + Base64UrlEncode(claims.dump());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::size_t length = 0;
    std::string signature;
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, impl_->key) == 1 &&
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1) {
        signature.resize(length);
        if (EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1)
            signature.resize(length);
        else
            signature.clear();
    }
    EVP_MD_CTX_free(ctx);
    if (signature.empty()) {
        Log::Error("an identity token could not be signed");
        return {};
    }
    return input + "." + Base64UrlEncode(signature);
}

std::string SignInKey::IdentityToken(const std::string& issuer, const std::string& audience,
                                     const std::string& subjectPrefix, const std::string& email,
                                     const std::string& name) const {
    std::string folded = email;
    std::transform(folded.begin(), folded.end(), folded.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::ordered_json claims;
    claims["iss"] = issuer;
    claims["aud"] = audience;
    claims["sub"] = subjectPrefix + Sha256Hex(folded).substr(0, 20);
    claims["email"] = email;
    claims["email_verified"] = true;
    claims["name"] = name;
    claims["iat"] = now;
    claims["exp"] = now + 3600;
    return Sign(claims);
}

} // namespace skewer
