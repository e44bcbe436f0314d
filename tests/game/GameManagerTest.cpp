/*
 * Checks the static accessors of GameManager against what they rest on: the Prefs store for player
 * values and the gift time, the main camera for the screen size and the wall clock for the gift. A
 * new in-memory store is opened for each test, so a test writes through one side, accessor or
 * Prefs, and reads through the other.
 */
#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "game/GameManager.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/render/Render.hpp"
#include "types/WallClock.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

class GameManagerTest : public ::testing::Test {
protected:
    GameManagerTest() { Prefs::OpenInMemory(); }
    App app{std::make_unique<HeadlessBackend>(720, 1280)};
};

TEST_F(GameManagerTest, PlayerValuesUseTheirKeysAndEncodings) {
    // First start: nothing stored.
    EXPECT_EQ(GameManager::HighScore(), 0);
    EXPECT_EQ(GameManager::Apple(), 0);
    EXPECT_TRUE(GameManager::Sound());
    EXPECT_TRUE(GameManager::Vibration());

    GameManager::HighScore(42);
    GameManager::Apple(17);
    GameManager::SelectedKnifeIndex(3);
    GameManager::Sound(false);
    GameManager::Vibration(true);
    EXPECT_EQ(Prefs::GetInt("Player's HighScore"), 42);
    EXPECT_EQ(Prefs::GetInt("Player's Apple"), 17);
    EXPECT_EQ(Prefs::GetInt("SelectedKnifeIndex"), 3);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt("GameSound", -1), 0);
    EXPECT_EQ(Prefs::GetInt("GameVibration", -1), 1);
    EXPECT_FALSE(GameManager::Sound());

    // Nothing is cached: the store is the truth, and only 1 reads as on.
    Prefs::SetInt("GameSound", 2);
    EXPECT_FALSE(GameManager::Sound());
    Prefs::SetInt("GameVibration", 1);
    EXPECT_TRUE(GameManager::Vibration());
    Prefs::SetInt("Player's Apple", 99);
    EXPECT_EQ(GameManager::Apple(), 99);
}

TEST_F(GameManagerTest, RunValuesWithoutAControllerOnlyStore) {
    GameManager::score(5);
    GameManager::Stage(12);
    EXPECT_EQ(GameManager::score(), 5);
    EXPECT_EQ(GameManager::Stage(), 12);
}

TEST_F(GameManagerTest, ScreenSizeFollowsTheMainCamera) {
    EXPECT_EQ(GameManager::ScreenHeight(), 0);
    EXPECT_EQ(GameManager::ScreenWidth(), 0);
    Camera* cam = app.CreateObject("Main Camera")->AddComponent<Camera>();
    // The orthographic size is half the visible height, so 5 gives 10, and the 720 x 1280 screen
    // makes the width 10 / 1280 * 720 = 5.625.
    cam->orthographicSize = 5;
    EXPECT_FLOAT_EQ(GameManager::ScreenHeight(), 10);
    EXPECT_FLOAT_EQ(GameManager::ScreenWidth(), 10.0f / 1280 * 720);
}

TEST_F(GameManagerTest, NextGiftTimeIsAFileTimeAndDecidesTheGift) {
    // An offset other than zero exposes any mix-up of local time and UTC: now is 14:00 local, an
    // hour later is 15:00 local, and the stored value must still mean 13:00 UTC.
    WallClock::PinUtcOffset(TimeSpan(2, 0, 0));
    WallClock::SetUtcNow(DateTime(2024, 3, 10, 12, 0, 0, DateTimeKind::Utc));
    // First start: the gift is ready at once.
    EXPECT_TRUE(GameManager::GiftAvalible());
    EXPECT_LE(GameManager::RemendingTimeSpanForGift().TotalSeconds(), 0);

    const DateTime inAnHour = WallClock::Now().AddHours(1);
    GameManager::NextGiftTime(inAnHour);
    // Stored as 100-ns intervals since 1601-01-01 UTC: 13:00 UTC that day.
    EXPECT_EQ(Prefs::GetString("LastBonusTime"), std::to_string(DateTime(2024, 3, 10, 13, 0, 0, DateTimeKind::Utc).ToFileTimeUtc()));
    EXPECT_EQ(GameManager::NextGiftTime(), inAnHour);
    EXPECT_EQ(GameManager::NextGiftTime().Kind(), DateTimeKind::Local);
    EXPECT_NEAR(GameManager::RemendingTimeSpanForGift().TotalHours(), 1.0, 1e-9);
    EXPECT_FALSE(GameManager::GiftAvalible());

    GameManager::NextGiftTime(WallClock::Now().AddMinutes(-5));
    EXPECT_LT(GameManager::RemendingTimeSpanForGift().TotalSeconds(), 0);
    EXPECT_TRUE(GameManager::GiftAvalible());
}

TEST_F(GameManagerTest, UnreadableGiftTimeCountsAsAvailableAndIsLogged) {
    for (const char* stored : {"tomorrow", "", "12abc", "-5", "99999999999999999999"}) {
        // A new capture for each value, so that an error logged for the one before cannot satisfy
        // this check.
        testing::LogCapture log;
        Prefs::SetString("LastBonusTime", stored);
        EXPECT_TRUE(GameManager::GiftAvalible()) << stored;
        EXPECT_TRUE(log.HasError("LastBonusTime")) << stored;
    }
}

} // namespace
} // namespace skewer
