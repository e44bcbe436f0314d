#include "support/Hex.hpp"
#include "crypto/Crypto.hpp"

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace skewer {
namespace {

Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

using testing::ToHex;

TEST(CryptoBase64Test, EncodesAndDecodesTheStandardVectors) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    for (auto [plain, encoded] : cases) {
        EXPECT_EQ(Crypto::Base64Encode(AsBytes(plain)), encoded);
        std::optional<Bytes> decoded = Crypto::Base64Decode(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(AsText(*decoded), plain);
    }
}

// OpenSSL's encoder is an independent implementation of the same alphabet and padding.
TEST(CryptoBase64Test, AgreesWithOpenSslForEveryLengthAndRoundTrips) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length < 100; ++length) {
        Bytes data(length);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        std::string reference((length + 2) / 3 * 4 + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), data.data(), static_cast<int>(length));
        reference.resize(static_cast<std::size_t>(n));
        const std::string encoded = Crypto::Base64Encode(data);
        EXPECT_EQ(encoded, reference) << length;
        EXPECT_EQ(Crypto::Base64Decode(encoded), data) << length;
    }
}

TEST(CryptoBase64Test, RejectsAnythingButStrictStandardBase64) {
    const std::string_view bad[] = {
        "Zg=",         // length not a multiple of 4
        "Zg",          // padding missing
        "Zg===",       // too much padding
        "Z===",        // three padding characters
        "Zh==",        // leftover bits not zero
        "Zm9=",        // leftover bits not zero
        "Zg==Zm9v",    // padding in the middle
        "=Zm9",        // padding first
        "Zm=v",        // padding inside a group
        "Zm9v\n",      // trailing line break
        " Zm9v",       // leading blank
        "Zm 9v",       // blank inside
        "Zm9v\r\nYmFy",
        "Zm9*",        // not in the alphabet
        "Zm9-", "Zm9_",  // URL-safe alphabet
        "Zm9\xC3\xA9",   // non-ASCII
        std::string_view("Zm9\0", 4),
    };
    for (std::string_view text : bad) EXPECT_FALSE(Crypto::Base64Decode(text)) << text;
}

TEST(CryptoUtf8Test, WellFormedTextIsUnchanged) {
    const std::string_view good[] = {"", "plain", "Cr\xC3\xA8me br\xC3\xBB\x6C\xC3\xA9\x65", "\xE2\x82\xAC",
                                     "\xF0\x9F\x8E\xAF", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD",
                                     std::string_view("a\0b", 3)};
    for (std::string_view text : good) {
        EXPECT_TRUE(Crypto::IsValidUtf8(text)) << text;
        EXPECT_EQ(Crypto::ToValidUtf8(text), text);
    }
}

TEST(CryptoUtf8Test, EachMaximalIllFormedSubpartBecomesOneReplacementCharacter) {
    const std::string R = "\xEF\xBF\xBD";
    const std::pair<std::string_view, std::string> cases[] = {
        // The Unicode standard's own example of the practice.
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", "a" + R + R + R + "b" + R + "c" + R + R + "d"},
        {"\xC3", R},                          // cut short at the end
        {"\xE2\x82" "A", R + "A"},            // cut short before a letter
        {"\xF0\x9F\x98", R},
        {"\xC0\xAF", R + R},                  // overlong lead
        {"\xE0\x80\xAF", R + R + R},          // overlong three-byte form
        {"\xED\xA0\x80", R + R + R},          // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
        {"\xFF\xFE", R + R},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_FALSE(Crypto::IsValidUtf8(input));
        const std::string repaired = Crypto::ToValidUtf8(input);
        EXPECT_EQ(repaired, expected);
        EXPECT_TRUE(Crypto::IsValidUtf8(repaired));
    }
}

TEST(CryptoPbkdf2Test, MatchesTheRfc6070Vectors) {
    const struct {
        int iterations;
        std::string_view key;
    } cases[] = {
        {1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {4096, "4b007901b765489abead49d926f721d065a429c1"},
    };
    for (auto [iterations, expected] : cases) {
        std::optional<Bytes> key = Crypto::Pbkdf2HmacSha1(AsBytes("password"), AsBytes("salt"), iterations, 20);
        ASSERT_TRUE(key);
        EXPECT_EQ(ToHex(*key), expected);
    }
    // Longer than one digest, and a NUL inside the password and the salt.
    EXPECT_EQ(ToHex(*Crypto::Pbkdf2HmacSha1(AsBytes("passwordPASSWORDpassword"),
                                            AsBytes("saltSALTsaltSALTsaltSALTsaltSALTsalt"), 4096, 25)),
              "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    EXPECT_EQ(ToHex(*Crypto::Pbkdf2HmacSha1(AsBytes(std::string_view("pass\0word", 9)), AsBytes(std::string_view("sa\0lt", 5)),
                                            4096, 16)),
              "56fa6aa75548099dcc37d7f03425e0c3");
    EXPECT_FALSE(Crypto::Pbkdf2HmacSha1(AsBytes("p"), AsBytes("s"), 0, 16));
    EXPECT_FALSE(Crypto::Pbkdf2HmacSha1(AsBytes("p"), AsBytes("s"), 1, 0));
}

// The derivation resumes from precomputed HMAC pad states; OpenSSL's own PBKDF2 is the reference,
// over passwords on both sides of the 64-byte block (longer ones are hashed first), empty
// passwords and salts, and keys of one to several digests.
TEST(CryptoPbkdf2Test, GivesTheKeysOfOpenSslsPbkdf2OnRandomInputs) {
    std::mt19937 random(20260101);
    const std::size_t passwordSizes[] = {0, 1, 19, 63, 64, 65, 200};
    for (int run = 0; run < 60; ++run) {
        Bytes password(passwordSizes[run % std::size(passwordSizes)]), salt(random() % 40);
        for (auto& b : password) b = static_cast<std::uint8_t>(random());
        for (auto& b : salt) b = static_cast<std::uint8_t>(random());
        const int iterations = 1 + static_cast<int>(random() % 1200);
        const std::size_t length = 1 + random() % 64;
        Bytes expected(length);
        static const std::uint8_t EMPTY = 0;
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.empty() ? reinterpret_cast<const char*>(&EMPTY) : reinterpret_cast<const char*>(password.data()),
                                    static_cast<int>(password.size()), salt.empty() ? &EMPTY : salt.data(),
                                    static_cast<int>(salt.size()), iterations, EVP_sha1(), static_cast<int>(length),
                                    expected.data()),
                  1);
        const std::optional<Bytes> key = Crypto::Pbkdf2HmacSha1(password, salt, iterations, length);
        ASSERT_TRUE(key);
        EXPECT_EQ(ToHex(*key), ToHex(expected)) << "password " << password.size() << " salt " << salt.size() << " rounds "
                                                << iterations << " length " << length;
    }
}

TEST(CryptoAesCbcTest, MatchesTheNistVectorAndPadsWithPkcs7) {
    const Bytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const Bytes iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const Bytes plain = FromHex("6bc1bee22e409f96e93d7e117393172a");
    std::optional<Bytes> cipher = Crypto::Aes128CbcEncrypt(key, iv, plain);
    ASSERT_TRUE(cipher);
    ASSERT_EQ(cipher->size(), 32u);  // a whole block of padding follows a whole block of text
    EXPECT_EQ(ToHex(std::span(*cipher).first(16)), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(Crypto::Aes128CbcDecrypt(key, iv, *cipher), plain);

    for (std::size_t length : {0u, 1u, 15u, 17u}) {
        std::optional<Bytes> c = Crypto::Aes128CbcEncrypt(key, iv, Bytes(length, 0x41));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->size(), (length / 16 + 1) * 16);
    }
}

TEST(CryptoAesCbcTest, RefusesBadInputInsteadOfGuessing) {
    const Bytes key(16, 1);
    const Bytes iv(16, 2);
    std::optional<Bytes> cipher = Crypto::Aes128CbcEncrypt(key, iv, AsBytes("sixteen byte txt"));
    ASSERT_TRUE(cipher);
    EXPECT_FALSE(Crypto::Aes128CbcDecrypt(key, iv, {}));                           // no block
    EXPECT_FALSE(Crypto::Aes128CbcDecrypt(key, iv, std::span(*cipher).first(31)));  // ragged
    Bytes wrongKey(16, 9);
    // The last block of this cipher text is pure padding; under another key it is garbage.
    EXPECT_FALSE(Crypto::Aes128CbcDecrypt(wrongKey, iv, *cipher));
    EXPECT_FALSE(Crypto::Aes128CbcEncrypt(Bytes(15, 0), iv, AsBytes("x")));  // key size
    EXPECT_FALSE(Crypto::Aes128CbcEncrypt(key, Bytes(8, 0), AsBytes("x")));  // IV size
}

TEST(CryptoRandomTest, FillsWithFreshBytes) {
    Bytes a(32), b(32);
    ASSERT_TRUE(Crypto::RandomBytes(a));
    ASSERT_TRUE(Crypto::RandomBytes(b));
    EXPECT_NE(a, b);
    EXPECT_NE(a, Bytes(32, 0));
}

} // namespace
} // namespace skewer
