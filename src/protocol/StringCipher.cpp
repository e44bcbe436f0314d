/*
 * Builds and opens pass-phrase-protected texts laid out as salt, IV and cipher blocks, all in one
 * Base64 string. Encrypting draws random bytes, derives a key from the salt and hands over to
 * Seal; decrypting takes the same layout apart, derives the same key from the salt it finds, and
 * checks the result. A reply can skip the costly derivation: Decrypt leaves salt and key in a
 * StringCipherKey, and EncryptUnder seals with them under a new IV. Failures surface as
 * StringCipherError with a Reason.
 */
#include "protocol/StringCipher.hpp"

#include <algorithm>
#include <span>

#include "crypto/Crypto.hpp"

namespace skewer {

namespace {
constexpr std::size_t SALT_SIZE = 16;
constexpr std::size_t IV_SIZE = 16;
constexpr std::size_t HEADER_SIZE = SALT_SIZE + IV_SIZE;
constexpr std::size_t KEY_SIZE = StringCipher::Keysize / 8;

Bytes DeriveKey(std::string_view passPhrase, std::span<const std::uint8_t> salt) {
    std::optional<Bytes> key = Crypto::Pbkdf2HmacSha1(AsBytes(passPhrase), salt, StringCipher::DerivationIterations,
                                                      KEY_SIZE);
    if (!key) throw StringCipherError(StringCipherError::Reason::PlatformFailure, "the key derivation failed");
    return std::move(*key);
}
// The salt plays no part in the encryption itself; it is written in front so that the reader can
// derive `key` again, and so must be the one `key` came from. A 5-byte text pads to one 16-byte
// block, giving 16 + 16 + 16 = 48 bytes and 64 Base64 characters.
std::string Seal(std::span<const std::uint8_t> salt, std::span<const std::uint8_t> iv, std::span<const std::uint8_t> key,
                 std::string_view plainText) {
    // The plain text goes as UTF-8: ill-formed bytes become U+FFFD, so that every cipher text
    // decrypts to valid text.
    const std::string utf8 = Crypto::IsValidUtf8(plainText) ? std::string(plainText) : Crypto::ToValidUtf8(plainText);
    std::optional<Bytes> body = Crypto::Aes128CbcEncrypt(key, iv, AsBytes(utf8));
    if (!body) throw StringCipherError(StringCipherError::Reason::PlatformFailure, "the encryption failed");

    Bytes whole;
    whole.reserve(HEADER_SIZE + body->size());
    whole.insert(whole.end(), salt.begin(), salt.end());
    whole.insert(whole.end(), iv.begin(), iv.end());
    whole.insert(whole.end(), body->begin(), body->end());
    return Crypto::Base64Encode(whole);
}
} // namespace

StringCipherKey::~StringCipherKey() {
    Crypto::Cleanse(key);
    Crypto::Cleanse(salt);
}

std::string StringCipher::passPhrase;

std::array<std::uint8_t, 32> StringCipher::Generate256BitsOfRandomEntropy() {
    std::array<std::uint8_t, 32> bytes{};
    if (!Crypto::RandomBytes(bytes))
        throw StringCipherError(StringCipherError::Reason::PlatformFailure, "the secure random generator failed");
    return bytes;
}

std::string StringCipher::Encrypt(std::string_view plainText, std::string_view passPhrase) {
    const std::array<std::uint8_t, 32> saltEntropy = Generate256BitsOfRandomEntropy();
    const std::array<std::uint8_t, 32> ivEntropy = Generate256BitsOfRandomEntropy();
    // Only the first 16 of the 32 random bytes are used, here and for the IV. The spans point into
    // the local arrays, which must outlive the Seal call.
    const std::span<const std::uint8_t> salt(saltEntropy.data(), SALT_SIZE);
    const std::span<const std::uint8_t> iv(ivEntropy.data(), IV_SIZE);
    const Bytes key = DeriveKey(passPhrase, salt);
    return Seal(salt, iv, key, plainText);
}

// The salt is repeated from `key` because a new one would make the reader derive a different key.
// The IV must still be new, or equal texts under this key would give equal cipher texts.
std::string StringCipher::EncryptUnder(std::string_view plainText, const StringCipherKey& key) {
    const std::array<std::uint8_t, 32> ivEntropy = Generate256BitsOfRandomEntropy();
    return Seal(key.salt, std::span<const std::uint8_t>(ivEntropy.data(), IV_SIZE), key.key, plainText);
}

std::string StringCipher::Decrypt(std::string_view cipherText, std::string_view passPhrase) {
    StringCipherKey used;
    return Decrypt(cipherText, passPhrase, used);
}

std::string StringCipher::Decrypt(std::string_view cipherText, std::string_view passPhrase, StringCipherKey& used) {
    using Reason = StringCipherError::Reason;
    std::optional<Bytes> whole = Crypto::Base64Decode(cipherText);
    if (!whole) throw StringCipherError(Reason::NotBase64, "the cipher text is not Base64");
    // This check must come before the subspan calls, which are undefined past the end of the data.
    if (whole->size() < HEADER_SIZE) throw StringCipherError(Reason::TooShort, "the cipher text is too short");
    const std::span<const std::uint8_t> all(*whole);
    const std::span<const std::uint8_t> body = all.subspan(HEADER_SIZE);
    // PKCS#7 adds at least one byte, so even an empty text has one block. 32 bytes in all (no
    // body) or 40 (a body of 8) are refused, 48 pass.
    if (body.empty() || body.size() % Crypto::AES_BLOCK_SIZE != 0)
        throw StringCipherError(Reason::RaggedBody, "the cipher text is not whole blocks");
    Bytes key = DeriveKey(passPhrase, all.subspan(0, SALT_SIZE));
    // `used` is filled before the decryption is known to succeed, so its contents count only when
    // Decrypt returns normally.
    std::copy_n(all.begin(), SALT_SIZE, used.salt.begin());
    std::copy_n(key.begin(), KEY_SIZE, used.key.begin());
    Crypto::Cleanse(key);
    std::optional<Bytes> plain = Crypto::Aes128CbcDecrypt(used.key, all.subspan(SALT_SIZE, IV_SIZE), body);
    if (!plain) throw StringCipherError(Reason::BadPadding, "the cipher text does not decrypt with this pass phrase");
    const std::string_view text = AsText(*plain);
    // Every plain text is UTF-8: anything else is a wrong pass phrase that happened to give valid
    // padding, or damage, and would otherwise come back changed.
    if (!Crypto::IsValidUtf8(text))
        throw StringCipherError(Reason::NotUtf8, "the decrypted text is not UTF-8: wrong pass phrase or damage");
    return std::string(text);
}

} // namespace skewer
