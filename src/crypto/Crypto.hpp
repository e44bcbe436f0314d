#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace skewer {

using Bytes = std::vector<std::uint8_t>;

// The cryptographic primitives the program is built on, over OpenSSL 3. Stateless; every call
// makes and frees its own OpenSSL objects, so calls may come from any thread. Failures are
// values: std::nullopt or false, never an exception.
class Crypto {
public:
    static constexpr std::size_t AES_BLOCK_SIZE = 16;
    static constexpr std::size_t AES128_KEY_SIZE = 16;

    // Fills `out` from the kernel's secure generator (types/SystemRandom, the one source of secure
    // bytes); false when it cannot.
    static bool RandomBytes(std::span<std::uint8_t> out);

    // PBKDF2 (RFC 2898) with HMAC-SHA1. std::nullopt only when OpenSSL itself fails.
    static std::optional<Bytes> Pbkdf2HmacSha1(std::span<const std::uint8_t> password,
                                               std::span<const std::uint8_t> salt, int iterations,
                                               std::size_t keyLength);

    // AES-128 in CBC mode with PKCS#7 padding, in one pass. The key and IV must be 16 bytes.
    // Encrypting always yields 16 * (size / 16 + 1) bytes.
    static std::optional<Bytes> Aes128CbcEncrypt(std::span<const std::uint8_t> key,
                                                 std::span<const std::uint8_t> iv,
                                                 std::span<const std::uint8_t> plain);
    // std::nullopt when the input is empty, not whole blocks, or does not end in valid padding.
    static std::optional<Bytes> Aes128CbcDecrypt(std::span<const std::uint8_t> key,
                                                 std::span<const std::uint8_t> iv,
                                                 std::span<const std::uint8_t> cipher);

    // Overwrites key material with zeros in a way the compiler does not drop.
    static void Cleanse(std::span<std::uint8_t> secret);

    // Standard Base64 (RFC 4648: `+`, `/`, `=` padding, no line breaks).
    static std::string Base64Encode(std::span<const std::uint8_t> data);
    // Strict: the length is a multiple of 4, only the alphabet, padding only as the last one or
    // two characters, and the unused bits of the last character are zero. So every accepted text
    // is exactly what Base64Encode makes of its bytes. White space and anything else is
    // std::nullopt.
    static std::optional<Bytes> Base64Decode(std::string_view text);

    // The bytes as UTF-8 text, each ill-formed sequence replaced by U+FFFD (one per maximal
    // ill-formed subpart, as the Unicode standard recommends). Well-formed input comes back
    // unchanged.
    static std::string ToValidUtf8(std::string_view bytes);
    static bool IsValidUtf8(std::string_view bytes);
};

// Views of text as bytes, for the calls above.
inline std::span<const std::uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace skewer
