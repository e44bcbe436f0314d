/*
 * Converts the settings record to and from JSON through one shared field list. Its keys differ
 * from those of the saved GameSettings copy, for example DefaultECPM against DEFAULT_eCPM, so the
 * JSON of one cannot be read as the other.
 */
#include "settings/GameSettingsDTO.hpp"

namespace skewer {

// One field list for both directions keeps the key order and the key spelling in one place.
template <class Io, class D> static Io& Fields(Io& io, D& v) {
    // Returns the reader or writer itself, which lets from_json ask for Ok() directly after the
    // last field.
    return io("GameId", v.GameId)("Mediation", v.Mediation)("isDisabled", v.isDisabled)(
        "Version", v.Version)("PointsExchangeRateUSD", v.PointsExchangeRateUSD)(
        "DefaultECPM", v.DefaultECPM)("MaxAcceptedECPM", v.MaxAcceptedECPM)(
        "MinReward", v.MinReward)("RewardedAdEarningsToPoints", v.RewardedAdEarningsToPoints)(
        "InterstitialAdEarningsToPoints", v.InterstitialAdEarningsToPoints)(
        "MaxPointsPerUpdate", v.MaxPointsPerUpdate)("MaxOfflinePoints", v.MaxOfflinePoints)(
        "MaxPendingPoints", v.MaxPendingPoints)("RequiredAndroidVersion", v.RequiredAndroidVersion)(
        "RequirediOSVersion", v.RequirediOSVersion)("iOSVersionInReview", v.iOSVersionInReview);
}

void to_json(Json& j, const GameSettingsDTO& v) {
    JsonObjectWriter out(j);
    Fields(out, v);
}

bool from_json(const Json& j, GameSettingsDTO& v) {
    JsonObjectReader in(j);
    return Fields(in, v).Ok();
}

} // namespace skewer
