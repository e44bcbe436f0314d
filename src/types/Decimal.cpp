/*
 * Base-ten arithmetic on a mantissa below 2^96 divided by 10^scale, with the scale between 0 and
 * MAX_SCALE and a separate sign flag. Parsing, addition, multiplication and division each build a
 * wider intermediate, mark any lost nonzero remainder as sticky, and pass it to Fit, which rounds
 * it and builds the result through FromParts. The std::optional functions report overflow as
 * std::nullopt, while the operators go through Saturated, which logs and substitutes an extreme
 * value. Text output keeps the stored scale but comparison aligns it, so 1.0 and 1.00 print
 * differently and still compare equal.
 */
#include "types/Decimal.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "types/Log.hpp"

namespace skewer {
namespace {

constexpr UInt128 LIMIT = static_cast<UInt128>(1) << 96;  // mantissas stay below this

// The result fits for n up to 38, since 10^38 is the largest power of ten below 2^128.
UInt128 Pow10(int n) {
    UInt128 value = 1;
    for (int i = 0; i < n; ++i) value *= 10;
    return value;
}

// An unsigned 256-bit integer: room for a product of two mantissas or an aligned sum.
struct U256 {
    std::uint64_t w[4]{};  // little-endian words

    static U256 From(UInt128 v) {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }
    bool IsZero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }
    // Tests for a value below 2^96: the two top words and the upper half of w[1] must be zero.
    bool FitsMantissa() const { return w[3] == 0 && w[2] == 0 && (w[1] >> 32) == 0; }
    bool IsOdd() const { return (w[0] & 1) != 0; }
    UInt128 Low() const { return (static_cast<UInt128>(w[1]) << 64) | w[0]; }
    // *this *= m; the caller keeps the product within 256 bits.
    void MulSmall(std::uint64_t m) {
        UInt128 carry = 0;
        for (auto& word : w) {
            UInt128 t = static_cast<UInt128>(word) * m + carry;
            word = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    // *this /= d, returning the remainder.
    std::uint32_t DivSmall(std::uint32_t d) {
        // Long division from the top word down. The remainder stays below d, so each partial
        // quotient fits in one 64-bit word.
        UInt128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            UInt128 cur = (rem << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint32_t>(rem);
    }
    // The carry moves on to the next word only when the current one wraps to zero.
    void AddOne() {
        for (auto& word : w)
            if (++word != 0) break;
    }
    void Add(const U256& o) {
        UInt128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            UInt128 t = static_cast<UInt128>(w[i]) + o.w[i] + carry;
            w[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
    }
    void Sub(const U256& o) {  // requires *this >= o
        std::uint64_t borrow = 0;
        for (int i = 0; i < 4; ++i) {
            std::uint64_t a = w[i], b = o.w[i];
            std::uint64_t d = a - b - borrow;
            // The subtraction wraps, so the borrow is worked out from the operands; equal words
            // still borrow when the lower word did.
            borrow = (a < b || (a == b && borrow)) ? 1 : 0;
            w[i] = d;
        }
    }
    friend int Compare(const U256& a, const U256& b) {
        for (int i = 3; i >= 0; --i)
            if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
        return 0;
    }
};

U256 Multiply128(UInt128 a, UInt128 b) {
    // Both factors are below 2^96, so schoolbook over 64-bit halves never overflows 256 bits.
    std::uint64_t a0 = static_cast<std::uint64_t>(a), a1 = static_cast<std::uint64_t>(a >> 64);
    std::uint64_t b0 = static_cast<std::uint64_t>(b), b1 = static_cast<std::uint64_t>(b >> 64);
    U256 r = U256::From(static_cast<UInt128>(a0) * b0);
    // The cross products are each below 2^96 because a1 and b1 are below 2^32, so their sum leaves
    // mid.w[3] zero and the shift by one word loses nothing.
    U256 mid = U256::From(static_cast<UInt128>(a0) * b1);
    U256 mid2 = U256::From(static_cast<UInt128>(a1) * b0);
    mid.Add(mid2);
    U256 shifted;  // mid << 64
    shifted.w[1] = mid.w[0];
    shifted.w[2] = mid.w[1];
    shifted.w[3] = mid.w[2];
    r.Add(shifted);
    U256 high = U256::From(static_cast<UInt128>(a1) * b1);
    U256 high2;  // high << 128
    high2.w[2] = high.w[0];
    high2.w[3] = high.w[1];
    r.Add(high2);
    return r;
}

// Multiplies by 10^by so that two mantissas can share a scale. A mantissa below 2^96 times 10^28
// stays under 2^190, well inside U256.
U256 Scaled(UInt128 mantissa, int by) {
    U256 r = U256::From(mantissa);
    for (int i = 0; i < by; ++i) r.MulSmall(10);
    return r;
}

std::string Digits(UInt128 v) {
    // The loop below would produce an empty string for zero.
    if (v == 0) return "0";
    // A 128-bit value has at most 39 decimal digits; they are written lowest first and reversed
    // afterwards.
    char buf[48];
    int n = 0;
    while (v != 0) {
        buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    }
    std::string s(buf, static_cast<std::size_t>(n));
    std::reverse(s.begin(), s.end());
    return s;
}

} // namespace

// Turns an exact (or, with `sticky`, slightly larger) intermediate n / 10^scale into a Decimal,
// rounding half to even when it has too many digits. std::nullopt when the whole part overflows.
static std::optional<Decimal> Fit(U256 n, std::int64_t scale, bool sticky, bool negative) {
    // An exact zero keeps its scale where it can, so "0.00" stays at scale 2, while a scale
    // outside 0 to 28 is clamped.
    if (n.IsZero() && !sticky) {
        return Decimal::FromParts(0, static_cast<int>(std::clamp<std::int64_t>(scale, 0, 28)),
                                  negative);
    }
    // A negative scale stands for trailing zeros that must be written into the mantissa: 15 at
    // scale -2 becomes 1500 at scale 0.
    if (scale < 0) {
        // A nonzero n times more than 10^60 is far above 2^96, so the answer is known without
        // looping.
        if (scale < -60) return std::nullopt;
        for (; scale < 0; ++scale) {
            n.MulSmall(10);
            if (!n.FitsMantissa()) return std::nullopt;
        }
    }
    int roundDigit = 0;
    // A 256-bit n has at most 78 digits, so dropping more than 80 leaves zero with a rounding
    // digit of zero.
    if (scale > Decimal::MAX_SCALE + 80) {
        // Every digit, the rounding digit included, falls away.
        sticky = sticky || !n.IsZero();
        n = U256();
        scale = Decimal::MAX_SCALE;
    }
    for (;;) {
        while (scale > Decimal::MAX_SCALE || !n.FitsMantissa()) {
            // With no fraction digits left to drop, the excess lies in the whole part, which is an
            // overflow.
            if (scale == 0) return std::nullopt;
            // The previous rounding digit moves into sticky before the next one replaces it, so
            // roundDigit ends as the highest dropped digit and sticky covers those below. Dropping
            // two digits of 251 leaves 2 with digit 5 and sticky set, which rounds to 3; dropping
            // one digit of 25 is an exact tie and stays at the even 2.
            sticky = sticky || roundDigit != 0;
            roundDigit = static_cast<int>(n.DivSmall(10));
            --scale;
        }
        bool up = roundDigit > 5 || (roundDigit == 5 && (sticky || n.IsOdd()));
        if (!up) break;
        n.AddOne();
        roundDigit = 0;
        sticky = false;
        // Rounding up can reach exactly 2^96, which no longer fits. Another pass then drops one
        // more digit, or reports overflow if the scale is already 0.
        if (n.FitsMantissa()) break;
    }
    return Decimal::FromParts(n.Low(), static_cast<int>(scale), negative);
}

// The dereference cannot meet std::nullopt, because LIMIT - 1 at scale 0 passes the checks in
// FromParts.
Decimal Decimal::MaxValue() { return *FromParts(LIMIT - 1, 0, false); }
Decimal Decimal::MinValue() { return *FromParts(LIMIT - 1, 0, true); }

// Enforces the mantissa and scale ranges that the other methods rely on. The sign is stored as
// given, even with a zero mantissa.
std::optional<Decimal> Decimal::FromParts(UInt128 mantissa, int scale, bool negative) {
    if (mantissa >= LIMIT || scale < 0 || scale > MAX_SCALE) return std::nullopt;
    Decimal d;
    d.mantissa_ = mantissa;
    d.scale_ = static_cast<std::uint8_t>(scale);
    d.negative_ = negative;
    return d;
}

// Accepts an optional '-', at least one whole digit, an optional '.' followed by at least one
// digit, and an optional exponent. A leading '+', spaces, ".5" and "1." give std::nullopt.
std::optional<Decimal> Decimal::Parse(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    UInt128 mantissa = 0;
    int kept = 0;             // significant digits held in `mantissa`
    std::int64_t scale = 0;   // value = mantissa / 10^scale (before the exponent)
    bool sticky = false;      // a dropped digit was not zero
    auto digit = [&](int d, bool fraction) {
        // Leading zeros use up none of the 38 kept digits, but those after the point still count
        // in the scale: "0.05" gives mantissa 5 and scale 2.
        if (kept == 0 && d == 0) {
            if (fraction) ++scale;
            return;
        }
        // Any 38-digit number fits in 128 bits, while a 39-digit one may not.
        if (kept < 38) {
            mantissa = mantissa * 10 + static_cast<unsigned>(d);
            ++kept;
            if (fraction) ++scale;
        } else {
            sticky = sticky || d != 0;
            // A dropped whole digit still multiplies the value by ten, so the scale goes down; a
            // dropped fraction digit leaves it alone.
            if (!fraction) --scale;
        }
    };
    std::size_t start = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') digit(text[i++] - '0', false);
    if (i == start) return std::nullopt;
    if (i < n && text[i] == '.') {
        ++i;
        std::size_t fracStart = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') digit(text[i++] - '0', true);
        if (i == fracStart) return std::nullopt;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        std::size_t expStart = i;
        std::int64_t exponent = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            // The cap keeps a long run of exponent digits from overflowing the integer.
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i++] - '0'), 1'000'000);
        }
        if (i == expStart) return std::nullopt;
        // "1.5e3" has mantissa 15 and scale 1, and the exponent brings the scale to -2, which Fit
        // expands to 1500.
        scale += expNegative ? exponent : -exponent;
    }
    // Anything left over after the number makes the whole text invalid.
    if (i != n) return std::nullopt;
    return Fit(U256::From(mantissa), scale, sticky, negative);
}

std::optional<Decimal> Decimal::FromDouble(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char buf[40];
    // Fifteen significant digits hide binary noise, so 0.1 becomes exactly 0.1. The trailing zeros
    // this format adds are stripped below.
    std::snprintf(buf, sizeof buf, "%.14e", value);
    std::optional<Decimal> d = Parse(buf);
    if (!d) return std::nullopt;
    while (d->scale_ > 0 && d->mantissa_ % 10 == 0) {
        d->mantissa_ /= 10;
        --d->scale_;
    }
    return d;
}

// Goes through the decimal text so that from_chars does a single correct rounding, instead of
// dividing two already rounded doubles.
double Decimal::ToDouble() const {
    std::string text = ToString();
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The fraction is cut off, not rounded: 2.9 gives 2 and -2.9 gives -2.
std::optional<std::int64_t> Decimal::ToInt64() const {
    UInt128 whole = mantissa_ / Pow10(scale_);
    if (whole == 0) return 0;
    if (IsNegative()) {
        if (whole > static_cast<UInt128>(INT64_MAX) + 1) return std::nullopt;
        // Negating whole - 1 and then subtracting 1 reaches INT64_MIN without forming +2^63, which
        // does not fit.
        return static_cast<std::int64_t>(-static_cast<std::int64_t>(whole - 1) - 1);
    }
    if (whole > static_cast<UInt128>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int32_t> Decimal::ToInt32() const {
    std::optional<std::int64_t> v = ToInt64();
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::string Decimal::ToString() const {
    std::string digits = Digits(mantissa_);
    if (scale_ > 0) {
        // Pads so that one digit remains before the point: mantissa 5 at scale 2 becomes "005" and
        // then "0.05".
        if (digits.size() <= scale_) digits.insert(0, scale_ + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale_, 1, '.');
    }
    if (IsNegative()) digits.insert(0, 1, '-');
    return digits;
}

// Rounds half away from zero, then pads the fraction to the requested length, even beyond
// MAX_SCALE. With grouping, 1234.5 at two decimals gives "1,234.50".
static std::string FormatWith(const Decimal& value, int decimals, bool grouping) {
    decimals = std::max(decimals, 0);
    Decimal r = value.Round(std::min(decimals, Decimal::MAX_SCALE),
                            Decimal::MidpointRounding::AwayFromZero);
    std::string digits = Digits(r.Mantissa());
    int scale = r.Scale();
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    fraction.append(static_cast<std::size_t>(decimals - scale), '0');
    std::string out;
    if (r.IsNegative()) out += '-';
    for (std::size_t k = 0; k < whole.size(); ++k) {
        // A comma goes in where the number of whole digits still to come is a multiple of three.
        if (grouping && k > 0 && (whole.size() - k) % 3 == 0) out += ',';
        out += whole[k];
    }
    if (decimals > 0) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::string Decimal::Format(int decimals) const { return FormatWith(*this, decimals, true); }
std::string Decimal::FormatPlain(int decimals) const { return FormatWith(*this, decimals, false); }

Decimal Decimal::Round(int decimals, MidpointRounding mode) const {
    decimals = std::clamp(decimals, 0, MAX_SCALE);
    // Values with few enough decimals come back unchanged, without added zeros; FormatWith does
    // its own padding.
    if (scale_ <= decimals) return *this;
    UInt128 divisor = Pow10(scale_ - decimals);
    UInt128 q = mantissa_ / divisor;
    UInt128 r = mantissa_ % divisor;
    UInt128 twice = r * 2;
    // Compares twice the remainder with the divisor to find a tie exactly. For 2.345 at two
    // decimals, q is 234 and the remainder 5 of 10, giving 2.35 away from zero but 2.34 to even.
    bool up = twice > divisor ||
              (twice == divisor && (mode == MidpointRounding::AwayFromZero || (q & 1) != 0));
    if (up) ++q;
    // The divisor is at least 10 here, so q + 1 is still far below LIMIT and FromParts succeeds.
    return *FromParts(q, decimals, negative_);
}

Decimal Decimal::Truncate() const {
    return *FromParts(mantissa_ / Pow10(scale_), 0, negative_);
}

Decimal Decimal::Abs() const {
    Decimal d = *this;
    d.negative_ = false;
    return d;
}

Decimal Decimal::operator-() const {
    Decimal d = *this;
    d.negative_ = !negative_;
    return d;
}

// Aligns both mantissas to the larger scale, then adds magnitudes for equal signs or subtracts the
// smaller from the larger. For 1.5 + -2.25 that is 225 - 150 = 75 at scale 2 with b's sign, so
// -0.75.
std::optional<Decimal> Decimal::Add(const Decimal& a, const Decimal& b) {
    int scale = std::max(a.scale_, b.scale_);
    U256 x = Scaled(a.mantissa_, scale - a.scale_);
    U256 y = Scaled(b.mantissa_, scale - b.scale_);
    if (a.negative_ == b.negative_) {
        x.Add(y);
        return Fit(x, scale, false, a.negative_);
    }
    if (Compare(x, y) >= 0) {
        x.Sub(y);
        // Opposite values cancel to a zero without a minus sign.
        return Fit(x, scale, false, a.negative_ && !x.IsZero());
    }
    y.Sub(x);
    return Fit(y, scale, false, b.negative_);
}

std::optional<Decimal> Decimal::Subtract(const Decimal& a, const Decimal& b) { return Add(a, -b); }

// The product is exact, below 2^192, and its scale is the sum of both scales; Fit then rounds away
// the digits that do not fit.
std::optional<Decimal> Decimal::Multiply(const Decimal& a, const Decimal& b) {
    return Fit(Multiply128(a.mantissa_, b.mantissa_), a.scale_ + b.scale_, false,
               a.negative_ != b.negative_);
}

std::optional<Decimal> Decimal::Divide(const Decimal& a, const Decimal& b) {
    if (b.mantissa_ == 0) return std::nullopt;
    bool negative = a.negative_ != b.negative_;
    int scale = a.scale_ - b.scale_;
    const UInt128 divisor = b.mantissa_;
    UInt128 q = a.mantissa_ / divisor;
    UInt128 r = a.mantissa_ % divisor;
    // One step of long division: brings down a zero and appends one quotient digit. The remainder
    // is below 2^96, so r * 10 fits in 128 bits.
    auto step = [&] {
        r *= 10;
        q = q * 10 + r / divisor;
        r %= divisor;
        ++scale;
    };
    // A negative scale must be brought to 0; the quotient only grows on the way.
    while (scale < 0) {
        step();
        if (q >= LIMIT) return std::nullopt;
    }
    // More digits while the quotient is inexact and still fits, one past the last place so that
    // Fit can round; an exact quotient keeps the smallest scale that holds it.
    while (r != 0 && scale <= MAX_SCALE && q < LIMIT) step();
    // A remainder that is still nonzero becomes the sticky flag, so a last digit of 5 is not
    // mistaken for an exact tie. For 1 / 4 the steps give 2, then 25 with no remainder, so the
    // result is 0.25.
    return Fit(U256::From(q), scale, r != 0, negative);
}

// `negative` is the sign the true result would have had, and it picks which extreme replaces an
// overflow.
static Decimal Saturated(std::optional<Decimal> result, bool negative, const char* what) {
    if (result) return *result;
    Log::Error(std::string("Decimal ") + what + " overflowed");
    return negative ? Decimal::MinValue() : Decimal::MaxValue();
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    // Addition can overflow only when both operands have the same sign, so a's sign is also the
    // sign of the lost result.
    return Saturated(Decimal::Add(a, b), a.IsNegative(), "addition");
}
Decimal operator-(const Decimal& a, const Decimal& b) {
    return Saturated(Decimal::Subtract(a, b), a.IsNegative(), "subtraction");
}
Decimal operator*(const Decimal& a, const Decimal& b) {
    return Saturated(Decimal::Multiply(a, b), a.IsNegative() != b.IsNegative(), "multiplication");
}
Decimal operator/(const Decimal& a, const Decimal& b) {
    // Checked before Divide, whose std::nullopt for a zero divisor would otherwise be reported as
    // overflow and saturated.
    if (b.IsZero()) {
        Log::Error("Decimal division by zero");
        return Decimal();
    }
    return Saturated(Decimal::Divide(a, b), a.IsNegative() != b.IsNegative(), "division");
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    bool an = a.IsNegative(), bn = b.IsNegative();
    if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
    int scale = std::max(a.scale_, b.scale_);
    int c = Compare(Scaled(a.mantissa_, scale - a.scale_), Scaled(b.mantissa_, scale - b.scale_));
    // For two negative values the larger magnitude is the smaller number.
    if (an) c = -c;
    return c < 0 ? std::strong_ordering::less
                 : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Equality ignores the scale, so equal values can still have different mantissas and ToString
// results.
bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

std::string FormatCount(std::int64_t count) {
    // Adding 1 before negating keeps INT64_MIN in range; the unsigned 1 added afterwards restores
    // the magnitude, 2^63.
    const std::string digits = std::to_string(count < 0 ? -(count + 1) + 1ULL : static_cast<unsigned long long>(count));
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return count < 0 ? "-" + out : out;
}

} // namespace skewer
