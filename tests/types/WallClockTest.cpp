/*
 * Checks the process-wide WallClock in its two modes: set by hand, where time moves through
 * Advance, and following the system clock. The manual time and the pinned offset from UTC are
 * shared static state, so the fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include "types/Statics.hpp"
#include "types/WallClock.hpp"

namespace skewer {
namespace {

class WallClockTest : public ::testing::Test {
protected:
    // Runs even when a check in the test failed, so a manual time does not reach the next test.
    void TearDown() override { Statics::ResetAll(); }
};

TEST_F(WallClockTest, ManualClockStandsStillUntilAdvanced) {
    DateTime start(2024, 5, 1, 8, 0, 0, DateTimeKind::Utc);
    WallClock::SetUtcNow(start);
    EXPECT_TRUE(WallClock::IsManual());
    EXPECT_EQ(WallClock::UtcNow(), start);
    EXPECT_EQ(WallClock::UtcNow().Kind(), DateTimeKind::Utc);
    WallClock::Advance(90.5);
    EXPECT_EQ(WallClock::UtcNow(), start.AddSeconds(90.5));
    // Steps may be fractional or negative: 90.5 - 0.5 leaves the clock 90 seconds after the start.
    WallClock::Advance(-0.5);
    EXPECT_EQ(WallClock::UtcNow(), start.AddSeconds(90));
}

TEST_F(WallClockTest, NowIsLocalUnderThePinnedOffset) {
    WallClock::SetUtcNow(DateTime(2024, 5, 1, 23, 0, 0, DateTimeKind::Utc));
    WallClock::PinUtcOffset(TimeSpan(1, 30, 0));
    // 23:00 UTC plus 1:30 passes midnight, so the date changes as well.
    DateTime now = WallClock::Now();
    EXPECT_EQ(now.Kind(), DateTimeKind::Local);
    EXPECT_EQ(now, DateTime(2024, 5, 2, 0, 30, 0));
    // A local moment handed to SetUtcNow is converted.
    WallClock::SetUtcNow(DateTime(2024, 5, 2, 1, 30, 0, DateTimeKind::Local));
    // 01:30 local less the pinned 1:30 is midnight UTC.
    EXPECT_EQ(WallClock::UtcNow(), DateTime(2024, 5, 2, 0, 0, 0));
}

TEST_F(WallClockTest, SystemClockIgnoresAdvanceAndResetRestoresIt) {
    WallClock::SetUtcNow(DateTime(2000, 1, 1, 0, 0, 0, DateTimeKind::Utc));
    WallClock::PinUtcOffset(TimeSpan(5, 0, 0));
    Statics::ResetAll();
    EXPECT_FALSE(WallClock::IsManual());
    EXPECT_FALSE(WallClock::PinnedUtcOffset().has_value());
    DateTime before = WallClock::UtcNow();
    WallClock::Advance(3600);
    DateTime after = WallClock::UtcNow();
    EXPECT_GT(before.Year(), 2020);
    EXPECT_GE(after, before);
    // Ten minutes leaves room for a very slow run, yet an added hour would still fail.
    EXPECT_LT(after - before, TimeSpan::FromMinutes(10));  // the hour was not added
}

} // namespace
} // namespace skewer
