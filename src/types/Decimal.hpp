#pragma once
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace skewer {

// 128-bit arithmetic of the compiler; __extension__ keeps -Wpedantic quiet about it.
__extension__ typedef unsigned __int128 UInt128;

// Exact decimal money (eCPM, exchange rates, price quotes): a 96-bit unsigned mantissa, a sign and
// a scale of 0..28 decimal places, so up to 28-29 significant digits. The scale is kept as the
// value was written ("7.250" stays "7.250"); arithmetic rounds half to even when a result has more
// digits than fit, as the server's decimals do.
//
// Failures are values: the checked operations return std::nullopt on overflow or division by zero.
// The operators are for the everyday sums of the economy; on overflow they saturate at
// MaxValue/MinValue and on division by zero they yield 0, logging an error line in both cases.
class Decimal {
public:
    static constexpr int MAX_SCALE = 28;

    constexpr Decimal() = default;
    // Whole numbers convert implicitly, as they do for money literals ("Decimal rate = 1000;").
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
    constexpr Decimal(I value)  // NOLINT(google-explicit-constructor)
        : mantissa_(MagnitudeOf(value)), negative_(IsBelowZero(value)) {}
    // A double is never taken silently (it would lose its fraction): use FromDouble.
    Decimal(double) = delete;
    Decimal(float) = delete;

    static Decimal Zero() { return Decimal(); }
    static Decimal One() { return Decimal(1); }
    static Decimal MaxValue();  //  79228162514264337593543950335
    static Decimal MinValue();  // -79228162514264337593543950335

    // Reads a number in JSON number syntax ("-12.50", "1e-3", "7"). Digits beyond what fits are
    // rounded half to even; a value too large for 96 bits, or any other text, is std::nullopt.
    static std::optional<Decimal> Parse(std::string_view text);

    // Rounds the double to 15 significant digits first, so 0.00007 * 1000 becomes exactly 0.07;
    // trailing zeros are dropped. NaN, infinities and magnitudes beyond MaxValue are std::nullopt.
    static std::optional<Decimal> FromDouble(double value);
    // The nearest double to the exact value.
    double ToDouble() const;
    // Whole part (toward zero) as an integer, or std::nullopt when it does not fit.
    std::optional<std::int64_t> ToInt64() const;
    std::optional<std::int32_t> ToInt32() const;

    // Plain invariant text with the value's own scale: "0.07", "-1234.500", "0".
    std::string ToString() const;
    // Invariant text with digit grouping and exactly `decimals` places, rounding half away from
    // zero: Format(2) of 1234.565 is "1,234.57". A result that rounds to zero carries no sign.
    std::string Format(int decimals) const;
    // As Format, without digit grouping: "1234.57".
    std::string FormatPlain(int decimals) const;

    enum class MidpointRounding { ToEven, AwayFromZero };
    // Rounds to `decimals` places (0..28); the result has exactly that scale when it had more.
    Decimal Round(int decimals, MidpointRounding mode = MidpointRounding::ToEven) const;
    // Drops the fractional digits (toward zero).
    Decimal Truncate() const;
    Decimal Abs() const;

    bool IsZero() const { return mantissa_ == 0; }
    bool IsNegative() const { return negative_ && mantissa_ != 0; }
    int Scale() const { return scale_; }

    static std::optional<Decimal> Add(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Subtract(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Multiply(const Decimal& a, const Decimal& b);
    static std::optional<Decimal> Divide(const Decimal& a, const Decimal& b);

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);
    Decimal operator-() const;
    Decimal& operator+=(const Decimal& b) { return *this = *this + b; }
    Decimal& operator-=(const Decimal& b) { return *this = *this - b; }
    Decimal& operator*=(const Decimal& b) { return *this = *this * b; }
    Decimal& operator/=(const Decimal& b) { return *this = *this / b; }

    // Compares values, not representations: 7.25 == 7.250.
    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

    // The raw parts, for tests and serialisation: value = (-1)^negative * mantissa / 10^scale.
    UInt128 Mantissa() const { return mantissa_; }
    static std::optional<Decimal> FromParts(UInt128 mantissa, int scale, bool negative);

private:
    template <class I> static constexpr UInt128 MagnitudeOf(I v) {
        if constexpr (std::is_signed_v<I>) {
            const std::int64_t w = v;
            return w < 0 ? static_cast<UInt128>(-(w + 1)) + 1 : static_cast<UInt128>(w);
        } else {
            return static_cast<UInt128>(v);
        }
    }
    template <class I> static constexpr bool IsBelowZero(I v) {
        if constexpr (std::is_signed_v<I>) {
            return v < 0;
        } else {
            return false;
        }
    }

    UInt128 mantissa_ = 0;  // always below 2^96
    std::uint8_t scale_ = 0;
    bool negative_ = false;
};

// A count (points, apples) with digit grouping, as the player reads it: 28650 is "28,650".
std::string FormatCount(std::int64_t count);

} // namespace skewer
