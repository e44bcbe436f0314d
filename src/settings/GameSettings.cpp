/*
 * Decides which economy settings apply to this run and keeps a copy in the encrypted store.
 * Initialize compares the incoming version with the saved one, then either stores the incoming
 * record or falls back on the saved copy or the built-in defaults. The outcome goes into the
 * shared Instance, and after that the two completion events are raised, so their handlers can read
 * it. One field list serves both writing and reading the saved JSON.
 */
#include "settings/GameSettings.hpp"

#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

std::optional<GameSettings> GameSettings::Instance;
StaticEvent<> GameSettings::OnEarlyInitializationCompleted;
StaticEvent<> GameSettings::OnInitializationCompleted;

namespace {
// Registered during static initialization. The lambda touches Instance only when the registered
// resets are run, so nothing here depends on Instance holding a value yet.
const bool instanceResetRegistered = [] {
    Statics::Register([] { GameSettings::Instance.reset(); });
    return true;
}();

// Io is the JSON writer or reader, and S is deduced as const when writing, so one chain serves
// both directions. A field left out here is neither saved nor restored, and a changed key cuts
// existing saved copies off from that value.
template <class Io, class S> void Fields(Io& io, S& v) {
    io("Mediation", v.Mediation)("IsDisabled", v.IsDisabled)("PointsExchangeRateUSD", v.PointsExchangeRateUSD)(
        "DEFAULT_eCPM", v.DEFAULT_eCPM)("MAX_ACCEPTED_eCPM", v.MAX_ACCEPTED_eCPM)("MIN_REWARD", v.MIN_REWARD)(
        "REWARDED_EARNINGS_TO_POINTS", v.REWARDED_EARNINGS_TO_POINTS)(
        "INTERSTITIAL_EARNINGS_TO_POINTS", v.INTERSTITIAL_EARNINGS_TO_POINTS)(
        "MAX_POINTS_PER_UPDATE", v.MAX_POINTS_PER_UPDATE)("MAX_OFFLINE_POINTS", v.MAX_OFFLINE_POINTS)(
        "MAX_PENDING_POINTS", v.MAX_PENDING_POINTS)("Version", v.Version)(
        "RequiredAndroidVersion", v.RequiredAndroidVersion)("RequirediOSVersion", v.RequirediOSVersion)(
        "iOSVersionInReview", v.iOSVersionInReview);
}
} // namespace

void to_json(Json& j, const GameSettings& v) {
    JsonObjectWriter out(j);
    Fields(out, v);
}

// The reader gathers the outcome of the entire chain, so success is asked for once, after the last
// field.
bool from_json(const Json& j, GameSettings& v) {
    JsonObjectReader in(j);
    Fields(in, v);
    return in.Ok();
}

std::optional<GameSettings> GameSettings::GetSaved() {
    // A copy that does not read as a settings record counts as none; the next received record
    // replaces it.
    return EncryptedSave::secureFetchOrDefault<std::optional<GameSettings>>(SAVE_KEY);
}

// The -1 for an absent copy equals the Version of the built-in record, so a caller cannot tell the
// two apart by this number.
int GameSettings::getSavedVersion() {
    const std::optional<GameSettings> saved = GetSaved();
    return saved ? saved->Version : -1;
}

// Compares no versions: a direct call overwrites a newer saved copy. The check against downgrades
// is made in Initialize, before it calls this.
void GameSettings::SaveSettings(std::optional<std::vector<int>> mediation, bool isDisabled,
                                Decimal pointsExchangeRateUSD, Decimal DEFAULT_eCPM, Decimal MAX_ACCEPTED_eCPM,
                                int MIN_REWARD, double REWARDED_EARNINGS_TO_POINTS,
                                double INTERSTITIAL_EARNINGS_TO_POINTS, int MAX_POINTS_PER_UPDATE,
                                int MAX_OFFLINE_POINTS, int MAX_PENDING_POINTS, int version,
                                int RequiredAndroidVersion, int RequirediOSVersion, int iOSVersionInReview) {
    GameSettings settings;
    settings.Mediation = std::move(mediation);
    settings.IsDisabled = isDisabled;
    settings.PointsExchangeRateUSD = pointsExchangeRateUSD;
    settings.DEFAULT_eCPM = DEFAULT_eCPM;
    settings.MAX_ACCEPTED_eCPM = MAX_ACCEPTED_eCPM;
    settings.MIN_REWARD = MIN_REWARD;
    settings.REWARDED_EARNINGS_TO_POINTS = REWARDED_EARNINGS_TO_POINTS;
    settings.INTERSTITIAL_EARNINGS_TO_POINTS = INTERSTITIAL_EARNINGS_TO_POINTS;
    settings.MAX_POINTS_PER_UPDATE = MAX_POINTS_PER_UPDATE;
    settings.MAX_OFFLINE_POINTS = MAX_OFFLINE_POINTS;
    settings.MAX_PENDING_POINTS = MAX_PENDING_POINTS;
    settings.Version = version;
    settings.RequiredAndroidVersion = RequiredAndroidVersion;
    settings.RequirediOSVersion = RequirediOSVersion;
    settings.iOSVersionInReview = iOSVersionInReview;
    // The save comes before the move below, which leaves the local record without its contents.
    EncryptedSave::secureSave(SAVE_KEY, settings);
    Instance = std::move(settings);
}

void GameSettings::Initialize(std::optional<std::vector<int>> mediation, bool isDisabled,
                              Decimal pointsExchangeRateUSD, Decimal DEFAULT_eCPM, Decimal MAX_ACCEPTED_eCPM,
                              int MIN_REWARD, double REWARDED_EARNINGS_TO_POINTS,
                              double INTERSTITIAL_EARNINGS_TO_POINTS, int MAX_POINTS_PER_UPDATE,
                              int MAX_OFFLINE_POINTS, int MAX_PENDING_POINTS, int version, int RequiredAndroidVersion,
                              int RequirediOSVersion, int iOSVersionInReview) {
    // Read once before anything is written, since the decision below needs the version from before
    // this call.
    std::optional<GameSettings> saved = GetSaved();
    // With version 7 saved, 8 is adopted while 7 and 6 leave the saved copy in force. With nothing
    // saved, 0 is adopted but -1 is not, which keeps the built-in record out of the store.
    const bool adopt = saved ? saved->Version < version : version >= 0;
    if (adopt) {
        // Mediation may be moved from here because the other branches do not use the parameters at
        // all.
        SaveSettings(std::move(mediation), isDisabled, pointsExchangeRateUSD, DEFAULT_eCPM, MAX_ACCEPTED_eCPM,
                     MIN_REWARD, REWARDED_EARNINGS_TO_POINTS, INTERSTITIAL_EARNINGS_TO_POINTS,
                     MAX_POINTS_PER_UPDATE, MAX_OFFLINE_POINTS, MAX_PENDING_POINTS, version, RequiredAndroidVersion,
                     RequirediOSVersion, iOSVersionInReview);
        // What is put in force is the copy read back from the store, not the record just built;
        // should the store fail to give it back, the record that SaveSettings installed stays.
        saved = GetSaved();
        if (!saved) saved = Instance;
    } else if (!saved) {
        // Reached with nothing saved and a negative version. The passed values are ignored in
        // favour of a default-constructed record, whose Version is -1.
        saved = GameSettings();  // the built-in defaults, not saved
    }
    // Must precede the events: handlers such as the version check read Instance and do nothing
    // while it is absent. From here on it holds a record, whichever branch was taken.
    Instance = std::move(saved);
    OnEarlyInitializationCompleted.Invoke();
    OnInitializationCompleted.Invoke();
    OnEarlyInitializationCompleted.Reset();
    OnInitializationCompleted.Reset();
}

// Passes -1 so that Initialize cannot adopt the record. A saved copy at version 3 stays, as 3 < -1
// is false; with no copy, -1 >= 0 is false and the defaults apply unsaved. The events are raised
// in both cases, so code waiting for settings still proceeds.
void GameSettings::InitializeWithDefaults() {
    const GameSettings d;
    Initialize(d.Mediation, d.IsDisabled, d.PointsExchangeRateUSD, d.DEFAULT_eCPM, d.MAX_ACCEPTED_eCPM, d.MIN_REWARD,
               d.REWARDED_EARNINGS_TO_POINTS, d.INTERSTITIAL_EARNINGS_TO_POINTS, d.MAX_POINTS_PER_UPDATE,
               d.MAX_OFFLINE_POINTS, d.MAX_PENDING_POINTS, -1, d.RequiredAndroidVersion, d.RequirediOSVersion,
               d.iOSVersionInReview);
}

} // namespace skewer
