#pragma once
#include <string>
#include <string_view>

#include "types/Decimal.hpp"

namespace skewer {

// The eCPM (US dollars per thousand impressions) that an advertisement is paid at: the value
// measured from a network's own revenue reports, kept in the encrypted store under the network's
// name + "_eCPM", or else the default of the settings in force. Only AppLovin reports revenue, and
// only its rewarded videos use the measured value.
class ECPMManager {
public:
    // The mediation layer's name of the one network that reports revenue.
    static constexpr std::string_view APPLOVIN = "AppLovin";

    // The measured eCPM of `advertiserName` for a rewarded video when one is kept (not zero),
    // else DEFAULT_eCPM.
    static Decimal GetECPM(const std::string& advertiserName, bool isForInterstitial);
    // Keeps `eCPM` for the network named `advertiser`, unless it is not above zero or is above
    // MAX_ACCEPTED_eCPM (the kept value then stays).
    static void SaveECPM(std::string_view advertiser, const Decimal& eCPM);

    // AppLovin's revenue report for one shown rewarded video, in US dollars: its eCPM (revenue x
    // 1000, as a decimal of 15 significant digits) is logged and kept through SaveECPM. A report
    // that is not a finite number is logged and dropped.
    static void OnRewardedAdRevenuePaidEvent(double revenue);

    static std::string Key(std::string_view advertiser) { return std::string(advertiser) + "_eCPM"; }
};

} // namespace skewer
