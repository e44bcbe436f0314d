/*
 * Derives keys, encrypts and decrypts with AES-128-CBC, and converts bytes to and from Base64 and
 * UTF-8 text. Both AES entry points end in AesCbc, which turns each OpenSSL failure into
 * std::nullopt. The two UTF-8 functions walk their input through Utf8SequenceAt, whose sign tells
 * well-formed from ill-formed and whose magnitude says how far to step. The Base64 pair shares one
 * alphabet, with the decoding table computed from it so that the two directions cannot drift
 * apart.
 */
#include "crypto/Crypto.hpp"
#include "types/SystemRandom.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

// SHA-1's own context functions are deprecated in OpenSSL 3 in favour of EVP, whose per-call
// context handling is what the key derivation below avoids.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

namespace skewer {

namespace {

// Lets unique_ptr release the context on each early return of AesCbc.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

std::optional<Bytes> AesCbc(bool encrypt, std::span<const std::uint8_t> key,
                            std::span<const std::uint8_t> iv, std::span<const std::uint8_t> in) {
    // OpenSSL gets bare pointers for the key and IV and reads 16 bytes from each, so the sizes
    // must be checked before the call.
    if (key.size() != Crypto::AES128_KEY_SIZE || iv.size() != Crypto::AES_BLOCK_SIZE) return std::nullopt;
    // EVP takes int lengths; the program's texts are far below this.
    if (in.size() > static_cast<std::size_t>(INT32_MAX) - Crypto::AES_BLOCK_SIZE) return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // One spare block leaves room for padding: 16 bytes of plain text encrypt to 32. Decryption
    // ends up shorter than its input, and the resize below trims either case.
    Bytes out(in.size() + Crypto::AES_BLOCK_SIZE);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, in.data(), static_cast<int>(in.size())) != 1)
        return std::nullopt;
    int last = 0;
    // Encrypting, this writes the padded last block; decrypting, it checks and strips the padding,
    // so a wrong key usually fails here. It must write after the bytes already produced.
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) return std::nullopt;
    out.resize(static_cast<std::size_t>(written) + static_cast<std::size_t>(last));
    return out;
}

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> MakeBase64Table() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a negative mark instead.
    for (auto& v : table) v = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(BASE64_ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr std::array<std::int8_t, 256> BASE64_VALUES = MakeBase64Table();

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i`, or the negated length of its maximal
// ill-formed subpart (at least 1).
long Utf8SequenceAt(std::string_view s, std::size_t i) {
    // Plain char may be signed, and then bytes from 0x80 up would compare as negative and pass for
    // ASCII.
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return 1;
    int need = 0;
    // Bounds for the second byte only; some lead bytes narrow them to shut out overlong forms,
    // surrogates and values past U+10FFFF. Later bytes take the full 0x80 to 0xBF.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
    } else if (b == 0xE0) {
        need = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
        need = 2;
    } else if (b == 0xED) {
        need = 2, hi = 0x9F;  // no UTF-16 surrogates
    } else if (b == 0xF0) {
        need = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
        need = 3;
    } else if (b == 0xF4) {
        need = 3, hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // A stray continuation byte, C0, C1 or anything from F5 up can't start a sequence, so it
        // is skipped alone.
        return -1;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < need; ++k, ++j) {
        if (j >= s.size()) return -static_cast<long>(j - i);
        const auto c = static_cast<unsigned char>(s[j]);
        // The offending byte is not counted, since it may start a sequence of its own: E2 82 41
        // gives -2, and the 41 is then read as 'A'.
        if (c < (k == 0 ? lo : 0x80) || c > (k == 0 ? hi : 0xBF)) return -static_cast<long>(j - i);
    }
    return static_cast<long>(j - i);
}

} // namespace

bool Crypto::RandomBytes(std::span<std::uint8_t> out) { return SystemRandomBytes(out.data(), out.size()); }

// PBKDF2 spends nearly all of its time in HMAC-SHA1 over 20-byte blocks. The key's inner and outer
// pad blocks are hashed once, and every round resumes from copies of those two states: two SHA-1
// compressions a round, with none of the per-round context set-up of the generic HMAC.
std::optional<Bytes> Crypto::Pbkdf2HmacSha1(std::span<const std::uint8_t> password,
                                            std::span<const std::uint8_t> salt, int iterations,
                                            std::size_t keyLength) {
    // These arguments give std::nullopt too. The upper limit also keeps the 32-bit `done` counter
    // below from wrapping.
    if (iterations < 1 || keyLength == 0 || keyLength > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    constexpr std::size_t BLOCK = SHA_CBLOCK;            // 64
    constexpr std::size_t DIGEST = SHA_DIGEST_LENGTH;    // 20
    std::array<std::uint8_t, BLOCK> key{};
    if (password.size() > BLOCK) {
        // HMAC replaces a key longer than one block by its digest; the 20 bytes land at the front
        // and the other 44 stay zero, as for a short key.
        SHA1(password.data(), password.size(), key.data());
    } else if (!password.empty()) {
        std::memcpy(key.data(), password.data(), password.size());
    }
    std::array<std::uint8_t, BLOCK> pad{};
    SHA_CTX inner, outer;
    for (std::size_t i = 0; i < BLOCK; ++i) pad[i] = key[i] ^ 0x36;
    if (SHA1_Init(&inner) != 1 || SHA1_Update(&inner, pad.data(), BLOCK) != 1) return std::nullopt;
    for (std::size_t i = 0; i < BLOCK; ++i) pad[i] = key[i] ^ 0x5c;
    if (SHA1_Init(&outer) != 1 || SHA1_Update(&outer, pad.data(), BLOCK) != 1) return std::nullopt;
    // Both pads are absorbed into the two states by now, so the plain key bytes are no longer
    // needed.
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(pad.data(), pad.size());

    const auto mac = [&](const std::uint8_t* data, std::size_t size, const std::uint8_t* more, std::size_t moreSize,
                         std::uint8_t* out) {
        // Working on a copy keeps `inner` and `outer` as they were for the next call. `out` may be
        // the same buffer as `data`, because it is written only after `data` has been hashed.
        SHA_CTX c = inner;
        SHA1_Update(&c, data, size);
        if (moreSize > 0) SHA1_Update(&c, more, moreSize);
        std::uint8_t innerDigest[DIGEST];
        SHA1_Final(innerDigest, &c);
        c = outer;
        SHA1_Update(&c, innerDigest, DIGEST);
        SHA1_Final(out, &c);
        OPENSSL_cleanse(&c, sizeof c);
    };

    Bytes derived(keyLength);
    std::uint8_t u[DIGEST], t[DIGEST];
    // Each pass yields 20 bytes, with block numbers starting at 1 as PBKDF2 requires. A 32-byte
    // key takes 20 bytes from block 1 and 12 from block 2.
    for (std::uint32_t block = 1, done = 0; done < keyLength; ++block) {
        const std::uint8_t index[4] = {static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
                                       static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
        // The first round hashes the salt followed by the block number in big-endian order; later
        // rounds hash the previous result, and `t` gathers the XOR of them all.
        mac(salt.data(), salt.size(), index, sizeof index, u);
        std::memcpy(t, u, DIGEST);
        for (int round = 1; round < iterations; ++round) {
            mac(u, DIGEST, nullptr, 0, u);
            for (std::size_t i = 0; i < DIGEST; ++i) t[i] ^= u[i];
        }
        const std::size_t take = std::min(DIGEST, keyLength - done);
        std::memcpy(derived.data() + done, t, take);
        done += static_cast<std::uint32_t>(take);
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    return derived;
}

void Crypto::Cleanse(std::span<std::uint8_t> secret) { OPENSSL_cleanse(secret.data(), secret.size()); }

std::optional<Bytes> Crypto::Aes128CbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                              std::span<const std::uint8_t> plain) {
    return AesCbc(true, key, iv, plain);
}

std::optional<Bytes> Crypto::Aes128CbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                                              std::span<const std::uint8_t> cipher) {
    // CBC output with padding is at least one whole block, so other lengths are refused before
    // OpenSSL is called.
    if (cipher.empty() || cipher.size() % AES_BLOCK_SIZE != 0) return std::nullopt;
    return AesCbc(false, key, iv, cipher);
}

std::string Crypto::Base64Encode(std::span<const std::uint8_t> data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += BASE64_ALPHABET[(v >> 18) & 63];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += BASE64_ALPHABET[(v >> 6) & 63];
        out += BASE64_ALPHABET[v & 63];
    }
    const std::size_t rest = data.size() - i;
    if (rest == 1) {
        // One byte fills two characters, the second with four zero bits at its end: 0x4D becomes
        // "TQ==".
        const std::uint32_t v = std::uint32_t{data[i]} << 16;
        out += BASE64_ALPHABET[(v >> 18) & 63];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out += BASE64_ALPHABET[(v >> 18) & 63];
        out += BASE64_ALPHABET[(v >> 12) & 63];
        out += BASE64_ALPHABET[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<Bytes> Crypto::Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Padding counts only in the last four characters; an '=' in an earlier group meets the
        // table's -1 and fails the decoding.
        const bool lastQuad = i + 4 == text.size();
        int padding = 0;
        if (lastQuad && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (k >= 4 - padding) {
                // Padding positions shift in zeros, so the bytes sit at the same place in all
                // groups. "TQ==" gives 0x4D0000 and one byte, while "TR==" gives 0x4D1000 and is
                // refused for its leftover bit.
                v <<= 6;
                continue;
            }
            const std::int8_t value = BASE64_VALUES[static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)])];
            if (value < 0) return std::nullopt;  // also '=' anywhere but the tail
            v = (v << 6) | static_cast<std::uint32_t>(value);
        }
        // Bits that the padding leaves over must be zero, so that one byte string has one text.
        if ((padding == 2 && (v & 0xFFFF) != 0) || (padding == 1 && (v & 0xFF) != 0)) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

std::string Crypto::ToValidUtf8(std::string_view bytes) {
    std::string out;
    // Only a first guess: a single bad byte grows to the three of U+FFFD, and the string then
    // reallocates as needed.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const long n = Utf8SequenceAt(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, static_cast<std::size_t>(n)));
            i += static_cast<std::size_t>(n);
        } else {
            out.append(REPLACEMENT_CHARACTER);
            i += static_cast<std::size_t>(-n);
        }
    }
    return out;
}

bool Crypto::IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The result is never 0, so the loop moves on with each pass and ends. Empty input counts
        // as valid.
        const long n = Utf8SequenceAt(bytes, i);
        if (n < 0) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace skewer
