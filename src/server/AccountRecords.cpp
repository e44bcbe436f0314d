/*
 * Converts the account, login and points records to and from JSON, and builds the failed
 * responses. Writing and reading name the same keys in the same order; the two longest records
 * share one template for both directions, while the short ones repeat the list. A reader chains
 * all its fields and returns a single result from Ok() at the end, so callers must check that
 * result before using the record. A new field has to be added to both directions.
 */
#include "server/AccountRecords.hpp"

#include <utility>

namespace skewer {

// Everything not set here keeps its default, so a caller should look at Succeeded before it reads
// the user or the settings.
AuthenticationResponse AuthenticationResponse::ErrorResponse(std::string error) {
    AuthenticationResponse r;
    r.Succeeded = false;
    r.ErrorMessage = std::move(error);
    r.NotificationToken = std::string();
    return r;
}

UserResponse UserResponse::ErrorResponse(std::string error) {
    UserResponse r;
    r.Succeeded = false;
    r.ErrorMessage = std::move(error);
    return r;
}

// Adds in 64 bits, because the sum of two ints can exceed an int, and then limits the result to 0
// and INT32_MAX. For example, 2,000,000,000 + 1,000,000,000 gives 2,147,483,647, and 100 + (-250)
// gives 0.
int PointsSyncDTO::GetTotalPoints() const {
    const std::int64_t sum = static_cast<std::int64_t>(Points) + SurveyPoints;
    if (sum < 0) return 0;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

void to_json(Json& j, const GameUserData& v) {
    JsonObjectWriter(j)("EnergyCount", v.EnergyCount)("PointsHeight", v.PointsHeight)(
        "RechargeTimestamp", v.RechargeTimestamp);
}

bool from_json(const Json& j, GameUserData& v) {
    return JsonObjectReader(j)("EnergyCount", v.EnergyCount)("PointsHeight", v.PointsHeight)(
               "RechargeTimestamp", v.RechargeTimestamp)
        .Ok();
}

// One field list for both directions keeps the key order and the key spelling in one place.
template <class Io, class U> static Io& UserFields(Io& io, U& v) {
    // U becomes const User when writing and User when reading, so one body serves both. The
    // spelling of each key, including its mixed capitals, is the stored form: changing one makes
    // existing data unreadable under that key.
    return io("Email", v.Email)("Username", v.Username)("GoogleProviderId", v.GoogleProviderId)(
        "AppleProviderId", v.AppleProviderId)("FacebookProviderId", v.FacebookProviderId)(
        "GamePoints", v.GamePoints)("NumberOfRefferals", v.NumberOfRefferals)(
        "AdsWatched", v.AdsWatched)("Banned", v.Banned)("InvitedBy", v.InvitedBy)(
        "EmailConfirmed", v.EmailConfirmed)("FirstName", v.FirstName)("LastName", v.LastName)(
        "LastAdWatchedTimestamp", v.LastAdWatchedTimestamp)("ReferralCode", v.ReferralCode)(
        "PingTimestamp", v.PingTimestamp)("provider", v.provider)(
        "currentLoginProvider", v.currentLoginProvider)("gameData", v.gameData);
}

void to_json(Json& j, const User& v) {
    // The writer needs a name here, since UserFields takes it by non-const reference and a
    // temporary would not bind.
    JsonObjectWriter out(j);
    UserFields(out, v);
}

bool from_json(const Json& j, User& v) {
    JsonObjectReader in(j);
    return UserFields(in, v).Ok();
}

void to_json(Json& j, const AuthenticationResponse& v) {
    JsonObjectWriter(j)("Succeeded", v.Succeeded)("ErrorMessage", v.ErrorMessage)("User", v.User)(
        "NotificationToken", v.NotificationToken)("gameSettings", v.gameSettings)(
        "GameUserData", v.GameUserData);
}

bool from_json(const Json& j, AuthenticationResponse& v) {
    return JsonObjectReader(j)("Succeeded", v.Succeeded)("ErrorMessage", v.ErrorMessage)(
               "User", v.User)("NotificationToken", v.NotificationToken)(
               "gameSettings", v.gameSettings)("GameUserData", v.GameUserData)
        .Ok();
}

// The same layout as the authentication response, without the notification token and the settings.
void to_json(Json& j, const UserResponse& v) {
    JsonObjectWriter(j)("Succeeded", v.Succeeded)("ErrorMessage", v.ErrorMessage)("User", v.User)(
        "GameUserData", v.GameUserData);
}

bool from_json(const Json& j, UserResponse& v) {
    return JsonObjectReader(j)("Succeeded", v.Succeeded)("ErrorMessage", v.ErrorMessage)(
               "User", v.User)("GameUserData", v.GameUserData)
        .Ok();
}

void to_json(Json& j, const EmailLoginData& v) {
    JsonObjectWriter(j)("email", v.email)("password", v.password)(
        "notificationToken", v.notificationToken)("gameId", v.gameId)(
        "gameSettingsVersion", v.gameSettingsVersion);
}

bool from_json(const Json& j, EmailLoginData& v) {
    return JsonObjectReader(j)("email", v.email)("password", v.password)(
               "notificationToken", v.notificationToken)("gameId", v.gameId)(
               "gameSettingsVersion", v.gameSettingsVersion)
        .Ok();
}

void to_json(Json& j, const EmailData& v) { JsonObjectWriter(j)("email", v.email); }

bool from_json(const Json& j, EmailData& v) { return JsonObjectReader(j)("email", v.email).Ok(); }

void to_json(Json& j, const VerifyEmailAccountData& v) {
    JsonObjectWriter(j)("email", v.email)("code", v.code);
}

bool from_json(const Json& j, VerifyEmailAccountData& v) {
    return JsonObjectReader(j)("email", v.email)("code", v.code).Ok();
}

// Points and survey points travel as separate values; their limited total is computed on demand
// and is not part of the record.
template <class Io, class P> static Io& PointsFields(Io& io, P& v) {
    return io("GameId", v.GameId)("Points", v.Points)("SurveyPoints", v.SurveyPoints)(
        "PointsHeight", v.PointsHeight)("eCPM", v.eCPM)("SyncGUID", v.SyncGUID)(
        "AdsProvider", v.AdsProvider)("IsSyncingGuestPoints", v.IsSyncingGuestPoints)(
        "UserEmail", v.UserEmail)("EnergyToSync", v.EnergyToSync)(
        "energyRechargeTimestamp", v.energyRechargeTimestamp);
}

void to_json(Json& j, const PointsSyncDTO& v) {
    JsonObjectWriter out(j);
    PointsFields(out, v);
}

bool from_json(const Json& j, PointsSyncDTO& v) {
    JsonObjectReader in(j);
    return PointsFields(in, v).Ok();
}

} // namespace skewer
