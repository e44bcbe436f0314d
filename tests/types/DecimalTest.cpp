/*
 * Exercises the Decimal value type from parsing through arithmetic, comparison, conversion and
 * rounding to display text, and ends with grouped integer counts. Inputs are mostly built from
 * text through D, and results are mostly compared as ToString output, because equality ignores
 * trailing zeros and so cannot show whether the scale was kept. The expected digits rest on two
 * limits: a magnitude of at most 2^96 - 1 and at most 28 digits after the point.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/LogCapture.hpp"
#include "types/Decimal.hpp"

namespace skewer {
namespace {

// Uses EXPECT because the ASSERT macros need a function that returns void. A bad literal therefore
// fails the test with its text, and value_or lets the run go on with zero instead of reading an
// empty optional.
Decimal D(const char* text) {
    std::optional<Decimal> d = Decimal::Parse(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(Decimal());
}

// An exponent moves the point: 1.5E-3 becomes 0.0015, while 1e3 has no fraction left and prints as
// 1000. Negative zero loses its sign. For the ties, the 28th decimal of ...6785 is 8, which is
// even and stays, whereas that of ...6795 is 9, so it carries to ...680. Too small a value, such
// as 1e-40, turns into zero with 28 decimals rather than a failure.
TEST(DecimalTest, ParseKeepsTheDigitsAsWritten) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"0", "0"},
        {"0.07", "0.07"},
        {"7.25", "7.25"},
        {"7.250", "7.250"},
        {"-12.5", "-12.5"},
        {"1000000", "1000000"},
        {"1e3", "1000"},
        {"1.5E-3", "0.0015"},
        {"25e-1", "2.5"},
        {"-0", "0"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        // More digits than fit: rounded half to even at the last place that fits.
        {"0.12345678901234567890123456785", "0.1234567890123456789012345678"},
        {"0.12345678901234567890123456795", "0.1234567890123456789012345680"},
        {"1.00000000000000000000000000000000000000000000001", "1.0000000000000000000000000000"},
        {"1e-40", "0.0000000000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(D(c.text).ToString(), c.expected) << c.text;
}

TEST(DecimalTest, ParseRejectsWhatIsNotANumberOrDoesNotFit) {
    // A point needs digits on both sides, an exponent needs digits, and spaces or a leading plus
    // are refused. The long number is one above the largest value: excess whole digits are a
    // failure, while excess fraction digits are rounded.
    for (const char* text : {"", "-", "abc", "1.", ".5", "1e", "1e+", "1,5", " 1", "1 ", "0x10",
                             "79228162514264337593543950336", "1e29", "NaN", "Infinity", "+1"}) {
        EXPECT_FALSE(Decimal::Parse(text).has_value()) << text;
    }
}

// Fifteen digits drop the binary noise, so 0.1 + 0.2 gives 0.3. The cut applies to whole digits
// too: 123456789012345678 keeps 123456789012346 and is filled up with zeros. A tiny value becomes
// a plain 0, without the 28 decimals that Parse leaves, but NaN and values beyond the range give
// no value.
TEST(DecimalTest, FromDoubleRoundsToFifteenSignificantDigits) {
    struct Case {
        double value;
        const char* expected;
    } cases[] = {
        {0.00007 * 1000, "0.07"},  // 0.07000000000000001 in binary
        {7.25, "7.25"},
        {0.1 + 0.2, "0.3"},
        {1.0, "1"},
        {100.0, "100"},
        {-2.5, "-2.5"},
        {0.4, "0.4"},
        {123456789012345678.0, "123456789012346000"},
        {1e-30, "0"},
    };
    for (const Case& c : cases) {
        std::optional<Decimal> d = Decimal::FromDouble(c.value);
        ASSERT_TRUE(d.has_value()) << c.expected;
        EXPECT_EQ(d->ToString(), c.expected);
    }
    EXPECT_FALSE(Decimal::FromDouble(std::nan("")).has_value());
    EXPECT_FALSE(Decimal::FromDouble(1e300).has_value());
}

TEST(DecimalTest, ArithmeticIsExact) {
    EXPECT_EQ((D("0.1") + D("0.2")).ToString(), "0.3");
    // The product 500000.0 has one decimal, and the division keeps it, hence 500.0 and not 500.
    EXPECT_EQ((D("1000000") * D("0.5") / D("1000")).ToString(), "500.0");
    EXPECT_EQ((D("1.10") * D("2.0")).ToString(), "2.200");  // scales add, as the server's do
    EXPECT_EQ((D("10") / D("4")).ToString(), "2.5");
    EXPECT_EQ((D("1.00") / D("1")).ToString(), "1.00");
    // A quotient that does not end is rounded at the 28th decimal, which is why two thirds ends in
    // 7. One that ends early, like 10 / 4, takes just the decimals it needs.
    EXPECT_EQ((D("1") / D("3")).ToString(), "0.3333333333333333333333333333");
    EXPECT_EQ((D("2") / D("3")).ToString(), "0.6666666666666666666666666667");
    EXPECT_EQ((D("10") / D("3")).ToString(), "3.3333333333333333333333333333");
    EXPECT_EQ((D("1") / D("0.001")).ToString(), "1000");
    EXPECT_EQ((D("5") - D("7.5")).ToString(), "-2.5");
    EXPECT_EQ((D("-3") * D("-0.5")).ToString(), "1.5");
    // A product with more digits than fit rounds half to even.
    EXPECT_EQ((D("0.00000000000001") * D("0.000000000000025")).ToString(),
              "0.0000000000000000000000000002");
    // The exact product is 3.5e-28, a tie at the 28th decimal, and goes to the even 4. The product
    // before it is 2.5e-28 and goes down to 2.
    EXPECT_EQ((D("0.00000000000001") * D("0.000000000000035")).ToString(),
              "0.0000000000000000000000000004");
}

// There are two layers: Add, Multiply and Divide return an empty optional on failure, while the
// operators log an error and still return a number. A caller of the operators learns of the
// failure from the log alone.
TEST(DecimalTest, OverflowAndDivisionByZeroAreFailureValues) {
    Decimal max = Decimal::MaxValue();
    EXPECT_FALSE(Decimal::Add(max, Decimal(1)).has_value());
    EXPECT_FALSE(Decimal::Multiply(max, Decimal(2)).has_value());
    EXPECT_FALSE(Decimal::Divide(Decimal(1), Decimal()).has_value());
    EXPECT_FALSE(Decimal::Divide(max, D("0.1")).has_value());
    // Must exist before the operators run, since the HasError checks below look for the messages
    // they log.
    testing::LogCapture log;
    EXPECT_EQ(max + Decimal(1), max);  // the operator saturates
    // Saturation follows the sign of the true result, so a negative overflow lands on the smallest
    // value.
    EXPECT_EQ(Decimal(-5) * max, Decimal::MinValue());
    EXPECT_EQ(Decimal(1) / Decimal(), Decimal());
    EXPECT_TRUE(log.HasError("Decimal addition overflowed"));
    EXPECT_TRUE(log.HasError("Decimal multiplication overflowed"));
    EXPECT_TRUE(log.HasError("Decimal division by zero"));
    // Adding a tiny amount to the largest value rounds back into range.
    EXPECT_EQ(Decimal::Add(max, D("0.4")), max);
}

TEST(DecimalTest, ComparesValuesNotRepresentations) {
    EXPECT_EQ(D("7.25"), D("7.250"));
    EXPECT_EQ(D("0"), D("-0.00"));
    EXPECT_LT(D("-1"), D("0.5"));
    EXPECT_LT(D("-2"), D("-1.5"));
    // The two differ by 1e-27, far below what a double can tell apart at this size, so a
    // comparison through doubles would call them equal.
    EXPECT_GT(D("20"), D("19.999999999999999999999999999"));
    EXPECT_LT(D("0.0000000000000000000000000001"), D("0.0000000000000000000000000002"));
}

TEST(DecimalTest, TruncateAbsAndConversions) {
    // is_convertible looks at implicit conversion, so the build stops if the constructor from
    // double loses its explicit mark.
    static_assert(!std::is_convertible_v<double, Decimal>, "a double must not truncate silently");
    EXPECT_EQ(Decimal(UINT64_MAX).ToString(), "18446744073709551615");
    EXPECT_EQ(Decimal(INT64_MIN).ToString(), "-9223372036854775808");
    EXPECT_EQ(D("199.99").Truncate().ToString(), "199");
    EXPECT_EQ(D("-199.99").Truncate().ToString(), "-199");
    EXPECT_EQ(D("-0.5").Truncate().ToString(), "0");
    EXPECT_EQ(D("-3.5").Abs().ToString(), "3.5");
    EXPECT_EQ(D("-0.9").ToInt64(), 0);
    // The fraction is cut off before the range is checked: -9223372036854775808.9 becomes
    // INT64_MIN and fits, while 9223372036854775808 is one past the maximum and gives no value.
    EXPECT_EQ(D("-9223372036854775808.9").ToInt64(), INT64_MIN);
    EXPECT_FALSE(D("9223372036854775808").ToInt64().has_value());
    EXPECT_FALSE(D("2147483648").ToInt32().has_value());
    EXPECT_EQ(D("-2147483648.7").ToInt32(), INT32_MIN);
    EXPECT_DOUBLE_EQ(D("0.07").ToDouble(), 0.07);
    EXPECT_DOUBLE_EQ(D("-1234.5").ToDouble(), -1234.5);
}

TEST(DecimalTest, RoundingModes) {
    using M = Decimal::MidpointRounding;
    // Without a mode, ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(D("2.5").Round(0).ToString(), "2");
    EXPECT_EQ(D("3.5").Round(0).ToString(), "4");
    EXPECT_EQ(D("2.5").Round(0, M::AwayFromZero).ToString(), "3");
    EXPECT_EQ(D("-2.5").Round(0, M::AwayFromZero).ToString(), "-3");
    // 1.005 is an exact tie here. The nearest double lies slightly below it and would round to
    // 1.00.
    EXPECT_EQ(D("1.005").Round(2, M::AwayFromZero).ToString(), "1.01");
    // Round does not pad: asking for four places leaves 1.2 as it is, unlike Format, which fills
    // up with zeros.
    EXPECT_EQ(D("1.2").Round(4).ToString(), "1.2");
}

// Rounding comes before grouping, so 999999.995 first carries to 1000000.00 and then gets two
// commas. Ties differ from the default of Round: 2.5 without decimals shows as 3 here, but
// Round(0) gives 2.
TEST(DecimalTest, FormatGroupsDigitsAndRoundsHalfAwayFromZero) {
    struct Case {
        const char* value;
        int decimals;
        const char* grouped;
        const char* plain;
    } cases[] = {
        {"1234.565", 2, "1,234.57", "1234.57"},
        {"1234.5649", 2, "1,234.56", "1234.56"},
        {"0.125", 2, "0.13", "0.13"},
        {"-0.125", 2, "-0.13", "-0.13"},
        {"2.5", 0, "3", "3"},
        {"999999.995", 2, "1,000,000.00", "1000000.00"},
        {"1234567", 0, "1,234,567", "1234567"},
        {"123", 2, "123.00", "123.00"},
        {"0.07", 8, "0.07000000", "0.07000000"},
        {"-0.001", 2, "0.00", "0.00"},  // rounds to zero: no sign
        {"0.00012345", 6, "0.000123", "0.000123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(D(c.value).Format(c.decimals), c.grouped) << c.value;
        EXPECT_EQ(D(c.value).FormatPlain(c.decimals), c.plain) << c.value;
    }
}

} // namespace
} // namespace skewer

namespace skewer {
namespace {

// The sign does not count towards a group of three. INT64_MIN is listed because its magnitude does
// not fit in an int64, so simply negating it would overflow.
TEST(FormatCountTest, CountsAreGroupedByThousands) {
    const struct {
        std::int64_t count;
        const char* text;
    } cases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {28650, "28,650"}, {-1200, "-1,200"}, {1234567, "1,234,567"},
                 {INT64_MIN, "-9,223,372,036,854,775,808"}};
    for (const auto& c : cases) EXPECT_EQ(FormatCount(c.count), c.text) << c.count;
}

} // namespace
} // namespace skewer
