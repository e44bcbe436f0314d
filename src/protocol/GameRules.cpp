/*
 * Builds the economy settings that apply before the server has sent its own, from the constants in
 * GameRules.
 */
#include "protocol/GameRules.hpp"

namespace skewer {

// Digits 5 with one decimal place, not negative, make 0.5; if FromParts gave no value the result
// would be zero.
Decimal GameRules::DefaultEcpm() { return Decimal::FromParts(5, 1, false).value_or(Decimal()); }

GameSettingsDTO GameRules::BuiltInSettings(const std::string& gameId) {
    // Mediation is not set below, so it stays absent rather than an empty list.
    GameSettingsDTO s;
    s.GameId = gameId;
    s.isDisabled = false;
    s.Version = 1;
    s.PointsExchangeRateUSD = POINTS_EXCHANGE_RATE_USD;
    s.DefaultECPM = DefaultEcpm();
    s.MaxAcceptedECPM = MAX_ACCEPTED_ECPM;
    s.MinReward = MIN_REWARD;
    s.RewardedAdEarningsToPoints = REWARDED_EARNINGS_TO_POINTS;
    s.InterstitialAdEarningsToPoints = INTERSTITIAL_EARNINGS_TO_POINTS;
    s.MaxPointsPerUpdate = MAX_POINTS_PER_UPDATE;
    s.MaxOfflinePoints = MAX_OFFLINE_POINTS;
    s.MaxPendingPoints = MAX_PENDING_POINTS;
    s.RequiredAndroidVersion = -1;
    s.RequirediOSVersion = -1;
    s.iOSVersionInReview = -1;
    return s;
}

} // namespace skewer
