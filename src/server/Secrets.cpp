#include "server/Secrets.hpp"

#include <argon2.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "types/SystemRandom.hpp"
#include "types/Url.hpp"

namespace skewer::backend {

namespace {
std::string RandomBytes(std::size_t n) {
    std::string out(n, '\0');
    if (!SystemRandomBytes(out.data(), n))
        throw std::runtime_error("the secure random generator failed");
    return out;
}
constexpr char HEX[] = "0123456789abcdef";
} // namespace

std::string Secrets::RandomHex(std::size_t bytes) {
    const std::string raw = RandomBytes(bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out += HEX[c >> 4];
        out += HEX[c & 15];
    }
    return out;
}

std::string Secrets::RandomToken(std::size_t bytes) { return Base64UrlEncode(RandomBytes(bytes)); }

std::string Secrets::RandomDigits(int digits) {
    std::string out;
    while (static_cast<int>(out.size()) < digits) {
        const auto b = static_cast<unsigned char>(RandomBytes(1)[0]);
        if (b < 250) out += static_cast<char>('0' + b % 10);  // 250 = 25 * 10: no bias
    }
    return out;
}

std::string Secrets::Sha256Hex(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

std::string Secrets::HmacSha256(std::string_view key, std::string_view data) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
              data.size(), mac, &len))
        throw std::runtime_error("HMAC-SHA256 failed");
    return std::string(reinterpret_cast<const char*>(mac), len);
}

bool Secrets::ConstantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

namespace {
// Each hash works in `memoryKiB` (19 MiB by default). glibc raises its mmap threshold to the size
// of the first such block it frees and from then on keeps these blocks in the heap, so the
// resident size grows with the number of hashes at once and never shrinks. A fixed threshold keeps
// large blocks mmapped: each is returned to the system when its hash ends.
void ReturnWorkMemoryAfterEachHash() {
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 1 << 20); });
}
} // namespace

std::string Passwords::Hash(std::string_view password, const PasswordCost& cost) {
    ReturnWorkMemoryAfterEachHash();
    const std::string salt = RandomBytes(16);
    const std::size_t encodedLength =
        argon2_encodedlen(cost.timeCost, cost.memoryKiB, cost.lanes, static_cast<std::uint32_t>(salt.size()), 32, Argon2_id);
    std::vector<char> encoded(encodedLength);
    const int rc = argon2id_hash_encoded(cost.timeCost, cost.memoryKiB, cost.lanes, password.data(), password.size(),
                                         salt.data(), salt.size(), 32, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) throw std::runtime_error(std::string("argon2id failed: ") + argon2_error_message(rc));
    return std::string(encoded.data());
}

bool Passwords::Verify(const std::string& encodedHash, std::string_view password) {
    if (encodedHash.empty()) return false;
    ReturnWorkMemoryAfterEachHash();
    return argon2id_verify(encodedHash.c_str(), password.data(), password.size()) == ARGON2_OK;
}

} // namespace skewer::backend
