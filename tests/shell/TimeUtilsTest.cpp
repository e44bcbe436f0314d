/*
 * Checks the time helpers against a wall clock that the fixture pins to a fixed UTC instant before
 * each test and releases through the static reset afterwards.
 */
#include <gtest/gtest.h>

#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "shell/TimeUtils.hpp"

namespace skewer {
namespace {

class TimeUtilsTest : public ::testing::Test {
protected:
    void SetUp() override { WallClock::SetUtcNow(NOW); }
    void TearDown() override { Statics::ResetAll(); }
    static constexpr DateTime NOW = DateTime(638'500'000'000'000'000, DateTimeKind::Utc);
};

TEST_F(TimeUtilsTest, CurrentTimeIsTheWallClocksUtcTime) {
    EXPECT_EQ(TimeUtils::GetCurrentTime(), NOW);
    EXPECT_EQ(TimeUtils::GetCurrentTime().Kind(), DateTimeKind::Utc);
    WallClock::Advance(5);
    EXPECT_EQ(TimeUtils::GetCurrentTime(), NOW.AddSeconds(5));
}

// The given moment plus the minutes must lie before now. Eleven minutes ago plus ten is a minute
// in the past and passes; exactly ten minutes ago fails, and one tick earlier passes.
TEST_F(TimeUtilsTest, MinutesAgoIsStrictlyLater) {
    EXPECT_TRUE(TimeUtils::isMinutesAgo(NOW.AddMinutes(-11), 10));
    EXPECT_FALSE(TimeUtils::isMinutesAgo(NOW.AddMinutes(-10), 10));  // exactly then: not later
    EXPECT_TRUE(TimeUtils::isMinutesAgo(NOW.AddMinutes(-10).AddTicks(-1), 10));
    EXPECT_FALSE(TimeUtils::isMinutesAgo(NOW, 0));
    EXPECT_TRUE(TimeUtils::isMinutesAgo(DateTime::MinValue(), 10));
    EXPECT_FALSE(TimeUtils::isMinutesAgo(DateTime::MaxValue(), -10));
    // A local moment is compared as the instant it is.
    WallClock::PinUtcOffset(TimeSpan(3, 0, 0));
    EXPECT_FALSE(TimeUtils::isMinutesAgo(NOW.AddMinutes(-5).ToLocalTime(), 10));
}

// Fractions of a second ahead are dropped, so 59.9 gives 59. A moment already past gives -1
// whether it is 0.001 or 100 seconds back, and a distance too large for an int gives INT32_MAX.
TEST_F(TimeUtilsTest, SecondsUntilRoundsTowardZero) {
    struct Case {
        double offsetSeconds;
        int expected;
    } cases[] = {
        {0, 0}, {0.999, 0}, {1, 1}, {59.9, 59}, {6 * 3600, 21600}, {-0.001, -1}, {-100, -1},
        {1e12, INT32_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeUtils::secondsUntil(NOW.AddSeconds(c.offsetSeconds)), c.expected)
            << c.offsetSeconds;
}

} // namespace
} // namespace skewer
