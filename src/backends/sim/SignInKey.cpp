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
#include <mutex>
#include <system_error>
#include <vector>

#include "types/Config.hpp"
#include "types/Files.hpp"
#include "types/Log.hpp"
#include "types/Url.hpp"

namespace skewer {
namespace fs = std::filesystem;

struct SignInKey::Impl {
    std::mutex mutex;
    bool tried = false;
    std::string error;  // why the key could not be read or made
    EVP_PKEY* key = nullptr;
    std::string kid;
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

namespace {
// What one attempt to read or make the key gave.
struct Made {
    EVP_PKEY* key = nullptr;
    std::string kid;
    std::string error;
};

std::string Jwks(EVP_PKEY* pkey, const std::string& kid) {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e);
    nlohmann::ordered_json key;
    key["kty"] = "RSA";
    key["use"] = "sig";
    key["alg"] = "RS256";
    key["kid"] = kid;
    key["n"] = Base64UrlEncode(n ? BigEndian(n) : std::string());
    key["e"] = Base64UrlEncode(e ? BigEndian(e) : std::string());
    BN_free(n);
    BN_free(e);
    nlohmann::ordered_json set;
    set["keys"] = nlohmann::ordered_json::array({key});
    return set.dump(2) + "\n";
}
// Reads the kept key of `dir`, or makes and keeps one, and publishes its JWKS at `jwksPath`.
Made ReadOrMake(const fs::path& dir, const std::string& jwksPath) {
    const fs::path keyPath = dir / SignInKey::PRIVATE_KEY_FILE;
    Made made;
    const Files::ReadResult kept = Files::ReadBounded(keyPath.string(), 64 * Files::KiB);
    if (!kept.ok() && !kept.missing()) {
        made.error = kept.error;
        return made;
    }
    EVP_PKEY* key = nullptr;
    if (kept.ok()) {
        BIO* bio = BIO_new_mem_buf(kept.content.data(), static_cast<int>(kept.content.size()));
        key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (!key) {
            // Never replaced silently: the server trusts this key, and tokens made with another
            // would stop verifying without a word.
            made.error = keyPath.string() + " is not a readable private key; move it away to make a new one";
            return made;
        }
    } else {
        key = EVP_RSA_gen(2048);
        if (!key) {
            made.error = "no key pair could be made for the sign-in stand-ins";
            return made;
        }
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        const std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (!Files::WriteReplacing(keyPath.string(), text, made.error)) {
            EVP_PKEY_free(key);
            return made;
        }
        Log::Info("a key pair for the sign-in stand-ins was made in " + keyPath.string());
    }

    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e);
    if (!n || !e) {
        BN_free(n);
        BN_free(e);
        EVP_PKEY_free(key);
        made.error = keyPath.string() + " is not an RSA key";
        return made;
    }
    const std::string modulus = BigEndian(n), exponent = BigEndian(e);
    BN_free(n);
    BN_free(e);
    const std::string kid = Sha256Hex(modulus + exponent).substr(0, 16);
    if (!Files::WriteReplacing(jwksPath, Jwks(key, kid), made.error)) {
        EVP_PKEY_free(key);
        return made;
    }
    made.key = key;
    made.kid = kid;
    return made;
}

} // namespace

std::shared_ptr<SignInKey> SignInKey::WhenFirstUsed(const std::string& folder) {
    std::shared_ptr<SignInKey> self(new SignInKey());
    self->impl_ = std::make_unique<Impl>();
    self->folder_ = folder.empty() ? Config::ConfigDir() : folder;
    self->jwksPath_ = (fs::path(self->folder_) / JWKS_FILE).string();
    return self;
}

std::shared_ptr<SignInKey> SignInKey::LoadOrCreate(const std::string& folder, std::string& error) {
    std::shared_ptr<SignInKey> self = WhenFirstUsed(folder);
    if (!self->Ready(&error)) return nullptr;
    return self;
}

bool SignInKey::Ready(std::string* error) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (!impl_->tried) {
        impl_->tried = true;
        Made made = ReadOrMake(folder_, jwksPath_);
        impl_->key = made.key;
        impl_->kid = std::move(made.kid);
        impl_->error = std::move(made.error);
        if (!impl_->key) Log::Error("the sign-in stand-ins have no key: " + impl_->error);
    }
    if (error) *error = impl_->error;
    return impl_->key != nullptr;
}

const std::string& SignInKey::kid() const {
    Ready();
    return impl_->kid;
}

std::string SignInKey::JwksText() const {
    if (!Ready()) return {};
    return Jwks(impl_->key, impl_->kid);
}

std::string SignInKey::Sign(const nlohmann::ordered_json& claims) const {
    if (!Ready()) return {};
    nlohmann::ordered_json header;
    header["alg"] = "RS256";
    header["typ"] = "JWT";
    header["kid"] = impl_->kid;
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
