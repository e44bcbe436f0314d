// Any text handed to Decrypt ends in a plain text or in StringCipherError, never in a crash. A
// text that decrypts comes back as valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crypto/Crypto.hpp"
#include "protocol/StringCipher.hpp"

namespace {
const std::string PHRASE = "Fuzz0phrase1for2the3cipher4cccccccccccccccccccccccccccccccccc";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // On an odd first byte the rest is taken as the decoded bytes, so that the length, block and
    // padding checks behind the Base64 decoding are reached as often as the decoding itself.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && (data[0] & 1)) text = skewer::Crypto::Base64Encode(std::span(data + 1, size - 1));
    try {
        const std::string plain = skewer::StringCipher::Decrypt(text, PHRASE);
        if (!skewer::Crypto::IsValidUtf8(plain)) std::abort();
        // What decrypts must re-encrypt and decrypt to itself.
        if (skewer::StringCipher::Decrypt(skewer::StringCipher::Encrypt(plain, PHRASE), PHRASE) != plain) std::abort();
    } catch (const skewer::StringCipherError&) {
    }
    // The strict codec: whatever it accepts, it gives back unchanged.
    if (std::optional<skewer::Bytes> bytes = skewer::Crypto::Base64Decode(text)) {
        if (skewer::Crypto::Base64Encode(*bytes) != text) std::abort();
    }
    return 0;
}
