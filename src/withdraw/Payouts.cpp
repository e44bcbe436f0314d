#include "withdraw/Payouts.hpp"

#include <algorithm>

namespace skewer {

namespace {

int DigitCount(UInt128 m) {
    int digits = 0;
    for (; m > 0; m /= 10) ++digits;
    return digits;
}

} // namespace

std::string FormatPayout(const Decimal& value, int decimals, bool crypto) {
    if (!crypto || value.IsZero()) return value.Format(decimals);
    // value = mantissa / 10^scale: its first significant digit stands this many places after the
    // point (0 or less for a value of 1 or more).
    const int firstPlace = value.Scale() - DigitCount(value.Mantissa()) + 1;
    const int needed = std::min(firstPlace + PAYOUT_SIGNIFICANT_DIGITS - 1, Decimal::MAX_SCALE);
    return value.Format(std::max(decimals, needed));
}

} // namespace skewer
