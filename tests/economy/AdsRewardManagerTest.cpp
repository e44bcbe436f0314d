/*
 * Checks how an ad view is turned into points, from the revenue an ad network reports to the
 * reward paid out. A revenue report is multiplied by 1000 into an eCPM and, if accepted, saved
 * encrypted under AppLovin_eCPM; a rewarded AppLovin ad later reads it back, while interstitials
 * and other networks use the default eCPM from the settings. The tests therefore share two pieces
 * of state, the saved eCPM and the installed settings, and must put both in place before asking
 * for points. The fixture opens the preference store and installs the default settings before a
 * test body runs.
 */
#include "economy/AdsRewardManager.hpp"

#include <climits>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "economy/ECPMManager.hpp"
#include "economy/EconomyFixture.hpp"
#include "prefs/Prefs.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

using testing::EconomyFixture;
using testing::EconomySettings;
using testing::InstallSettings;

// The text must be a valid decimal, because the parse result is dereferenced unchecked.
Decimal D(const char* text) { return *Decimal::Parse(text); }

using AdsRewardManagerTest = EconomyFixture;

// Raw points are the rate times eCPM / 1000, and the ad type's share of them is cut to an int.
// With the defaults, 1000000 x 0.5 / 1000 = 500 and 500 x 0.4 = 200; a measured 7.25 gives 7250
// and then 2900.
TEST_F(AdsRewardManagerTest, PointsTable) {
    struct Case {
        const char* name;
        EconomySettings settings;
        const char* storedAppLovin;  // nullptr: none stored
        bool interstitial;
        const char* network;
        int points;
        const char* eCPM;
    };
    EconomySettings defaults;
    EconomySettings share07 = defaults;
    share07.rewardedShare = 0.7;
    share07.rate = 180000;  // 0.5 / 1000 x 180000 = 90 raw points
    EconomySettings disabled = defaults;
    disabled.isDisabled = true;
    EconomySettings negativeRate = defaults;
    negativeRate.rate = -1000000;
    EconomySettings negativeShare = defaults;
    // The sign of the share survives, unlike that of the rate: 500 x -0.4 = -200.
    negativeShare.interstitialShare = -0.4;
    EconomySettings fine = defaults;
    fine.defaultEcpm = D("0.06");  // 1000000 x (0.06 / 1000) in doubles is 59.99...
    fine.rewardedShare = 1;
    EconomySettings huge = defaults;
    // About 7.9e28 x 0.0005 is near 4e25, far beyond an int, so the result must clamp instead of
    // wrapping.
    huge.rate = D("79228162514264337593543950335");
    huge.rewardedShare = 1;
    const Case cases[] = {
        {"defaults pay 200", defaults, nullptr, false, "AdMob", 200, "0.5"},
        {"an interstitial with defaults pays 200", defaults, nullptr, true, "", 200, "0.5"},
        {"a measured AppLovin eCPM of 7.25 pays 2900", defaults, "7.25", false, "AppLovin", 2900, "7.25"},
        {"an AppLovin interstitial uses the default eCPM", defaults, "7.25", true, "AppLovin", 200, "0.5"},
        {"another network uses the default eCPM", defaults, "7.25", false, "AdMob", 200, "0.5"},
        {"no network name uses the default eCPM", defaults, "7.25", false, "", 200, "0.5"},
        {"share 0.7 of 90 is 62 in double precision", share07, nullptr, false, "", 62, "0.5"},
        {"disabled pays nothing", disabled, "7.25", false, "AppLovin", 0, "0"},
        {"a negative rate still gives positive raw points", negativeRate, nullptr, false, "", 200, "0.5"},
        {"a negative share gives a negative reward", negativeShare, nullptr, true, "", -200, "0.5"},
        {"decimal arithmetic is exact", fine, nullptr, false, "", 60, "0.06"},
        {"a product too large for an int saturates", huge, nullptr, false, "", INT_MAX, "0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share one store, so a measured eCPM left by an earlier case has to go before a
        // case that expects none.
        EncryptedSave::deleteKey("AppLovin_eCPM");
        EncryptedSave::deleteKey(GameSettings::SAVE_KEY);
        EconomySettings received = c.settings;
        received.version = 1;  // as the server sends it (the key was deleted, so it is adopted)
        InstallSettings(received);
        if (c.storedAppLovin) EncryptedSave::secureSave("AppLovin_eCPM", D(c.storedAppLovin));
        const RewardData r = c.interstitial ? AdsRewardManager::getPointsForInterstitial(c.network)
                                            : AdsRewardManager::getPointsForRewarded(c.network);
        EXPECT_EQ(r.points, c.points);
        EXPECT_EQ(r.eCPM, D(c.eCPM));
    }
}

// Fractions are cut toward zero, so 2147483647.9 still fits as INT_MAX, while 3e10 has to be
// clamped. NaN has no nearest int and gives 0. A plain cast of an out-of-range double or NaN is
// undefined in C++.
TEST_F(AdsRewardManagerTest, TruncationSaturatesAtTheIntRange) {
    const struct {
        double value;
        int expected;
    } cases[] = {
        {62.999, 62},       {-62.999, -62},     {2147483647.9, INT_MAX},         {3e10, INT_MAX},
        {-2147483648.9, INT_MIN}, {-3e10, INT_MIN}, {std::numeric_limits<double>::infinity(), INT_MAX},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AdsRewardManager::TruncateToInt(c.value), c.expected) << c.value;
}

TEST_F(AdsRewardManagerTest, CalculatePointsLogsTheECPMInUse) {
    testing::LogCapture log;
    EncryptedSave::secureSave("AppLovin_eCPM", D("7.250"));
    const RewardData r = AdsRewardManager::calculatePoints("AppLovin", false);
    // This is the raw value, before the rewarded share of 0.4 is applied.
    EXPECT_EQ(r.points, 7250);
    // The trailing zero shows that the decimal keeps its scale through saving and loading.
    EXPECT_TRUE(log.HasInfo("ECPM: 7.250"));
}

TEST_F(AdsRewardManagerTest, RevenueReportsKeepTheirECPMWithinTheAcceptedRange) {
    testing::LogCapture log;
    // 0.00725 x 1000 = 7.25, which lies below the default maximum of 20.
    ECPMManager::OnRewardedAdRevenuePaidEvent(0.00725);
    EXPECT_EQ(EncryptedSave::secureFetch<Decimal>("AppLovin_eCPM").ToString(), "7.25");
    EXPECT_TRUE(log.HasInfo("APPLOVIN OnRewardedAdRevenuePaidEvent revenue: 0.00725 eCPM: 7.25"));
    EXPECT_EQ(AdsRewardManager::getPointsForRewarded("AppLovin").points, 2900);

    // Dropped: 25 is above the default maximum of 20, and zero, negative and unusable reports.
    for (double revenue : {0.025, 0.0, -0.001, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ECPMManager::OnRewardedAdRevenuePaidEvent(revenue);
        EXPECT_EQ(EncryptedSave::secureFetch<Decimal>("AppLovin_eCPM").ToString(), "7.25") << revenue;
    }
    // The report is logged with its computed eCPM even though the value was not stored.
    EXPECT_TRUE(log.HasInfo("APPLOVIN OnRewardedAdRevenuePaidEvent revenue: 0.025 eCPM: 25"));

    // With a maximum of 25 the same report is kept (25 is not above it).
    EconomySettings s;
    s.maxEcpm = 25;
    // A version other than the default -1 makes this count as a received record, not the built-in
    // one.
    s.version = 1;
    InstallSettings(s);
    ECPMManager::OnRewardedAdRevenuePaidEvent(0.025);
    EXPECT_EQ(ECPMManager::GetECPM("AppLovin", false), Decimal(25));

    // 0.00007 x 1000 is 0.07 once rounded to 15 digits, not the double's 0.07000000000000001.
    ECPMManager::OnRewardedAdRevenuePaidEvent(0.00007);
    EXPECT_EQ(EncryptedSave::secureFetch<Decimal>("AppLovin_eCPM").ToString(), "0.07");
}

TEST_F(AdsRewardManagerTest, AnUnreadableMeasuredECPMFallsBackToTheDefault) {
    // Written straight to the preferences, bypassing the encryption, so the stored text cannot be
    // read back as a saved decimal.
    Prefs::SetString("AppLovin_eCPM", "garbage");
    EXPECT_EQ(ECPMManager::GetECPM("AppLovin", false), D("0.5"));
    EncryptedSave::secureSave("AppLovin_eCPM", std::optional<std::string>("7.25"));  // a text, not a number
    EXPECT_EQ(ECPMManager::GetECPM("AppLovin", false), D("0.5"));
    // The fallback reaches the payout too: 200 points come from the default 0.5, where a usable
    // 7.25 would have paid 2900.
    EXPECT_EQ(AdsRewardManager::getPointsForRewarded("AppLovin").points, 200);
}

} // namespace
} // namespace skewer
