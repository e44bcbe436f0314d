/*
 * Keeps the eCPM measured from revenue reports and hands it out for later rewards. A report is
 * scaled to a thousand impressions, checked against the limits and stored under the advertiser's
 * key, where GetECPM finds it.
 */
#include "economy/ECPMManager.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include "economy/SettingsInForce.hpp"
#include "types/Log.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

// The shortest text that reads back as the same double.
std::string DoubleText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    // The shortest form of a double takes at most 24 characters, so the conversion cannot run out
    // of room.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

Decimal ECPMManager::GetECPM(const std::string& advertiserName, bool isForInterstitial) {
    if (!advertiserName.empty() && !isForInterstitial) {
        const Decimal measured = EncryptedSave::secureFetchOrDefault<Decimal>(Key(advertiserName));
        // Zero stands for "nothing measured", which is why SaveECPM never stores it.
        if (!measured.IsZero()) return measured;
    }
    return SettingsInForce().DEFAULT_eCPM;
}

void ECPMManager::SaveECPM(std::string_view advertiser, const Decimal& eCPM) {
    if (eCPM <= Decimal::Zero()) return;
    // Too high a value is dropped, not lowered to the limit.
    if (eCPM > SettingsInForce().MAX_ACCEPTED_eCPM) return;
    EncryptedSave::secureSave(Key(advertiser), eCPM);
}

void ECPMManager::OnRewardedAdRevenuePaidEvent(double revenue) {
    // A revenue of 0.012 becomes an eCPM of 12.
    const std::optional<Decimal> eCPM = Decimal::FromDouble(revenue * 1000);
    Log::Info("APPLOVIN OnRewardedAdRevenuePaidEvent revenue: " + DoubleText(revenue) +
              " eCPM: " + (eCPM ? eCPM->ToString() : DoubleText(revenue * 1000)));
    if (!eCPM) return;
    SaveECPM(APPLOVIN, *eCPM);
}

} // namespace skewer
