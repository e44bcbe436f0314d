#pragma once
#include <optional>
#include <string>
#include <vector>

#include "types/Decimal.hpp"
#include "types/Json.hpp"

namespace skewer {

// The game's remote settings as the server sends them inside the sign-in and configuration
// answers. A key that the server leaves out reads as 0, false or absent, not as the built-in
// default of GameSettings. JSON keys are the field names, written in this order.
struct GameSettingsDTO {
    std::optional<std::string> GameId;
    std::optional<std::vector<int>> Mediation;
    bool isDisabled = false;
    int Version = 0;
    Decimal PointsExchangeRateUSD;
    Decimal DefaultECPM;
    Decimal MaxAcceptedECPM;
    int MinReward = 0;
    double RewardedAdEarningsToPoints = 0;
    double InterstitialAdEarningsToPoints = 0;
    int MaxPointsPerUpdate = 0;
    int MaxOfflinePoints = 0;
    int MaxPendingPoints = 0;
    int RequiredAndroidVersion = 0;
    int RequirediOSVersion = 0;
    int iOSVersionInReview = 0;
};

void to_json(Json& j, const GameSettingsDTO& v);
bool from_json(const Json& j, GameSettingsDTO& v);

} // namespace skewer
