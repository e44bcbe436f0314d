#pragma once
#include <string>

#include "types/Decimal.hpp"

namespace skewer {

// The significant digits a crypto amount keeps however small it is: 0.00000955 ETH must not read
// as 0.000010 ETH.
constexpr int PAYOUT_SIGNIFICANT_DIGITS = 3;

// A payout or an estimate as the player reads it: digit grouping and at least `decimals` places.
// A crypto amount (ETH, BTC) gets more places where its first PAYOUT_SIGNIFICANT_DIGITS digits need
// them; dollar amounts stay at cents.
std::string FormatPayout(const Decimal& value, int decimals, bool crypto);

} // namespace skewer
