/*
 * Checks DateTime and TimeSpan: calendar parts, arithmetic, ISO text, time zone conversion, and
 * the file time and binary forms. Values are counted in ticks of 100 nanoseconds, and a DateTime
 * also carries a kind: UTC, local or unspecified. Equality looks at the ticks and not at the kind,
 * which is why the kind is checked on its own wherever it matters. Tests that need a known time
 * zone pin the UTC offset first, and conversions after that follow the latest pin.
 */
#include <gtest/gtest.h>

#include "types/DateTime.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"

namespace skewer {
namespace {

class DateTimeTest : public ::testing::Test {
protected:
    // The pinned UTC offset is shared by the whole process, so state is reset after each test to
    // keep one test's offset out of the next.
    void TearDown() override { Statics::ResetAll(); }
};

TEST_F(DateTimeTest, CalendarPartsRoundTrip) {
    DateTime t(2024, 2, 29, 23, 59, 58, 123, DateTimeKind::Utc);
    EXPECT_EQ(t.Year(), 2024);
    EXPECT_EQ(t.Month(), 2);
    EXPECT_EQ(t.Day(), 29);
    EXPECT_EQ(t.Hour(), 23);
    EXPECT_EQ(t.Minute(), 59);
    EXPECT_EQ(t.Second(), 58);
    EXPECT_EQ(t.Millisecond(), 123);
    // Days count from Sunday as 0.
    EXPECT_EQ(t.DayOfWeek(), 4);  // a Thursday
    EXPECT_EQ(DateTime(1970, 1, 1).Ticks(), DateTime::UNIX_EPOCH_TICKS);
    // A second has 10,000,000 ticks, so adding 9,999,999 reaches the last tick before the year
    // 10000.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59).AddTicks(9'999'999), DateTime::MaxValue());
    EXPECT_FALSE(DateTime::Create(2023, 2, 29).has_value());
    EXPECT_FALSE(DateTime::Create(2024, 13, 1).has_value());
    EXPECT_FALSE(DateTime::Create(2024, 1, 1, 24).has_value());
    // Create reports an impossible date as an empty optional, while the constructor has no such
    // way out and falls back to MinValue. 2023 has no 29 February.
    EXPECT_EQ(DateTime(2023, 2, 29), DateTime::MinValue());
}

TEST_F(DateTimeTest, ArithmeticAndSpans) {
    DateTime t(2024, 12, 31, 22, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(t.AddHours(6), DateTime(2025, 1, 1, 4, 0, 0));
    EXPECT_EQ(t.AddMinutes(-90), DateTime(2024, 12, 31, 20, 30, 0));
    // One and a half days are 36 hours, which takes 22:00 on 31 December to 10:00 on 2 January.
    EXPECT_EQ(t.AddDays(1.5), DateTime(2025, 1, 2, 10, 0, 0));
    // 0.1 has no exact binary form, yet the result must be exactly 1,000,000 ticks.
    EXPECT_EQ(t.AddSeconds(0.1).Ticks() - t.Ticks(), 1'000'000);
    EXPECT_EQ(t.AddHours(6).Kind(), DateTimeKind::Utc);
    TimeSpan span = DateTime(2025, 1, 2, 1, 2, 3) - DateTime(2025, 1, 1);
    // The parts are what is left after the larger units are taken out: 25 hours, 2 minutes and 3
    // seconds read as 1 day and 1 hour, not as 25 hours. The Total forms below give the whole span
    // in one unit.
    EXPECT_EQ(span.Days(), 1);
    EXPECT_EQ(span.Hours(), 1);
    EXPECT_EQ(span.Minutes(), 2);
    EXPECT_EQ(span.Seconds(), 3);
    EXPECT_DOUBLE_EQ(TimeSpan::FromMinutes(1.5).TotalSeconds(), 90.0);
    EXPECT_DOUBLE_EQ(TimeSpan::FromHours(6).TotalMinutes(), 360.0);
    // Saturates instead of wrapping.
    EXPECT_EQ(DateTime::MaxValue().AddDays(1), DateTime::MaxValue());
    EXPECT_EQ(DateTime::MinValue().AddSeconds(-1), DateTime::MinValue());
    EXPECT_EQ(TimeSpan::MaxValue() + TimeSpan(1), TimeSpan::MaxValue());
    // The product is far beyond 64 bits, so it has to be limited before it is turned into an
    // integer.
    EXPECT_EQ(TimeSpan::FromSeconds(1e300), TimeSpan::MaxValue());
}

TEST_F(DateTimeTest, IsoTextRoundTrips) {
    struct Case {
        DateTime value;
        const char* text;
    } cases[] = {
        {DateTime(), "0001-01-01T00:00:00"},
        {DateTime(0, DateTimeKind::Utc), "0001-01-01T00:00:00"},
        {DateTime(2024, 3, 5, 7, 8, 9, DateTimeKind::Utc), "2024-03-05T07:08:09Z"},
        {DateTime(2024, 3, 5, 7, 8, 9, 500, DateTimeKind::Utc), "2024-03-05T07:08:09.5Z"},
        {DateTime(2024, 3, 5, 7, 8, 9, DateTimeKind::Utc).AddTicks(1234567),
         "2024-03-05T07:08:09.1234567Z"},
        {DateTime(2024, 3, 5, 7, 8, 9, DateTimeKind::Utc).AddTicks(10), "2024-03-05T07:08:09.000001Z"},
        {DateTime::SpecifyKind(DateTime::MaxValue(), DateTimeKind::Utc), "9999-12-31T23:59:59.9999999Z"},
    };
    // Writing drops trailing zeros of the fraction, and the whole fraction if it is zero: 10 ticks
    // become ".000001". The minimum is written without a Z even when its kind is UTC.
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.ToIsoString(), c.text);
        std::optional<DateTime> back = DateTime::ParseIso(c.text);
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.value) << c.text;
        // Text without a designator also comes back as UTC, so the kind of the first row's value
        // does not survive the trip.
        EXPECT_EQ(back->Kind(), DateTimeKind::Utc);
    }
}

TEST_F(DateTimeTest, IsoReadingNormalisesToUtc) {
    DateTime expected(2024, 3, 5, 5, 8, 9, DateTimeKind::Utc);
    struct Case {
        const char* text;
        DateTime value;
    } cases[] = {
        {"2024-03-05T05:08:09", expected},  // no designator: UTC already
        {"2024-03-05T05:08:09Z", expected},
        {"2024-03-05T07:08:09+02:00", expected},
        {"2024-03-05T01:38:09-03:30", expected},
        {"2024-03-05T07:08:09+0200", expected},
        {"2024-03-05T05:08:09.120Z", expected.AddMilliseconds(120)},
        {"2024-03-05T05:08:09.123456789Z", expected.AddTicks(1234567)},  // beyond 7 digits dropped
        {"2024-03-05", DateTime(2024, 3, 5)},
        {"2024-03-05T00:30:00+01:00", DateTime(2024, 3, 4, 23, 30, 0)},
    };
    // Converting subtracts the offset: 07:08:09 at +02:00 and 01:38:09 at -03:30 are both 05:08:09
    // UTC. In the last row this crosses midnight into the day before.
    for (const Case& c : cases) {
        std::optional<DateTime> t = DateTime::ParseIso(c.text);
        ASSERT_TRUE(t.has_value()) << c.text;
        EXPECT_EQ(*t, c.value) << c.text;
    }
    // Two of these are well formed but leave the range once the offset is applied, one hour before
    // the minimum and one after the maximum. Reading refuses them, whereas the Add methods stop at
    // the limit.
    for (const char* bad : {"", "2024-3-5", "2024-03-05T05:08", "2024-03-05T05:08:09.",
                            "2024-03-05 05:08:09", "2024-02-30T00:00:00", "2024-03-05T24:00:00",
                            "2024-03-05T05:08:09+2", "2024-03-05T05:08:09Zjunk",
                            "0001-01-01T00:00:00+01:00", "9999-12-31T23:59:59-01:00", "tomorrow"}) {
        EXPECT_FALSE(DateTime::ParseIso(bad).has_value()) << bad;
    }
}

TEST_F(DateTimeTest, LocalTimeFollowsThePinnedOffset) {
    WallClock::PinUtcOffset(TimeSpan(2, 0, 0));
    DateTime utc(2024, 6, 1, 22, 30, 0, DateTimeKind::Utc);
    DateTime local = utc.ToLocalTime();
    EXPECT_EQ(local.Kind(), DateTimeKind::Local);
    EXPECT_EQ(local, DateTime(2024, 6, 2, 0, 30, 0));
    EXPECT_EQ(local.ToUniversalTime(), utc);
    EXPECT_EQ(local.ToUniversalTime().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(local.ToIsoString(), "2024-06-02T00:30:00+02:00");
    EXPECT_EQ(DateTime::ParseIso(local.ToIsoString()), utc);
    // An unspecified moment is local for ToUniversalTime and UTC for ToLocalTime.
    DateTime plain(2024, 6, 1, 12, 0, 0);
    // With the offset at +2 the same noon moves to 10:00 in one direction and to 14:00 in the
    // other.
    EXPECT_EQ(plain.ToUniversalTime(), DateTime(2024, 6, 1, 10, 0, 0));
    EXPECT_EQ(plain.ToLocalTime(), DateTime(2024, 6, 1, 14, 0, 0));

    // Both parts carry the sign because they are added up: -5 hours and -30 minutes make -05:30,
    // whereas -5 and 30 would make -04:30.
    WallClock::PinUtcOffset(TimeSpan(-5, -30, 0));
    EXPECT_EQ(utc.ToLocalTime().ToIsoString(), "2024-06-01T17:00:00-05:30");
}

TEST_F(DateTimeTest, FileTimeAndBinaryForms) {
    WallClock::PinUtcOffset(TimeSpan(3, 0, 0));
    DateTime utc(2024, 1, 1, 0, 0, 0, DateTimeKind::Utc);
    // File time counts ticks from the start of 1601 in UTC. Earlier moments give 0, not a negative
    // number.
    EXPECT_EQ(utc.ToFileTimeUtc(), 133'485'408'000'000'000);
    EXPECT_EQ(DateTime(1601, 1, 1, 0, 0, 0, DateTimeKind::Utc).ToFileTimeUtc(), 0);
    EXPECT_EQ(DateTime(1600, 12, 31, 0, 0, 0, DateTimeKind::Utc).ToFileTimeUtc(), 0);
    DateTime local = utc.ToLocalTime();
    EXPECT_EQ(local.ToFileTimeUtc(), utc.ToFileTimeUtc());  // a local moment goes to UTC first
    std::optional<DateTime> back = DateTime::FromFileTime(local.ToFileTimeUtc());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, local);
    EXPECT_EQ(back->Kind(), DateTimeKind::Local);
    EXPECT_EQ(DateTime::FromFileTimeUtc(133'485'408'000'000'000), utc);
    EXPECT_FALSE(DateTime::FromFileTimeUtc(-1).has_value());
    // As ticks this is more than 29,000 years, far past the year 9999.
    EXPECT_FALSE(DateTime::FromFileTimeUtc(INT64_MAX).has_value());

    // The list covers each kind, since the binary form has to keep the kind along with the ticks.
    for (DateTime t : {utc, local, DateTime(2024, 1, 1), DateTime()}) {
        std::optional<DateTime> decoded = DateTime::FromBinary(t.ToBinary());
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, t);
        EXPECT_EQ(decoded->Kind(), t.Kind());
    }
    // The local form keeps the instant: read under another offset it shows that zone's time.
    std::int64_t stored = local.ToBinary();
    // The value is stored under +3, where local reads 03:00 on 1 January. Under -1 the same
    // instant is 23:00 on 31 December, so the pin may change only after ToBinary.
    WallClock::PinUtcOffset(TimeSpan(-1, 0, 0));
    EXPECT_EQ(DateTime::FromBinary(stored), DateTime(2023, 12, 31, 23, 0, 0));
}

TEST_F(DateTimeTest, SystemTimeZoneConversionsAreConsistent) {
    // Whatever the machine's zone, converting there and back keeps the instant.
    DateTime utc(2024, 7, 15, 12, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(utc.ToLocalTime().ToUniversalTime(), utc);
    // Subtraction ignores the kinds, so local minus UTC leaves just the offset in force at that
    // instant.
    EXPECT_EQ((utc.ToLocalTime() - utc), utc.LocalUtcOffset());
}

} // namespace
} // namespace skewer
