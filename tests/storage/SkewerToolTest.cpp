// The support tool, run as a separate program through pipes and files, as a person runs it.
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "crypto/Crypto.hpp"
#include "prefs/Prefs.hpp"
#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

#ifdef SKEWER_TOOL_PATH

namespace skewer {
namespace {

using testing::ReadWholeFile;
using testing::RunShell;
using testing::ShellQuote;
using testing::ShellResult;
using testing::TempDir;
using testing::WriteWholeFile;

const std::string PHRASE = "Tool0test1phrase2bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// A cipher text of bytes that are not UTF-8, made by hand (Encrypt sends UTF-8 only).
Bytes NotUtf8CipherBytes() {
    // The result is salt in bytes 0 to 15, IV in 16 to 31 and the encrypted body from 32 on, so
    // the tool gets past the decryption and fails at the text itself.
    const Bytes salt(16, 1), iv(16, 2);
    const Bytes key = Crypto::Pbkdf2HmacSha1(AsBytes(PHRASE), salt, 1000, 16).value();
    // The byte 0xFF occurs nowhere in valid UTF-8.
    const Bytes body = Crypto::Aes128CbcEncrypt(key, iv, AsBytes("ok \xFF end")).value();
    Bytes whole = salt;
    whole.insert(whole.end(), iv.begin(), iv.end());
    whole.insert(whole.end(), body.begin(), body.end());
    return whole;
}

// Each test gets a fresh temporary folder and starts the tool as its own process, so the phrase
// set in this process reaches the tool just through the environment or a file.
class SkewerToolTest : public ::testing::Test {
protected:
    // The phrase is a static that one of the tests sets, so it is cleared here to keep it from
    // reaching the next test.
    void TearDown() override {
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    // Runs the tool with `input` on standard input; standard error goes to err.txt.
    ShellResult Run(const std::string& arguments, const std::string& input = "",
                    const std::string& environment = "SKEWER_PASS_PHRASE=" + ShellQuote(PHRASE)) {
        // Going through a file instead of the command line delivers newlines and any other bytes
        // unchanged, with no shell quoting.
        WriteWholeFile(dir.File("in.txt"), input);
        // A phrase inherited from the caller's environment is removed first, then `environment`
        // may set one; with "" the tool sees no variable at all. The arguments go to the shell
        // unquoted, so they split at spaces.
        return RunShell("env -u SKEWER_PASS_PHRASE " + environment + " " + SKEWER_TOOL_PATH + " " + arguments +
                        " < " + dir.File("in.txt") + " 2> " + dir.File("err.txt"));
    }
    // Each Run overwrites the file, so this gives the messages of the latest run.
    std::string Errors() { return ReadWholeFile(dir.File("err.txt")); }

    TempDir dir;
};

TEST_F(SkewerToolTest, EncryptAndDecryptThroughPipesInterworkWithTheLibrary) {
    // Holds a two-byte and a four-byte UTF-8 character, and quotes, none of which may change on
    // the way.
    const std::string text = "{\"email\":\"caf\xC3\xA9@example.com\",\"n\":\"\xF0\x9F\x8E\xAF\"}";
    const ShellResult encrypted = Run("encrypt", text + "\n");
    ASSERT_EQ(encrypted.exitCode, 0) << Errors();
    ASSERT_FALSE(encrypted.out.empty());
    EXPECT_EQ(encrypted.out.back(), '\n');
    // The tool ends its output with a newline that is not part of the cipher text.
    const std::string cipher = encrypted.out.substr(0, encrypted.out.size() - 1);
    EXPECT_EQ(StringCipher::Decrypt(cipher, PHRASE), text);  // the one trailing newline was dropped

    // Now the other way round: the library encrypts and the tool decrypts.
    const ShellResult decrypted = Run("decrypt", StringCipher::Encrypt(text, PHRASE) + "\n");
    ASSERT_EQ(decrypted.exitCode, 0) << Errors();
    EXPECT_EQ(decrypted.out, text + "\n");

    // Only one newline is removed; the text may end in a line break of its own.
    const ShellResult twoLines = Run("encrypt", "line\n\n");
    EXPECT_EQ(StringCipher::Decrypt(twoLines.out.substr(0, twoLines.out.size() - 1), PHRASE), "line\n");
}

TEST_F(SkewerToolTest, ThePassPhraseCanComeFromAFile) {
    // The newline at the end of the file must not count as part of the phrase, or the decryption
    // below would fail.
    WriteWholeFile(dir.File("phrase"), PHRASE + "\n");
    const ShellResult r = Run("decrypt --pass-file " + dir.File("phrase"), StringCipher::Encrypt("ok", PHRASE), "");
    EXPECT_EQ(r.exitCode, 0) << Errors();
    EXPECT_EQ(r.out, "ok\n");
}

// Only a regular file of at most 4 KiB is read: no hang on a pipe, no endless read of a device.
TEST_F(SkewerToolTest, APassFileThatIsNotASmallRegularFileIsRefused) {
    // Nobody writes to this pipe, so a plain open for reading would block forever.
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
    WriteWholeFile(dir.File("big"), std::string(5000, 'A'));
    const struct {
        std::string file;
        const char* fault;
    } cases[] = {
        {dir.File("fifo"), "is a pipe"},
        {"/dev/zero", "is a device"},
        {dir.File("big"), "larger than 4096 bytes"},
        {dir.path().string(), "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Without the variable there is no other source for the phrase, so the refusal of the file
        // decides the result.
        const ShellResult r = Run("encrypt --pass-file " + c.file, "x", "");
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(Errors().find(c.fault), std::string::npos) << Errors();
    }
}

TEST_F(SkewerToolTest, FailuresAreClearAndHaveTheirExitCodes) {
    // Exit code 1 stands for input that cannot be processed, 2 for a wrong command line or a
    // phrase that cannot be had.
    ShellResult r = Run("decrypt", "not a cipher text");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(Errors().find("cannot decrypt"), std::string::npos) << Errors();

    // Damaged so that the padding is always wrong (the IV's last bit, over a block of padding).
    Bytes damaged = *Crypto::Base64Decode(StringCipher::Encrypt("", PHRASE));
    // CBC XORs the IV into the first plain block. An empty text is one block of sixteen 0x10
    // bytes, and byte 31 is the IV's last, so the final padding byte becomes 0x10 ^ 0x01 = 0x11,
    // or 17, more than a block can hold.
    damaged[31] ^= 0x01;
    r = Run("decrypt", Crypto::Base64Encode(damaged));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Errors().find("pass phrase"), std::string::npos) << Errors();

    // Decrypted bytes that are not UTF-8 are no plain text of ours.
    r = Run("decrypt", Crypto::Base64Encode(NotUtf8CipherBytes()));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(Errors().find("not UTF-8"), std::string::npos) << Errors();

    r = Run("encrypt", "x", "");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(Errors().find("SKEWER_PASS_PHRASE"), std::string::npos) << Errors();
    r = Run("encrypt --pass-file " + dir.File("missing"), "x", "");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(Errors().find("missing"), std::string::npos) << Errors();

    // The phrase is present in these runs, so the arguments alone cause the failure: no or unknown
    // commands, surplus words, a missing file or value, and an option that belongs to another
    // command.
    for (const std::string bad : {"", "frobnicate", "encrypt extra", "prefs", "prefs dump", "decrypt --reveal",
                                  "encrypt --pass-file", "encrypt --verbose"}) {
        r = Run(bad, "x");
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(Errors().find("usage:"), std::string::npos) << bad;
    }
}

TEST_F(SkewerToolTest, PrefsDumpDecryptsTheSecureKeysAndHidesSecrets) {
    // secureSave encrypts with this static, so it has to be set before the first save and equal
    // the phrase given to the tool.
    StringCipher::passPhrase = PHRASE;
    const std::string path = dir.File("prefs.db");
    ASSERT_TRUE(Prefs::Open(path));
    Prefs::SetInt("HighScore", 42);
    Prefs::SetFloat("volume", 0.5f);
    EncryptedSave::Save("useSounds", true);
    EncryptedSave::secureSave("Energy", 7);
    EncryptedSave::secureSave("AppLovin_eCPM", *Decimal::Parse("1.5"));
    EncryptedSave::secureSave("fcm_token", std::optional<std::string>("push-token-123"));
    // Encrypted directly because secureSave would store a string as quoted JSON, while this entry
    // holds the object itself.
    Prefs::SetString("LocalAccountData",
                     StringCipher::Encrypt(R"({"email":"a@b.co","password":"hunter2hunter2"})", PHRASE));
    // This text does not decrypt; the dump has to mark the entry and carry on with the rest.
    Prefs::SetString("saved_account", "damaged");
    Prefs::Close();
    // Taken after Close, so the bytes are those the tool will find and can be compared at the end.
    const std::string before = ReadWholeFile(path);

    ShellResult r = Run("prefs dump " + path);
    ASSERT_EQ(r.exitCode, 0) << Errors();
    // Keys come in byte order, whatever the order of saving, so upper case precedes lower case. In
    // the account just the password is replaced, while the token is hidden as a whole.
    EXPECT_EQ(r.out,
              "AppLovin_eCPM (encrypted) = 1.5\n"
              "Energy (encrypted) = 7\n"
              "HighScore = 42\n"
              "LocalAccountData (encrypted) = {\"email\":\"a@b.co\",\"password\":\"(hidden)\"}\n"
              "fcm_token (encrypted) = (hidden)\n"
              "saved_account (encrypted) = (unreadable)\n"
              "useSounds = true\n"
              "volume = 0.5\n");
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos);

    r = Run("prefs dump " + path + " --reveal");
    ASSERT_EQ(r.exitCode, 0) << Errors();
    EXPECT_NE(r.out.find("\"password\":\"hunter2hunter2\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("fcm_token (encrypted) = \"push-token-123\""), std::string::npos) << r.out;

    // Another pass phrase reads no secure value (in all but a rare case, as garbage).
    r = Run("prefs dump " + path, "", "SKEWER_PASS_PHRASE=wrong");
    // A wrong phrase is no failure of the dump, since the plain entries can still be read.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Energy (encrypted) = 7\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("HighScore = 42\n"), std::string::npos) << r.out;

    // The user's file is read, never changed or moved.
    EXPECT_TRUE(ReadWholeFile(path) == before);
}

TEST_F(SkewerToolTest, PrefsDumpOfADamagedFileFailsAndLeavesItAlone) {
    const std::string path = dir.File("prefs.db");
    // Such a file is no database; its content is known, so any repair or replacement would show
    // below.
    WriteWholeFile(path, std::string(4096, 'x'));
    const ShellResult r = Run("prefs dump " + path);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(Errors().find(path), std::string::npos) << Errors();
    EXPECT_EQ(ReadWholeFile(path), std::string(4096, 'x'));
    // The command line is well formed, so a file that does not exist gives 1 and not 2.
    EXPECT_EQ(Run("prefs dump " + dir.File("nothing.db")).exitCode, 1);
}

} // namespace
} // namespace skewer

#endif
