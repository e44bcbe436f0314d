#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace skewer::backend {

// The server's small cryptographic helpers, over OpenSSL and libargon2.
class Secrets {
public:
    // `bytes` bytes from the secure generator, as lower-case hex. Throws when it fails.
    static std::string RandomHex(std::size_t bytes);
    // `bytes` random bytes as URL-safe Base64 without padding (link tokens; types/Url).
    static std::string RandomToken(std::size_t bytes);
    // A uniformly drawn number of `digits` decimal digits, leading zeros kept.
    static std::string RandomDigits(int digits);

    static std::string Sha256Hex(std::string_view data);
    static std::string HmacSha256(std::string_view key, std::string_view data);  // raw bytes
    // Compares without leaking where they differ.
    static bool ConstantTimeEquals(std::string_view a, std::string_view b);
};

// Password hashes: argon2id in its encoded form, with the cost kept inside each hash.
struct PasswordCost {
    std::uint32_t timeCost = 2;
    std::uint32_t memoryKiB = 19 * 1024;
    std::uint32_t lanes = 1;
};

class Passwords {
public:
    static std::string Hash(std::string_view password, const PasswordCost& cost);
    static bool Verify(const std::string& encodedHash, std::string_view password);
};

} // namespace skewer::backend
