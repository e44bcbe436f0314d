#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace skewer {

// What StringCipher raises when a text is not a cipher text for the pass phrase (or, in Encrypt,
// when the secure random generator or OpenSSL fails, which does not happen in practice).
class StringCipherError : public std::runtime_error {
public:
    enum class Reason {
        NotBase64,      // not strict standard Base64
        TooShort,       // fewer than the 32 bytes of salt and IV
        RaggedBody,     // no body, or not whole 16-byte blocks
        BadPadding,     // the last block does not end in PKCS#7 padding: wrong pass phrase or damage
        NotUtf8,        // decrypted, but not UTF-8 text: wrong pass phrase or damage
        PlatformFailure,
    };
    StringCipherError(Reason reason, const std::string& message) : std::runtime_error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

// The salt of one cipher text and the key derived from it, kept by a server that answers a
// message under the key of the message (`StringCipher::EncryptUnder`). Wiped when it goes.
struct StringCipherKey {
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 16> key{};
    StringCipherKey() = default;
    StringCipherKey(const StringCipherKey&) = delete;
    StringCipherKey& operator=(const StringCipherKey&) = delete;
    ~StringCipherKey();
};

// Turns a text into a self-contained, pass-phrase-protected Base64 string and back: Base64 of
// salt (16 bytes), IV (16 bytes) and the AES-128-CBC, PKCS#7 encryption of the UTF-8 text, with
// the key derived by PBKDF2-HMAC-SHA1 (1000 rounds) from the pass phrase and the salt. The same
// scheme is spoken by the game server, so it is part of the wire format. Encrypt and Decrypt
// derive the key anew on every call; nothing is cached.
class StringCipher {
public:
    static constexpr int Keysize = 128;
    static constexpr int DerivationIterations = 1000;

    // The application's pass phrase, set from the configuration at start-up. Callers pass it to
    // Encrypt and Decrypt; the cipher itself never reads it.
    static std::string passPhrase;

    // A new cipher text on every call (fresh salt and IV). Raises StringCipherError only when the
    // platform's generator or cipher fails.
    static std::string Encrypt(std::string_view plainText, std::string_view passPhrase);
    // The plain text. Bytes that are not valid UTF-8 come back as U+FFFD. Raises
    // StringCipherError when `cipherText` is not Base64, too short, ragged, or badly padded.
    static std::string Decrypt(std::string_view cipherText, std::string_view passPhrase);
    // Decrypt, keeping the message's salt and derived key in `used`.
    static std::string Decrypt(std::string_view cipherText, std::string_view passPhrase, StringCipherKey& used);
    // A cipher text of the same format under a key that Decrypt kept, with a fresh IV: the answer
    // to that message without a second key derivation. Any holder of the pass phrase reads it as
    // any other cipher text.
    static std::string EncryptUnder(std::string_view plainText, const StringCipherKey& key);
    // 32 bytes from the secure random generator; raises StringCipherError when it fails.
    static std::array<std::uint8_t, 32> Generate256BitsOfRandomEntropy();
};

} // namespace skewer
