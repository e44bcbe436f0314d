/*
 * Checks how game settings are taken over, saved and announced. A record goes through Initialize,
 * and the tests compare the instance in force, the encrypted copy under the key gameSettings in
 * Prefs and the list of raised events. The version decides between an incoming record and the
 * saved copy, with -1 standing for no readable copy. Settings, events and pass phrase are all
 * static, so the fixture prepares them before each test and clears them after it.
 */
#include "settings/GameSettings.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/Prefs.hpp"
#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

namespace skewer {
namespace {

// The parameters of Initialize, as the server's record carries them.
struct Received {
    // Apart from isDisabled, each value here differs from the built-in default checked in the
    // first test, so a field that Initialize failed to carry over shows up as a wrong number.
    std::optional<std::vector<int>> mediation = std::vector<int>{2, 0, 1};
    bool isDisabled = false;
    Decimal rate = 2000000;
    Decimal ecpm = *Decimal::Parse("1.25");
    Decimal maxEcpm = 30;
    int minReward = 40;
    double rewarded = 0.5;
    double interstitial = 0.3;
    int maxPerUpdate = 10000;
    int maxOffline = 9000;
    int maxPending = 50000;
    int version = 1;
    // Three different numbers, so that two swapped version arguments are noticed.
    int android = 12;
    int ios = 13;
    int review = 14;
};

// Spreads the record over fifteen positional arguments. Many neighbours share a type, so a swapped
// pair would still compile and only show as a wrong value in a test.
void Initialize(const Received& r) {
    GameSettings::Initialize(r.mediation, r.isDisabled, r.rate, r.ecpm, r.maxEcpm, r.minReward, r.rewarded,
                             r.interstitial, r.maxPerUpdate, r.maxOffline, r.maxPending, r.version, r.android, r.ios,
                             r.review);
}


// The offline limit serves as a marker: a test gives two records different limits and sees from
// the limit in force which of them won.
Received WithVersion(int version, int maxOffline = 9000) {
    Received r;
    r.version = version;
    r.maxOffline = maxOffline;
    return r;
}

// Both events write their name into one list, so a test can check their order as well as how often
// they were raised.
class GameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything is saved, because the saved copy is encrypted with this static
        // value.
        StringCipher::passPhrase = "Settings0test1phrase2aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        GameSettings::OnEarlyInitializationCompleted += [this] { calls.push_back("early"); };
        GameSettings::OnInitializationCompleted += [this] { calls.push_back("normal"); };
    }
    void TearDown() override {
        // The subscribed lambdas hold a pointer to this fixture, so they must not stay in the
        // static events once it is gone.
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    testing::TempDir dir;
    std::vector<std::string> calls;
};

// The defaults carry version -1, the same number that means no saved copy. They come into force
// and raise both events, but leave no key in the store.
TEST_F(GameSettingsTest, FirstRunWithoutServerRunsOnTheBuiltInDefaultsAndSavesNothing) {
    EXPECT_FALSE(GameSettings::Instance);
    EXPECT_EQ(GameSettings::getSavedVersion(), -1);
    GameSettings::InitializeWithDefaults();

    ASSERT_TRUE(GameSettings::Instance);
    const GameSettings& s = *GameSettings::Instance;
    EXPECT_EQ(s.Mediation, std::nullopt);
    EXPECT_FALSE(s.IsDisabled);
    EXPECT_EQ(s.PointsExchangeRateUSD, Decimal(1000000));
    // Compared as text, which pins the written form of the decimal and not just its value.
    EXPECT_EQ(s.DEFAULT_eCPM.ToString(), "0.5");
    EXPECT_EQ(s.MAX_ACCEPTED_eCPM, Decimal(20));
    EXPECT_EQ(s.MIN_REWARD, 25);
    EXPECT_EQ(s.REWARDED_EARNINGS_TO_POINTS, 0.4);
    EXPECT_EQ(s.INTERSTITIAL_EARNINGS_TO_POINTS, 0.4);
    EXPECT_EQ(s.MAX_POINTS_PER_UPDATE, 20000);
    EXPECT_EQ(s.MAX_OFFLINE_POINTS, 15000);
    EXPECT_EQ(s.MAX_PENDING_POINTS, 100000);
    EXPECT_EQ(s.Version, -1);
    EXPECT_EQ(s.RequiredAndroidVersion, -1);
    EXPECT_EQ(s.RequirediOSVersion, -1);
    EXPECT_EQ(s.iOSVersionInReview, -1);

    EXPECT_FALSE(EncryptedSave::hasKey("gameSettings"));
    EXPECT_EQ(GameSettings::getSavedVersion(), -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "normal"}));
}

// Each case gives the saved version, the incoming record, and the version and offline limit
// expected afterwards. With 5 saved at limit 9000, a record of version 3 or 5 with limit 1000
// leaves 5 and 9000, while version 6 brings 6 and 1000.
TEST_F(GameSettingsTest, OnlyANewerVersionReplacesTheSavedCopy) {
    const struct {
        const char* name;
        int saved;
        Received received;
        int inForce;
        int maxOffline;
    } cases[] = {
        {"older version is dropped", 5, WithVersion(3, 1000), 5, 9000},
        {"equal version with other values is dropped", 5, WithVersion(5, 1000), 5, 9000},
        {"newer version is adopted", 5, WithVersion(6, 1000), 6, 1000},
        {"defaults keep the saved copy", 5, WithVersion(-1, 1000), 5, 9000},
        {"version 0 is saved on a device without a copy", -1, WithVersion(0, 1000), 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the copy left by the previous case would take part in the version
        // comparison.
        EncryptedSave::deleteKey("gameSettings");
        // The copy is put in place by Initialize itself, which adopts it because the key was just
        // deleted. A negative number means the case starts with no copy.
        if (c.saved >= 0) Initialize(WithVersion(c.saved));
        Initialize(c.received);
        ASSERT_TRUE(GameSettings::Instance);
        EXPECT_EQ(GameSettings::Instance->Version, c.inForce);
        EXPECT_EQ(GameSettings::Instance->MAX_OFFLINE_POINTS, c.maxOffline);
        // The stored copy must agree with the instance in force, whichever record won.
        EXPECT_EQ(GameSettings::getSavedVersion(), c.inForce);
        EXPECT_EQ(GameSettings::GetSaved()->MAX_OFFLINE_POINTS, c.maxOffline);
    }
}

// Version 6 has no mediation, and that absence must replace the list 2, 0, 1 of version 5 rather
// than let the old list show through.
TEST_F(GameSettingsTest, ANewRecordIsInstalledWholeIncludingAnAbsentMediation) {
    Initialize(WithVersion(5));
    Received next = WithVersion(6);
    next.mediation = std::nullopt;
    next.isDisabled = true;
    // 0.070 equals 0.07 in value, so the later check compares text to see that the last zero
    // survives saving and loading.
    next.ecpm = *Decimal::Parse("0.070");
    Initialize(next);
    Prefs::Close();  // the saved copy comes from the disk from here on
    ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));

    const std::optional<GameSettings> saved = GameSettings::GetSaved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Mediation, std::nullopt);
    EXPECT_TRUE(saved->IsDisabled);
    EXPECT_EQ(saved->DEFAULT_eCPM.ToString(), "0.070");
    EXPECT_EQ(saved->PointsExchangeRateUSD, Decimal(2000000));
    EXPECT_EQ(saved->MAX_ACCEPTED_eCPM, Decimal(30));
    EXPECT_EQ(saved->MIN_REWARD, 40);
    EXPECT_EQ(saved->REWARDED_EARNINGS_TO_POINTS, 0.5);
    EXPECT_EQ(saved->INTERSTITIAL_EARNINGS_TO_POINTS, 0.3);
    EXPECT_EQ(saved->MAX_POINTS_PER_UPDATE, 10000);
    EXPECT_EQ(saved->MAX_PENDING_POINTS, 50000);
    EXPECT_EQ(saved->RequiredAndroidVersion, 12);
    EXPECT_EQ(saved->RequirediOSVersion, 13);
    EXPECT_EQ(saved->iOSVersionInReview, 14);
}

// The whole decrypted text is compared, so a field that is renamed, moved or written in another
// number format fails here.
TEST_F(GameSettingsTest, TheSavedCopyIsEncryptedJsonWithTheFieldNamesInOrder) {
    Initialize(WithVersion(2));
    const std::string json = StringCipher::Decrypt(Prefs::GetString("gameSettings"), StringCipher::passPhrase);
    EXPECT_EQ(json,
              R"({"Mediation":[2,0,1],"IsDisabled":false,"PointsExchangeRateUSD":2000000,"DEFAULT_eCPM":1.25,)"
              R"("MAX_ACCEPTED_eCPM":30,"MIN_REWARD":40,"REWARDED_EARNINGS_TO_POINTS":0.5,)"
              R"("INTERSTITIAL_EARNINGS_TO_POINTS":0.3,"MAX_POINTS_PER_UPDATE":10000,"MAX_OFFLINE_POINTS":9000,)"
              R"("MAX_PENDING_POINTS":50000,"Version":2,"RequiredAndroidVersion":12,"RequirediOSVersion":13,)"
              R"("iOSVersionInReview":14})");
}

TEST_F(GameSettingsTest, EventsServeEachSubscriptionOnce) {
    Initialize(WithVersion(1));
    EXPECT_EQ(calls, (std::vector<std::string>{"early", "normal"}));
    // Both lists were dropped: a sign-in after the configuration request raises to nobody.
    EXPECT_EQ(GameSettings::OnEarlyInitializationCompleted.ListenerCount(), 0u);
    EXPECT_EQ(GameSettings::OnInitializationCompleted.ListenerCount(), 0u);
    // Version 2 is adopted although nobody is subscribed any more, so the list of calls stays at
    // two.
    Initialize(WithVersion(2));
    EXPECT_EQ(calls.size(), 2u);
    EXPECT_EQ(GameSettings::Instance->Version, 2);

    // A subscription made between two Initialize calls is served by the next one, once.
    int late = 0;
    GameSettings::OnInitializationCompleted += [&] { ++late; };
    // Version 2 is already in force, so this record is not newer, yet the event is still raised
    // and late becomes 1. The second call finds the subscription gone and late stays 1.
    Initialize(WithVersion(2));
    Initialize(WithVersion(2));
    EXPECT_EQ(late, 1);
}

TEST_F(GameSettingsTest, AnUnreadableSavedCopyCountsAsNone) {
    for (const std::string stored : {"garbage", "null"}) {
        // Written directly to Prefs, past the encryption, so neither text is a valid encrypted
        // copy.
        Prefs::SetString("gameSettings", stored);
        EXPECT_EQ(GameSettings::getSavedVersion(), -1);
        EXPECT_FALSE(GameSettings::GetSaved());
    }
    // Decrypts, but is no settings record.
    EncryptedSave::secureSave("gameSettings", std::optional<std::string>("text"));
    EXPECT_EQ(GameSettings::getSavedVersion(), -1);
    // The unreadable copy counts as version -1, so even version 0 is newer and overwrites it.
    Initialize(WithVersion(0));
    EXPECT_EQ(GameSettings::getSavedVersion(), 0);
    EXPECT_EQ(GameSettings::Instance->Version, 0);
}

TEST_F(GameSettingsTest, AnAppTeardownClearsInstanceAndSubscribers) {
    Initialize(WithVersion(1));
    // Subscribed after Initialize, which would have dropped the listener itself. It is still
    // waiting when the reset comes, so the zero count below is the work of ResetAll.
    GameSettings::OnEarlyInitializationCompleted += [this] { calls.push_back("again"); };
    Statics::ResetAll();
    EXPECT_FALSE(GameSettings::Instance);
    EXPECT_EQ(GameSettings::OnEarlyInitializationCompleted.ListenerCount(), 0u);
}

} // namespace
} // namespace skewer
