#pragma once
#include <string>

#include "economy/RewardData.hpp"

namespace skewer {

// Turns one watched advertisement into points: a share of the advertisement's earning, estimated
// from its eCPM. points = trunc(share x trunc(|rate x eCPM / 1000|)), the inner product in exact
// decimal arithmetic and the share in double precision; 200 points with the default settings. The
// settings in force are read at every call.
class AdsRewardManager {
public:
    static RewardData getPointsForInterstitial(const std::string& advertiserName);
    static RewardData getPointsForRewarded(const std::string& advertiserName);
    // The raw points of one impression (nothing when advertisements are disabled).
    static RewardData calculatePoints(const std::string& advertiserName, bool isInterstitial);

    // `value` truncated toward zero; beyond the int range it saturates, and NaN gives 0.
    static int TruncateToInt(double value);
};

} // namespace skewer
