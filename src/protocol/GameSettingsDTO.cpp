/*
 * Writes the remote game settings to JSON and reads them back through one shared template. The
 * writer hands it a const record and the reader a changeable one, which is why the record type is
 * a template parameter.
 */
#include "protocol/GameSettingsDTO.hpp"

namespace skewer {

// One field list serves both directions, so that the key order and spelling live in one place.
template <class Io, class D> static bool Fields(Io& io, D& v) {
    io("GameId", v.GameId);
    // An optional list, so absent and empty are different values.
    io("Mediation", v.Mediation);
    io("isDisabled", v.isDisabled);
    io("Version", v.Version);
    io("PointsExchangeRateUSD", v.PointsExchangeRateUSD);
    io("DefaultECPM", v.DefaultECPM);
    io("MaxAcceptedECPM", v.MaxAcceptedECPM);
    io("MinReward", v.MinReward);
    io("RewardedAdEarningsToPoints", v.RewardedAdEarningsToPoints);
    io("InterstitialAdEarningsToPoints", v.InterstitialAdEarningsToPoints);
    io("MaxPointsPerUpdate", v.MaxPointsPerUpdate);
    io("MaxOfflinePoints", v.MaxOfflinePoints);
    io("MaxPendingPoints", v.MaxPendingPoints);
    io("RequiredAndroidVersion", v.RequiredAndroidVersion);
    io("RequirediOSVersion", v.RequirediOSVersion);
    io("iOSVersionInReview", v.iOSVersionInReview);
    return io.Ok();
}

void to_json(Json& j, const GameSettingsDTO& v) {
    JsonObjectWriter out(j);
    Fields(out, v);
}

// Fills `v` in place and returns the reader's verdict after the last field, so the result has to
// be checked before the settings are used.
bool from_json(const Json& j, GameSettingsDTO& v) {
    JsonObjectReader in(j);
    return Fields(in, v);
}

} // namespace skewer
