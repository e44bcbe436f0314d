#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "types/DateTime.hpp"
#include "types/Decimal.hpp"
#include "types/Json.hpp"
#include "protocol/GameSettingsDTO.hpp"

namespace skewer {

// The records that the authentication and user endpoints exchange with the game server. User is
// also the account saved on the device, so every field is part of a stored format as well.
// Texts are optional because the server may send null for any of them; every record starts with
// every field at its default (0, false, null). JSON keys are the field names, written in this
// order (see types/Json.hpp for the reading rules).

// This game's data for one user.
struct GameUserData {
    int EnergyCount = 0;
    int PointsHeight = 0;
    DateTime RechargeTimestamp;
};

// The account.
struct User {
    std::optional<std::string> Email;
    std::optional<std::string> Username;
    std::optional<std::string> GoogleProviderId;
    std::optional<std::string> AppleProviderId;
    std::optional<std::string> FacebookProviderId;
    int GamePoints = 0;
    int NumberOfRefferals = 0;
    int AdsWatched = 0;
    bool Banned = false;
    std::optional<std::string> InvitedBy;
    bool EmailConfirmed = false;
    std::optional<std::string> FirstName;
    std::optional<std::string> LastName;
    std::int64_t LastAdWatchedTimestamp = 0;
    std::optional<std::string> ReferralCode;
    std::int64_t PingTimestamp = 0;
    std::optional<std::string> provider;
    std::optional<std::string> currentLoginProvider;
    std::optional<GameUserData> gameData;
};

// The reply of every authentication endpoint.
struct AuthenticationResponse {
    bool Succeeded = false;
    std::optional<std::string> ErrorMessage;
    std::optional<::skewer::User> User;
    std::optional<std::string> NotificationToken;
    std::optional<GameSettingsDTO> gameSettings;
    std::optional<::skewer::GameUserData> GameUserData;

    // A failure that the client detected itself: not succeeded, the code, an empty notification
    // token, no user, settings or game data.
    static AuthenticationResponse ErrorResponse(std::string error);
};

// The reply of the user endpoints.
struct UserResponse {
    bool Succeeded = false;
    std::optional<std::string> ErrorMessage;
    std::optional<::skewer::User> User;
    std::optional<::skewer::GameUserData> GameUserData;

    static UserResponse ErrorResponse(std::string error);
};

// The body of e-mail sign-in and sign-up; `password` is already Base64 of its UTF-8 bytes.
struct EmailLoginData {
    std::optional<std::string> email;
    std::optional<std::string> password;
    std::optional<std::string> notificationToken;
    std::optional<std::string> gameId;
    int gameSettingsVersion = 0;
};

// The body of the password-reset and verification-mail requests.
struct EmailData {
    std::optional<std::string> email;
};

// The body of the account verification.
struct VerifyEmailAccountData {
    std::optional<std::string> email;
    std::optional<std::string> code;
};

// The points record: stored for the local and pending points, and the body of the two points
// endpoints.
struct PointsSyncDTO {
    std::optional<std::string> GameId;
    int Points = 0;
    int SurveyPoints = 0;
    int PointsHeight = 0;
    Decimal eCPM;
    std::optional<std::string> SyncGUID;
    std::optional<std::string> AdsProvider;
    bool IsSyncingGuestPoints = false;
    std::optional<std::string> UserEmail;
    int EnergyToSync = 0;
    DateTime energyRechargeTimestamp;

    // Points + SurveyPoints, or 0 when the sum is negative; a sum beyond the int range gives the
    // largest int.
    int GetTotalPoints() const;
};

void to_json(Json& j, const GameUserData& v);
bool from_json(const Json& j, GameUserData& v);
void to_json(Json& j, const User& v);
bool from_json(const Json& j, User& v);
void to_json(Json& j, const AuthenticationResponse& v);
bool from_json(const Json& j, AuthenticationResponse& v);
void to_json(Json& j, const UserResponse& v);
bool from_json(const Json& j, UserResponse& v);
void to_json(Json& j, const EmailLoginData& v);
bool from_json(const Json& j, EmailLoginData& v);
void to_json(Json& j, const EmailData& v);
bool from_json(const Json& j, EmailData& v);
void to_json(Json& j, const VerifyEmailAccountData& v);
bool from_json(const Json& j, VerifyEmailAccountData& v);
void to_json(Json& j, const PointsSyncDTO& v);
bool from_json(const Json& j, PointsSyncDTO& v);

} // namespace skewer
