#include "storage/EncryptedSave.hpp"

#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "crypto/Crypto.hpp"
#include "types/Statics.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

namespace skewer {
namespace {

// A small stored record, in the shape of the program's records.
struct Wallet {
    std::optional<std::string> GameId;
    int Points = 0;
    Decimal eCPM;
    DateTime When;
};

void to_json(Json& j, const Wallet& v) {
    JsonObjectWriter out(j);
    out("GameId", v.GameId)("Points", v.Points)("eCPM", v.eCPM)("When", v.When);
}
bool from_json(const Json& j, Wallet& v) {
    JsonObjectReader in(j);
    return in("GameId", v.GameId)("Points", v.Points)("eCPM", v.eCPM)("When", v.When).Ok();
}

enum class Backing { Memory, File };

class EncryptedSaveTest : public ::testing::TestWithParam<Backing> {
protected:
    void SetUp() override {
        StringCipher::passPhrase = "Test0phrase1for2the3encrypted4store5aaaaaaaaaaaaaaaaaaaaaaaaa";
        if (GetParam() == Backing::File) {
            ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        } else {
            Prefs::OpenInMemory();
        }
    }
    void TearDown() override {
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }
    // Closes and reopens a file store, so reads come from the disk; nothing for memory.
    void Reopen() {
        if (GetParam() == Backing::File) {
            Prefs::Close();
            ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        }
    }
    static std::string Decrypted(std::string_view key) {
        return StringCipher::Decrypt(Prefs::GetString(key, "none"), StringCipher::passPhrase);
    }

    testing::TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(Backings, EncryptedSaveTest, ::testing::Values(Backing::Memory, Backing::File),
                         [](const auto& info) { return info.param == Backing::Memory ? "Memory" : "File"; });

TEST_P(EncryptedSaveTest, AbsentNoneAndNullReadAsTheDefaultOfEachType) {
    EXPECT_FALSE(EncryptedSave::Fetch<bool>("useSounds"));
    EXPECT_EQ(EncryptedSave::secureFetch<int>("Energy"), 0);
    EXPECT_EQ(EncryptedSave::secureFetch<Decimal>("AppLovin_eCPM"), Decimal(0));
    EXPECT_EQ(EncryptedSave::secureFetch<DateTime>("verifyEmail").Ticks(), 0);
    EXPECT_EQ(EncryptedSave::secureFetch<std::optional<std::string>>("fcm_token"), std::nullopt);
    EXPECT_EQ(EncryptedSave::secureFetch<std::optional<Wallet>>("localPoints"), std::nullopt);
    EXPECT_FALSE(EncryptedSave::hasKey("Energy"));

    // Entries that exist but read as not set: the sentinels, and texts that do not decrypt.
    Prefs::SetString("k", "none");
    EXPECT_EQ(EncryptedSave::Fetch<int>("k"), 0);
    EXPECT_EQ(EncryptedSave::secureFetch<int>("k"), 0);
    for (const std::string stored : {"null", "not base64!", "AAAA", "QUJD", ""}) {
        Prefs::SetString("k", stored);
        EXPECT_EQ(EncryptedSave::secureFetch<int>("k"), 0) << stored;
        EXPECT_EQ(EncryptedSave::secureFetch<std::optional<Wallet>>("k"), std::nullopt) << stored;
        EXPECT_TRUE(EncryptedSave::hasKey("k"));
    }
    // A value of another type in the store reads as absent.
    Prefs::SetInt("k", 5);
    EXPECT_EQ(EncryptedSave::Fetch<int>("k"), 0);
}

TEST_P(EncryptedSaveTest, PlainValueIsNotReadBySecureFetch) {
    EncryptedSave::Save("AppOpenCount", 7);
    EXPECT_EQ(Prefs::GetString("AppOpenCount"), "7");
    EXPECT_EQ(EncryptedSave::Fetch<int>("AppOpenCount"), 7);
    EXPECT_EQ(EncryptedSave::secureFetch<int>("AppOpenCount"), 0);
}

TEST_P(EncryptedSaveTest, ValuesOfEveryStoredTypeRoundTrip) {
    const Decimal ecpm = *Decimal::Parse("12.3450");
    const DateTime when = DateTime(2024, 2, 29, 23, 59, 58, DateTimeKind::Utc).AddTicks(1234567);
    const Wallet wallet{"skewer", 200, *Decimal::Parse("0.07"), when};
    const ByteMap textures{{"icon1", {0x89, 'P', 'N', 'G', 0, 255}}, {"empty", {}}};

    EncryptedSave::secureSave("b", true);
    EncryptedSave::secureSave("Energy", -20);
    EncryptedSave::secureSave("AppLovin_eCPM", ecpm);
    EncryptedSave::secureSave("verifyEmail", when);
    EncryptedSave::secureSave("fcm_token", std::optional<std::string>("t\xC3\xB6ken \"q\""));
    EncryptedSave::secureSave("list", std::optional<std::vector<int>>({3, 1, 2}));
    EncryptedSave::secureSave("localPoints", std::optional<Wallet>(wallet));
    EncryptedSave::Save("textures", std::optional<ByteMap>(textures));
    EncryptedSave::Save("canVibrate", false);
    Reopen();

    EXPECT_TRUE(EncryptedSave::secureFetch<bool>("b"));
    EXPECT_EQ(EncryptedSave::secureFetch<int>("Energy"), -20);
    const Decimal readEcpm = EncryptedSave::secureFetch<Decimal>("AppLovin_eCPM");
    EXPECT_EQ(readEcpm.ToString(), "12.3450");  // exact digits, no binary rounding
    EXPECT_EQ(EncryptedSave::secureFetch<DateTime>("verifyEmail").Ticks(), when.Ticks());
    EXPECT_EQ(EncryptedSave::secureFetch<std::optional<std::string>>("fcm_token"), "t\xC3\xB6ken \"q\"");
    EXPECT_EQ(EncryptedSave::secureFetch<std::optional<std::vector<int>>>("list"), (std::vector<int>{3, 1, 2}));
    const std::optional<Wallet> readWallet = EncryptedSave::secureFetch<std::optional<Wallet>>("localPoints");
    ASSERT_TRUE(readWallet);
    EXPECT_EQ(readWallet->GameId, "skewer");
    EXPECT_EQ(readWallet->Points, 200);
    EXPECT_EQ(readWallet->eCPM.ToString(), "0.07");
    EXPECT_EQ(readWallet->When.Ticks(), when.Ticks());
    EXPECT_EQ(EncryptedSave::Fetch<std::optional<ByteMap>>("textures"), textures);
    EXPECT_EQ(Prefs::GetString("textures"), R"({"empty":"","icon1":"iVBORwD/"})");
    EXPECT_EQ(EncryptedSave::Fetch<bool>("canVibrate"), false);
    EXPECT_TRUE(EncryptedSave::hasKey("canVibrate"));
}

TEST_P(EncryptedSaveTest, SecureValuesAreStoredAsEncryptedJson) {
    EncryptedSave::secureSave("fcm_token", std::optional<std::string>("abc"));
    // The text is encrypted with its JSON quotes and comes back without them.
    EXPECT_EQ(Decrypted("fcm_token"), "\"abc\"");
    EXPECT_EQ(Prefs::GetString("fcm_token").find("abc"), std::string::npos);
    EXPECT_EQ(*EncryptedSave::secureFetch<std::optional<std::string>>("fcm_token"), "abc");

    // An absent object is stored as the encryption of "null" and reads back absent.
    EncryptedSave::secureSave("saved_account", std::optional<Wallet>());
    EXPECT_EQ(Decrypted("saved_account"), "null");
    EXPECT_TRUE(EncryptedSave::hasKey("saved_account"));
    EXPECT_EQ(EncryptedSave::secureFetch<std::optional<Wallet>>("saved_account"), std::nullopt);

    // Each save has fresh salt and IV; both stored strings read back as the value.
    EncryptedSave::secureSave("Energy", 12);
    const std::string first = Prefs::GetString("Energy");
    EXPECT_EQ(EncryptedSave::secureFetch<int>("Energy"), 12);
    EncryptedSave::secureSave("Energy", 12);
    EXPECT_NE(Prefs::GetString("Energy"), first);
    EXPECT_EQ(EncryptedSave::secureFetch<int>("Energy"), 12);

    EncryptedSave::deleteKey("Energy");
    EXPECT_FALSE(EncryptedSave::hasKey("Energy"));
    EXPECT_EQ(EncryptedSave::secureFetch<int>("Energy"), 0);
}

TEST_P(EncryptedSaveTest, ReadsUnderAnotherPassPhraseGiveTheDefault) {
    EncryptedSave::secureSave("ReturnPlz", 3);
    StringCipher::passPhrase = "some other phrase";
    // With another phrase the padding is wrong in all but a rare case; the rare case is garbage
    // that is not JSON of int. Either way nothing wrong is returned.
    try {
        EXPECT_EQ(EncryptedSave::secureFetch<int>("ReturnPlz"), 0);
    } catch (const EncryptedSave::JsonError&) {
    }
    EXPECT_EQ(EncryptedSave::DecryptErrorFree("garbage", "fallback"), "fallback");
    EXPECT_EQ(EncryptedSave::DecryptErrorFree(EncryptedSave::EncryptErrorFree("x", "null"), "null"), "x");
}

TEST_P(EncryptedSaveTest, TextThatIsNotJsonOfTheTypeRaisesJsonError) {
    Prefs::SetString("plain", "{oops");
    EXPECT_THROW(EncryptedSave::Fetch<int>("plain"), EncryptedSave::JsonError);
    Prefs::SetString("plain", "null");  // JSON, but no int
    EXPECT_THROW(EncryptedSave::Fetch<int>("plain"), EncryptedSave::JsonError);
    EXPECT_EQ(EncryptedSave::Fetch<std::optional<Wallet>>("plain"), std::nullopt);

    // Decrypts fine, but holds a text where an int or a record belongs.
    EncryptedSave::secureSave("Energy", std::optional<std::string>("twenty"));
    EXPECT_THROW(EncryptedSave::secureFetch<int>("Energy"), EncryptedSave::JsonError);
    EXPECT_THROW(EncryptedSave::secureFetch<std::optional<Wallet>>("Energy"), EncryptedSave::JsonError);
    EncryptedSave::secureSave("Energy", 3000000000.0);  // overflows an int
    EXPECT_THROW(EncryptedSave::secureFetch<int>("Energy"), EncryptedSave::JsonError);

    // The error names the key, never the value.
    try {
        EncryptedSave::secureFetch<int>("Energy");
    } catch (const EncryptedSave::JsonError& e) {
        EXPECT_NE(std::string(e.what()).find("Energy"), std::string::npos);
        EXPECT_EQ(std::string(e.what()).find("3000000000"), std::string::npos);
    }

    // The non-throwing variants give the default and log the key.
    testing::LogCapture log;
    EXPECT_EQ(EncryptedSave::secureFetchOrDefault<int>("Energy"), 0);
    EXPECT_EQ(EncryptedSave::FetchOrDefault<int>("plain"), 0);
    EXPECT_TRUE(log.HasError("Energy"));
}

} // namespace
} // namespace skewer
