#pragma once
#include <optional>
#include <vector>

#include "types/Decimal.hpp"
#include "engine/Event.hpp"
#include "types/Json.hpp"
#include "protocol/GameRules.hpp"

namespace skewer {

// The economy settings in force for this run. The server sends a versioned record; the newest
// version ever received is kept in the encrypted store under "gameSettings", and a record is
// adopted only when its version is above the saved one, so the device never downgrades.
class GameSettings {
public:
    // Fields in declaration order; the same names are the JSON keys of the saved copy. The
    // defaults are the built-in settings, used until the server has sent any.
    std::optional<std::vector<int>> Mediation;
    bool IsDisabled = false;
    Decimal PointsExchangeRateUSD = GameRules::POINTS_EXCHANGE_RATE_USD;
    Decimal DEFAULT_eCPM = GameRules::DefaultEcpm();
    Decimal MAX_ACCEPTED_eCPM = GameRules::MAX_ACCEPTED_ECPM;
    int MIN_REWARD = GameRules::MIN_REWARD;
    double REWARDED_EARNINGS_TO_POINTS = GameRules::REWARDED_EARNINGS_TO_POINTS;
    double INTERSTITIAL_EARNINGS_TO_POINTS = GameRules::INTERSTITIAL_EARNINGS_TO_POINTS;
    int MAX_POINTS_PER_UPDATE = GameRules::MAX_POINTS_PER_UPDATE;
    int MAX_OFFLINE_POINTS = GameRules::MAX_OFFLINE_POINTS;
    int MAX_PENDING_POINTS = GameRules::MAX_PENDING_POINTS;
    int Version = -1;  // -1: the built-in record, never received from the server
    int RequiredAndroidVersion = -1;
    int RequirediOSVersion = -1;
    int iOSVersionInReview = -1;

    // The settings in force; absent until the first Initialize of the run (and again after an
    // app's teardown).
    static std::optional<GameSettings> Instance;
    // Raised, in this order, when Initialize has installed a record; both then drop every
    // subscriber, so each subscription is served once.
    static StaticEvent<> OnEarlyInitializationCompleted;
    static StaticEvent<> OnInitializationCompleted;

    // The Version of the saved copy, or -1 when none can be read.
    static int getSavedVersion();
    // The saved copy; absent when there is none or it cannot be decrypted or read.
    static std::optional<GameSettings> GetSaved();

    // Installs a received record (or the built-in defaults with version -1): saved and made
    // Instance when its version is above the saved one (or nothing is saved and version >= 0);
    // otherwise the saved copy, or with none the built-in defaults, stays in force. Then raises
    // both events and drops their subscribers.
    static void Initialize(std::optional<std::vector<int>> mediation, bool isDisabled, Decimal pointsExchangeRateUSD,
                           Decimal DEFAULT_eCPM, Decimal MAX_ACCEPTED_eCPM, int MIN_REWARD,
                           double REWARDED_EARNINGS_TO_POINTS, double INTERSTITIAL_EARNINGS_TO_POINTS,
                           int MAX_POINTS_PER_UPDATE, int MAX_OFFLINE_POINTS, int MAX_PENDING_POINTS, int version,
                           int RequiredAndroidVersion, int RequirediOSVersion, int iOSVersionInReview);
    // Initialize with the built-in defaults and version -1, as when no answer brought settings: the
    // saved copy stays in force when there is one.
    static void InitializeWithDefaults();
    // Makes a record from the parameters, saves it under "gameSettings" and makes it Instance.
    static void SaveSettings(std::optional<std::vector<int>> mediation, bool isDisabled,
                             Decimal pointsExchangeRateUSD, Decimal DEFAULT_eCPM, Decimal MAX_ACCEPTED_eCPM,
                             int MIN_REWARD, double REWARDED_EARNINGS_TO_POINTS,
                             double INTERSTITIAL_EARNINGS_TO_POINTS, int MAX_POINTS_PER_UPDATE,
                             int MAX_OFFLINE_POINTS, int MAX_PENDING_POINTS, int version, int RequiredAndroidVersion,
                             int RequirediOSVersion, int iOSVersionInReview);

    static constexpr const char* SAVE_KEY = "gameSettings";

};

void to_json(Json& j, const GameSettings& v);
bool from_json(const Json& j, GameSettings& v);

} // namespace skewer
