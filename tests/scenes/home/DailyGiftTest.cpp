#include "HomeFixture.hpp"

namespace skewer::testing {
namespace {

class DailyGiftTest : public HomeTest {};

// A first start: the gift is ready at once; a press adds 40 to 69 apples, says so, shows the new
// count and starts the eight-hour countdown.
TEST_F(DailyGiftTest, FirstStartGiftIsReadyAndAPressCreditsOnceThenCountsDown) {
    LoadHome();
    EXPECT_EQ(TextOf("giftLable"), "READY!");
    ASSERT_TRUE(Component<Button>("giftButton")->interactable);
    Tap("giftButton");
    const int apples = GameManager::Apple();
    EXPECT_GE(apples, 40);
    EXPECT_LE(apples, 69);
    EXPECT_EQ(ToastText(), "You got " + std::to_string(apples) + " Apples");
    EXPECT_EQ(TextOf("appleLbl"), std::to_string(apples));
    EXPECT_FALSE(Component<Button>("giftButton")->interactable);
    EXPECT_TRUE(Shown("giftBlackScreen"));
    // A second press while the gift is being credited credits nothing.
    MainMenu::intance->OnGiftClick();
    EXPECT_EQ(GameManager::Apple(), apples);
    app.Advance(1.0);
    EXPECT_EQ(TextOf("giftLable"), "07:59:59");
    app.Advance(1.5);
    EXPECT_FALSE(Shown("giftBlackScreen"));
    EXPECT_EQ(GameManager::Apple(), apples);
}

// The countdown ends exactly at the stored moment, whatever the day: a gift taken at 23:30 is
// ready again at 07:30 the next morning.
TEST_F(DailyGiftTest, GiftTakenLateAtNightIsReadyAtHalfPastSevenNextMorning) {
    WallClock::SetUtcNow(*DateTime::Create(2026, 12, 24, 23, 30, 0, 0, DateTimeKind::Utc));
    LoadHome();
    Tap("giftButton");
    app.Advance(2.1);  // the gift effect is over
    const DateTime next = GameManager::NextGiftTime().ToUniversalTime();
    EXPECT_NEAR((next - *DateTime::Create(2026, 12, 25, 7, 30, 0, 0, DateTimeKind::Utc)).TotalSeconds(), 0, 0.5);
    WallClock::SetUtcNow(next.AddSeconds(-1));
    MainMenu::intance->updateGiftStatus();
    EXPECT_EQ(TextOf("giftLable"), "00:00:01");
    WallClock::SetUtcNow(next);
    MainMenu::intance->updateGiftStatus();
    EXPECT_EQ(TextOf("giftLable"), "READY!");
    EXPECT_TRUE(Component<Button>("giftButton")->interactable);
}

// A stored time further ahead than one gift period (the clock was set back) is pulled back to now
// plus the period; an unreadable one reads as ready.
TEST_F(DailyGiftTest, StoredTimeTooFarAheadIsPulledBackAndUnreadableReadsReady) {
    GameManager::NextGiftTime(WallClock::Now().AddHours(30));
    LoadHome();
    EXPECT_EQ(TextOf("giftLable"), "08:00:00");
    EXPECT_NEAR((GameManager::NextGiftTime() - WallClock::Now()).TotalMinutes(), 480, 0.1);

    Prefs::SetString(GameManager::GIFT_TIME_KEY, "not a time");
    app.Advance(1.05);
    EXPECT_EQ(TextOf("giftLable"), "READY!");
}

// The countdown shows total hours, minutes and seconds, each of at least two digits.
TEST(GiftLabelTextTest, ShowsTotalHoursMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "READY!"},          {-5, "READY!"},         {0.4, "00:00:00"},     {1, "00:00:01"},
                 {7 * 3600 + 59 * 60 + 59, "07:59:59"}, {30 * 3600 + 61, "30:01:01"}, {100 * 3600, "100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(MainMenu::GiftLabelText(TimeSpan::FromSeconds(c.seconds)), c.text) << c.seconds;
}

} // namespace
} // namespace skewer::testing
