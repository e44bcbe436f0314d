/*
 * Turns an advertiser's eCPM into the points one advertisement pays. Both public getters run
 * calculatePoints for the raw amount, then scale it by the share for their kind of advertisement.
 * The eCPM travels along unchanged.
 */
#include "economy/AdsRewardManager.hpp"

#include <climits>
#include <cmath>

#include "economy/ECPMManager.hpp"
#include "economy/SettingsInForce.hpp"
#include "types/Log.hpp"

namespace skewer {

// Converting a double outside the int range is undefined behaviour, so the bounds come before the
// cast; -2147483648.5 still passes, as it truncates to INT_MIN.
int AdsRewardManager::TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.0) return INT_MAX;
    if (value <= -2147483649.0) return INT_MIN;
    return static_cast<int>(value);  // toward zero
}

RewardData AdsRewardManager::calculatePoints(const std::string& advertiserName, bool isInterstitial) {
    const GameSettings& settings = SettingsInForce();
    if (settings.IsDisabled) return RewardData{0, Decimal::Zero()};
    const Decimal e = ECPMManager::GetECPM(advertiserName, isInterstitial);
    Log::Info("ECPM: " + e.ToString());
    // Exact in decimal: 1000000 x (0.06 / 1000) is 60, where doubles give 59.99...
    const Decimal earning = settings.PointsExchangeRateUSD * (e / Decimal(1000));
    return RewardData{TruncateToInt(std::fabs(earning.ToDouble())), e};
}

RewardData AdsRewardManager::getPointsForInterstitial(const std::string& advertiserName) {
    RewardData r = calculatePoints(advertiserName, true);
    // This second truncation drops the fraction again: 59 raw points at a share of 0.5 give 29.
    r.points = TruncateToInt(SettingsInForce().INTERSTITIAL_EARNINGS_TO_POINTS * r.points);
    return r;
}

RewardData AdsRewardManager::getPointsForRewarded(const std::string& advertiserName) {
    RewardData r = calculatePoints(advertiserName, false);
    r.points = TruncateToInt(SettingsInForce().REWARDED_EARNINGS_TO_POINTS * r.points);
    return r;
}

} // namespace skewer
