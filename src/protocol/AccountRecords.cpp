/*
 * Turns the account and points records into JSON and back, and builds failure replies for callers
 * that have only an error code. Each record has one template that names its fields; to_json runs
 * it with a JsonObjectWriter and from_json with a JsonObjectReader, so writing and reading walk
 * the same calls in the same order. The template asks for the outcome after its last field, and
 * only from_json passes it on. A field added to a struct stays out of the JSON until its template
 * names it too.
 */
#include "protocol/AccountRecords.hpp"

#include <utility>

namespace skewer {

AuthenticationResponse AuthenticationResponse::ErrorResponse(std::string error) {
    AuthenticationResponse r;
    r.Succeeded = false;
    r.ErrorMessage = std::move(error);
    // An empty text still counts as a value, so this optional is set while User, gameSettings and
    // GameUserData stay without one. Without the assignment the token would be absent instead of
    // empty.
    r.NotificationToken = std::string();
    return r;
}

// User and GameUserData keep no value here, so a caller has to test them before reading them.
UserResponse UserResponse::ErrorResponse(std::string error) {
    UserResponse r;
    r.Succeeded = false;
    r.ErrorMessage = std::move(error);
    return r;
}

int PointsSyncDTO::GetTotalPoints() const {
    // Points is widened first so that the addition runs in 64 bits; two ints could overflow, which
    // is undefined. With Points 2147483647 and SurveyPoints 1 the sum is 2147483648 and the result
    // is held at 2147483647; with 10 and -25 the sum is -15 and the result is 0.
    const std::int64_t sum = static_cast<std::int64_t>(Points) + SurveyPoints;
    if (sum < 0) return 0;
    return sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
}

// Each record's field list serves both directions, so that the key order and spelling live in
// one place.

template <class Io, class R> static bool GameUserDataFields(Io& io, R& v) {
    // R is deduced as a const record when writing and as a plain one when reading, which lets one
    // template serve both callers.
    io("EnergyCount", v.EnergyCount);
    io("PointsHeight", v.PointsHeight);
    io("RechargeTimestamp", v.RechargeTimestamp);
    return io.Ok();
}

void to_json(Json& j, const GameUserData& v) {
    JsonObjectWriter out(j);
    GameUserDataFields(out, v);
}

// Fields are read straight into `v` with no copy to go back to, so after false it may hold a mix
// of old and new values.
bool from_json(const Json& j, GameUserData& v) {
    JsonObjectReader in(j);
    return GameUserDataFields(in, v);
}

template <class Io, class R> static bool UserFields(Io& io, R& v) {
    io("Email", v.Email);
    io("Username", v.Username);
    io("GoogleProviderId", v.GoogleProviderId);
    io("AppleProviderId", v.AppleProviderId);
    io("FacebookProviderId", v.FacebookProviderId);
    io("GamePoints", v.GamePoints);
    io("NumberOfRefferals", v.NumberOfRefferals);
    io("AdsWatched", v.AdsWatched);
    io("Banned", v.Banned);
    io("InvitedBy", v.InvitedBy);
    io("EmailConfirmed", v.EmailConfirmed);
    io("FirstName", v.FirstName);
    io("LastName", v.LastName);
    io("LastAdWatchedTimestamp", v.LastAdWatchedTimestamp);
    io("ReferralCode", v.ReferralCode);
    io("PingTimestamp", v.PingTimestamp);
    // These three keys start in lower case, unlike those above. The spelling is part of the stored
    // format, so evening it out would make new text differ from accounts already saved.
    io("provider", v.provider);
    io("currentLoginProvider", v.currentLoginProvider);
    io("gameData", v.gameData);
    return io.Ok();
}

void to_json(Json& j, const User& v) {
    JsonObjectWriter out(j);
    UserFields(out, v);
}

bool from_json(const Json& j, User& v) {
    JsonObjectReader in(j);
    return UserFields(in, v);
}

template <class Io, class R> static bool AuthenticationResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("ErrorMessage", v.ErrorMessage);
    io("User", v.User);
    io("NotificationToken", v.NotificationToken);
    io("gameSettings", v.gameSettings);
    // The same record type goes under "GameUserData" here but under "gameData" inside User; the
    // two are separate fields and neither is filled from the other.
    io("GameUserData", v.GameUserData);
    return io.Ok();
}

void to_json(Json& j, const AuthenticationResponse& v) {
    JsonObjectWriter out(j);
    AuthenticationResponseFields(out, v);
}

bool from_json(const Json& j, AuthenticationResponse& v) {
    JsonObjectReader in(j);
    return AuthenticationResponseFields(in, v);
}

template <class Io, class R> static bool UserResponseFields(Io& io, R& v) {
    io("Succeeded", v.Succeeded);
    io("ErrorMessage", v.ErrorMessage);
    io("User", v.User);
    io("GameUserData", v.GameUserData);
    return io.Ok();
}

void to_json(Json& j, const UserResponse& v) {
    JsonObjectWriter out(j);
    UserResponseFields(out, v);
}

bool from_json(const Json& j, UserResponse& v) {
    JsonObjectReader in(j);
    return UserResponseFields(in, v);
}

template <class Io, class R> static bool EmailLoginDataFields(Io& io, R& v) {
    io("email", v.email);
    // No encoding happens at this point, so the Base64 text has to be in the field before the
    // record is written.
    io("password", v.password);
    io("notificationToken", v.notificationToken);
    io("gameId", v.gameId);
    io("gameSettingsVersion", v.gameSettingsVersion);
    return io.Ok();
}

void to_json(Json& j, const EmailLoginData& v) {
    JsonObjectWriter out(j);
    EmailLoginDataFields(out, v);
}

bool from_json(const Json& j, EmailLoginData& v) {
    JsonObjectReader in(j);
    return EmailLoginDataFields(in, v);
}

template <class Io, class R> static bool EmailDataFields(Io& io, R& v) {
    io("email", v.email);
    return io.Ok();
}

void to_json(Json& j, const EmailData& v) {
    JsonObjectWriter out(j);
    EmailDataFields(out, v);
}

bool from_json(const Json& j, EmailData& v) {
    JsonObjectReader in(j);
    return EmailDataFields(in, v);
}

template <class Io, class R> static bool VerifyEmailAccountDataFields(Io& io, R& v) {
    io("email", v.email);
    io("code", v.code);
    return io.Ok();
}

void to_json(Json& j, const VerifyEmailAccountData& v) {
    JsonObjectWriter out(j);
    VerifyEmailAccountDataFields(out, v);
}

bool from_json(const Json& j, VerifyEmailAccountData& v) {
    JsonObjectReader in(j);
    return VerifyEmailAccountDataFields(in, v);
}

template <class Io, class R> static bool PointsSyncDTOFields(Io& io, R& v) {
    io("GameId", v.GameId);
    // The two amounts travel separately. The clamped sum from GetTotalPoints is not written, so a
    // reader computes it again from these.
    io("Points", v.Points);
    io("SurveyPoints", v.SurveyPoints);
    io("PointsHeight", v.PointsHeight);
    io("eCPM", v.eCPM);
    io("SyncGUID", v.SyncGUID);
    io("AdsProvider", v.AdsProvider);
    io("IsSyncingGuestPoints", v.IsSyncingGuestPoints);
    io("UserEmail", v.UserEmail);
    io("EnergyToSync", v.EnergyToSync);
    io("energyRechargeTimestamp", v.energyRechargeTimestamp);
    return io.Ok();
}

void to_json(Json& j, const PointsSyncDTO& v) {
    JsonObjectWriter out(j);
    PointsSyncDTOFields(out, v);
}

bool from_json(const Json& j, PointsSyncDTO& v) {
    JsonObjectReader in(j);
    return PointsSyncDTOFields(in, v);
}

} // namespace skewer
