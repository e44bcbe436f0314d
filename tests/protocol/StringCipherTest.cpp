/*
 * Exercises the pass phrase cipher whose text is Base64 over a 16-byte salt, a 16-byte IV and an
 * AES-128-CBC body, with the key derived from phrase and salt by PBKDF2. MakeCipherText rebuilds
 * that layout from the primitives, which gives repeatable inputs that Encrypt, with its random
 * salt and IV, cannot. DecryptFailure turns the thrown error into its reason so that tables of bad
 * inputs can be compared. The fixture at the end repeats the key derivation and the body step with
 * the openssl tool, once for each direction.
 */
#include "support/Hex.hpp"
#include "protocol/StringCipher.hpp"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "crypto/Crypto.hpp"
#include "storage/TestSupport.hpp"

namespace skewer {
namespace {

using testing::ReadWholeFile;
using testing::RunShell;
using testing::ShellQuote;
using testing::TempDir;
using testing::WriteWholeFile;
using Reason = StringCipherError::Reason;

const std::string PHRASE = "Q7fV2mKp9xLr4TzW8nBc3HsJ6dYg1EuA5oNi0vRt7yMq2kXw9jZb4lFh8sDe";

using testing::ToHex;

// A cipher text in the program's layout with a chosen salt and IV, made from the primitives.
std::string MakeCipherText(std::string_view plain, std::string_view phrase, std::uint8_t saltByte,
                           std::uint8_t ivByte) {
    const Bytes salt(16, saltByte);
    const Bytes iv(16, ivByte);
    // Digest, 1000 iterations and 16 key bytes must equal what StringCipher uses; with any other
    // value Decrypt would derive a different key and the tests built on this helper would fail.
    const Bytes key = Crypto::Pbkdf2HmacSha1(AsBytes(phrase), salt, 1000, 16).value();
    const Bytes body = Crypto::Aes128CbcEncrypt(key, iv, AsBytes(plain)).value();
    // Decrypt reads by position: bytes 0 to 15 are the salt, 16 to 31 the IV, and the body starts
    // at 32.
    Bytes whole = salt;
    whole.insert(whole.end(), iv.begin(), iv.end());
    whole.insert(whole.end(), body.begin(), body.end());
    return Crypto::Base64Encode(whole);
}

// Gives the reason of the StringCipherError that Decrypt throws. An exception of another type
// passes through and fails the calling test.
Reason DecryptFailure(std::string_view cipherText, std::string_view phrase = PHRASE) {
    try {
        StringCipher::Decrypt(cipherText, phrase);
    } catch (const StringCipherError& e) {
        return e.reason();
    }
    // GoogleTest's fatal macros need a void function, so a success is recorded here and a reason
    // is returned that no test in this suite expects.
    ADD_FAILURE() << "no error for " << cipherText;
    return Reason::PlatformFailure;
}

TEST(StringCipherTest, CipherTextSizeIsHeaderPlusPaddedBlocks) {
    EXPECT_EQ(StringCipher::Keysize, 128);
    EXPECT_EQ(StringCipher::DerivationIterations, 1000);
    const struct {
        std::size_t plainBytes;
        std::size_t base64Chars;
    } cases[] = {{0, 64}, {1, 64}, {15, 64}, {16, 88}, {17, 88}, {31, 88}, {32, 108}};
    // For 16 plain bytes the padded body is 32 bytes, with salt and IV 64, and Base64 turns 64
    // bytes into 22 groups of 4, which is 88 characters.
    for (auto [plainBytes, base64Chars] : cases) {
        const std::string plain(plainBytes, 'k');
        const std::string cipher = StringCipher::Encrypt(plain, PHRASE);
        EXPECT_EQ(cipher.size(), base64Chars) << plainBytes;
        // PKCS#7 adds 1 to 16 bytes, so a text that already fills its blocks gains a whole one: 31
        // bytes take 2 blocks, 32 bytes take 3.
        EXPECT_EQ(Crypto::Base64Decode(cipher)->size(), 32 + (plainBytes / 16 + 1) * 16);
        EXPECT_EQ(StringCipher::Decrypt(cipher, PHRASE), plain);
    }
}

TEST(StringCipherTest, EveryEncryptionHasFreshSaltAndIv) {
    const std::string a = StringCipher::Encrypt("same text", PHRASE);
    const std::string b = StringCipher::Encrypt("same text", PHRASE);
    EXPECT_NE(a, b);
    const Bytes da = *Crypto::Base64Decode(a);
    const Bytes db = *Crypto::Base64Decode(b);
    // Salt and IV are compared separately, because the whole texts would differ even if just one
    // of the two were fresh.
    EXPECT_FALSE(std::equal(da.begin(), da.begin() + 16, db.begin()));       // salt
    EXPECT_FALSE(std::equal(da.begin() + 16, da.begin() + 32, db.begin() + 16));  // IV
    EXPECT_EQ(StringCipher::Decrypt(a, PHRASE), "same text");
    EXPECT_EQ(StringCipher::Decrypt(b, PHRASE), "same text");
    EXPECT_NE(StringCipher::Generate256BitsOfRandomEntropy(), StringCipher::Generate256BitsOfRandomEntropy());
}

// The server's answer: under the request's salt and key, with an IV of its own, read by the plain
// Decrypt of any holder of the pass phrase.
TEST(StringCipherTest, AnswerUnderTheKeyOfTheMessageKeepsItsSaltWithFreshIvs) {
    const std::string request = MakeCipherText("request", PHRASE, 0x11, 0x22);
    StringCipherKey used;
    // This overload also fills used with the salt and key of the message, which EncryptUnder needs
    // below.
    EXPECT_EQ(StringCipher::Decrypt(request, PHRASE, used), "request");
    EXPECT_EQ(ToHex(used.salt), std::string(32, '1'));
    const std::string a = StringCipher::EncryptUnder("answer \xF0\x9F\x94\xAA", used);
    const std::string b = StringCipher::EncryptUnder("answer \xF0\x9F\x94\xAA", used);
    EXPECT_EQ(StringCipher::Decrypt(a, PHRASE), "answer \xF0\x9F\x94\xAA");
    EXPECT_EQ(StringCipher::Decrypt(b, PHRASE), "answer \xF0\x9F\x94\xAA");
    const Bytes da = *Crypto::Base64Decode(a);
    const Bytes db = *Crypto::Base64Decode(b);
    // The answer carries the request's salt, and this is what lets the plain Decrypt arrive at the
    // same key from the phrase alone.
    EXPECT_TRUE(std::equal(da.begin(), da.begin() + 16, Bytes(16, 0x11).begin()));
    EXPECT_FALSE(std::equal(da.begin() + 16, da.begin() + 32, db.begin() + 16));  // IV
    // The request's IV must not come back either: under one key, a repeated IV makes equal first
    // blocks encrypt to equal bytes.
    EXPECT_FALSE(std::equal(da.begin() + 16, da.begin() + 32, Bytes(16, 0x22).begin()));
}

TEST(StringCipherTest, Utf8TextRoundTrips) {
    // Some literals are split because a hex escape swallows every hex digit after it, so a
    // following e or a would join the escape. The text with a NUL inside needs its length of 8, or
    // it would end at the NUL.
    const std::string texts[] = {
        "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e, \xC3\xB1" "and\xC3\xBA",
        "knife \xF0\x9F\x94\xAA apple \xF0\x9F\x8D\x8E \xE6\x97\xA5\xE6\x9C\xAC",
        std::string("with\0nul", 8),
        R"({"email":"a@b.c","password":"p\"w"})",
    };
    for (const std::string& text : texts) EXPECT_EQ(StringCipher::Decrypt(StringCipher::Encrypt(text, PHRASE), PHRASE), text);
    // The pass phrase is taken as UTF-8 bytes too.
    const std::string phrase = "p\xC3\xA4ss";
    EXPECT_EQ(StringCipher::Decrypt(StringCipher::Encrypt("x", phrase), phrase), "x");
}

TEST(StringCipherTest, WrongPassPhraseRaises) {
    // Fixed salt and IV keep the outcome the same on every run.
    const std::string cipher = MakeCipherText("{\"Points\":200}", PHRASE, 3, 4);
    // Shows that the text opens with the right phrase, so the failures below come from the phrase
    // and not from the helper.
    EXPECT_EQ(StringCipher::Decrypt(cipher, PHRASE), "{\"Points\":200}");
    // A wrong key leaves noise in the last block, and roughly one noise block in 256 ends in bytes
    // that pass as padding. With a random salt this expectation would therefore fail now and then.
    EXPECT_EQ(DecryptFailure(cipher, "another pass phrase"), Reason::BadPadding);
    EXPECT_EQ(DecryptFailure(MakeCipherText("", PHRASE, 5, 6), ""), Reason::BadPadding);
}

TEST(StringCipherTest, MalformedCipherTextsRaiseTheirReason) {
    const std::string good = StringCipher::Encrypt("sixteen byte txt", PHRASE);  // 88 chars, ends "=="
    // The cases below cut at fixed positions and rely on this shape: 64 bytes are 21 groups of
    // three and one byte over, hence two padding characters.
    ASSERT_EQ(good.substr(86), "==");
    // The sizes sit around the limits: 31 bytes cannot hold salt and IV, while 32, 47 and 49 leave
    // bodies of 0, 15 and 17 bytes, none of them a positive multiple of 16.
    const auto base64Of = [](std::size_t n) { return Crypto::Base64Encode(Bytes(n, 7)); };
    const struct {
        std::string text;
        Reason reason;
    } cases[] = {
        {"", Reason::TooShort},
        {base64Of(31), Reason::TooShort},
        {base64Of(32), Reason::RaggedBody},  // salt and IV, no body
        {base64Of(47), Reason::RaggedBody},
        {base64Of(49), Reason::RaggedBody},
        {good.substr(0, 87), Reason::NotBase64},  // a padding character lost
        {good + "\n", Reason::NotBase64},
        {" " + good, Reason::NotBase64},
        {good.substr(0, 40) + "\r\n" + good.substr(40), Reason::NotBase64},
        {"*" + good.substr(1), Reason::NotBase64},
        {good.substr(0, 84) + "A===", Reason::NotBase64},
        {"not a cipher text at all", Reason::NotBase64},
    };
    // The empty text is valid Base64 for zero bytes, so it fails on its size and not on its
    // alphabet.
    for (const auto& c : cases) EXPECT_EQ(DecryptFailure(c.text), c.reason) << c.text;
}

TEST(StringCipherTest, DamagedCipherTextOrTextThatIsNotUtf8Raises) {
    // One block of padding only: flipping the IV's last bit makes the padding byte 0x11, which
    // PKCS#7 refuses.
    Bytes whole = *Crypto::Base64Decode(StringCipher::Encrypt("", PHRASE));
    // Index 31 is the last byte of the IV. CBC XORs the IV into the first decrypted block, so the
    // flipped bit turns the padding byte 0x10 into 0x11, which is 17 and more than a block holds.
    whole[31] ^= 0x01;
    EXPECT_EQ(DecryptFailure(Crypto::Base64Encode(whole)), Reason::BadPadding);

    // A plain text is always UTF-8: bytes that are not (a wrong pass phrase that happened to give
    // valid padding, or damage) are a failed decryption, never a changed text.
    for (const char* bytes : {"ok \xFF\xC3 end", "\xC0\xAF", "\xED\xA0\x80", "cut \xE2\x82"}) {
        // The byte strings stand for a byte that UTF-8 does not use, an overlong form, an encoded
        // surrogate and a sequence cut short.
        SCOPED_TRACE(bytes);
        EXPECT_EQ(DecryptFailure(MakeCipherText(bytes, PHRASE, 1, 2)), Reason::NotUtf8);
    }
    // Encrypt sends UTF-8 only: ill-formed bytes go as U+FFFD, so its cipher texts always decrypt.
    EXPECT_EQ(StringCipher::Decrypt(StringCipher::Encrypt("ok \xFF end", PHRASE), PHRASE), "ok \xEF\xBF\xBD end");
}

// The cipher is a wire format shared with the server: check it against OpenSSL's command line,
// an implementation that shares no code with ours, in both directions.
class OpenSslCrossCheck : public ::testing::Test {
protected:
    // Derives the key with the openssl tool and returns it as 32 lower-case hex digits. Phrase and
    // salt travel as hex, so no byte of them can be changed by the shell.
    std::string Kdf(std::string_view phrase, std::string_view saltHex) {
        const testing::ShellResult r = RunShell(
            "openssl kdf -keylen 16 -kdfopt digest:SHA1 -kdfopt hexpass:" + ToHex(AsBytes(phrase)) +
            " -kdfopt hexsalt:" + std::string(saltHex) + " -kdfopt iter:1000 PBKDF2");
        EXPECT_EQ(r.exitCode, 0);
        // The tool separates the byte pairs with colons and ends the line, so just the hex digits
        // are kept.
        std::string hex;
        for (char c : r.out)
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(std::tolower(c));
        EXPECT_EQ(hex.size(), 32u);
        return hex;
    }
    std::string Path(const std::string& name) { return dir.File(name); }

    TempDir dir;
    // Covers a body of padding alone, a text of exactly one block, ten characters that take 16
    // bytes, and 1000 bytes, which need 63 blocks.
    const std::string texts[4] = {"", "sixteen byte txt", "caf\xC3\xA9 \xF0\x9F\x8E\xAF 12\xE2\x82\xAC",
                                  std::string(1000, 'z')};
};

TEST_F(OpenSslCrossCheck, OpenSslDecryptsOurCipherTexts) {
    for (const std::string& text : texts) {
        WriteWholeFile(Path("c.b64"), StringCipher::Encrypt(text, PHRASE));
        ASSERT_EQ(RunShell("openssl base64 -d -A -in " + Path("c.b64") + " -out " + Path("c.bin")).exitCode, 0);
        const std::string whole = ReadWholeFile(Path("c.bin"));
        // Salt, IV and one padded block make 48 bytes, the least a cipher text can have; the
        // substr calls below depend on it.
        ASSERT_GE(whole.size(), 48u);
        const std::string saltHex = ToHex(AsBytes(std::string_view(whole).substr(0, 16)));
        const std::string ivHex = ToHex(AsBytes(std::string_view(whole).substr(16, 16)));
        WriteWholeFile(Path("body.bin"), whole.substr(32));
        const std::string key = Kdf(PHRASE, saltHex);
        // With -K and -iv the tool uses the key as given instead of deriving one, and it removes
        // the padding itself.
        ASSERT_EQ(RunShell("openssl enc -d -aes-128-cbc -K " + key + " -iv " + ivHex + " -in " + Path("body.bin") +
                           " -out " + Path("plain.txt"))
                      .exitCode,
                  0);
        EXPECT_EQ(ReadWholeFile(Path("plain.txt")), text);
    }
}

TEST_F(OpenSslCrossCheck, WeDecryptOpenSslCipherTexts) {
    for (const std::string& text : texts) {
        // The tool prints 32 hex digits and a line end; the substr calls below drop the line end.
        const testing::ShellResult salt = RunShell("openssl rand -hex 16");
        const testing::ShellResult iv = RunShell("openssl rand -hex 16");
        ASSERT_EQ(salt.exitCode, 0);
        ASSERT_EQ(iv.exitCode, 0);
        const std::string saltHex = salt.out.substr(0, 32);
        const std::string ivHex = iv.out.substr(0, 32);
        WriteWholeFile(Path("plain.txt"), text);
        const std::string key = Kdf(PHRASE, saltHex);
        ASSERT_EQ(RunShell("openssl enc -aes-128-cbc -K " + key + " -iv " + ivHex + " -in " + Path("plain.txt") +
                           " -out " + Path("body.bin"))
                      .exitCode,
                  0);
        // Salt and IV as bytes in front of the body, all in Base64 by OpenSSL.
        std::string header;
        // Two hex digits make one byte, so the 64 digits become 32 bytes, salt first.
        for (std::size_t i = 0; i < 64; i += 2)
            header += static_cast<char>(std::stoi((saltHex + ivHex).substr(i, 2), nullptr, 16));
        WriteWholeFile(Path("header.bin"), header);
        // The -A option writes the Base64 without line breaks, which Decrypt would refuse as
        // NotBase64.
        const testing::ShellResult cipher =
            RunShell("cat " + Path("header.bin") + " " + Path("body.bin") + " | openssl base64 -A");
        ASSERT_EQ(cipher.exitCode, 0);
        EXPECT_EQ(StringCipher::Decrypt(cipher.out, PHRASE), text);
    }
}

} // namespace
} // namespace skewer
