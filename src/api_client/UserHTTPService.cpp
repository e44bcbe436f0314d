/*
 * Sends the user requests and turns whatever comes back into a UserResponse. Replying wraps the
 * caller's handler so that the raw text goes through ReadReply, which parses it and lets
 * NumbersHold refuse impossible values. Username and referral are posted by this service itself,
 * while both kinds of points upload meet in sendPoints and leave through the shared courier.
 */
#include "api_client/UserHTTPService.hpp"

#include <utility>

#include "engine/App.hpp"
#include "engine/Instance.hpp"
#include "types/Guid.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

namespace {

// Carries the points requests across scene loads (see the class comment).
Instance<BaseHTTPService> pointsCourier;

// Creates the courier on first use and returns the same one for as long as the reference yields
// it. The holder is marked to survive loads before the component is added, so no request can start
// on an object that a scene change would take away.
BaseHTTPService& PointsCourier(App& app) {
    if (BaseHTTPService* courier = pointsCourier.get()) return *courier;
    Object* holder = app.CreateObject("PointsRequests");
    app.KeepAcrossLoads(holder);
    BaseHTTPService* courier = holder->AddComponent<BaseHTTPService>();
    pointsCourier = courier;
    return *courier;
}

// An empty handler is allowed; the reply is then not even parsed.
BaseHTTPService::ResultHandler Replying(UserHTTPService::ResultHandler handler) {
    return [handler = std::move(handler)](std::optional<std::string> text) {
        if (handler) handler(UserHTTPService::ReadReply(text));
    };
}

} // namespace

bool UserHTTPService::NumbersHold(const std::optional<User>& user, const std::optional<GameUserData>& gameData) {
    bool ok = true;
    if (user && user->GamePoints < 0) ok = false;
    // Game data can arrive beside the user and inside it, so both places are checked. The entry is
    // null when there is no user, and absent data counts as holding.
    for (const std::optional<GameUserData>* g : {&gameData, user ? &user->gameData : nullptr}) {
        if (!g || !*g) continue;
        if ((*g)->EnergyCount < 0 || (*g)->EnergyCount > BrimoGamesConstants::MAX_ENERGY || (*g)->PointsHeight < 0) ok = false;
    }
    if (!ok)
        Log::Error("a server reply with impossible numbers (points " + std::to_string(user ? user->GamePoints : 0) +
                   ", energy " + std::to_string(gameData ? gameData->EnergyCount : 0) + ") is read as unreadable");
    return ok;
}

UserResponse UserHTTPService::ReadReply(const std::optional<std::string>& text) {
    // The transport's own marker is tested before parsing so that callers can tell a lost
    // connection from a reply that made no sense.
    if (text && *text == NETWORK_ERROR) return UserResponse::ErrorResponse(NETWORK_ERROR);
    if (text && !text->empty())
        if (std::optional<UserResponse> reply = ParseJson<UserResponse>(*text))
            if (NumbersHold(reply->User, reply->GameUserData)) return std::move(*reply);
    return UserResponse::ErrorResponse("UNKNOWN_ERROR");
}

void UserHTTPService::SetUsername(const std::string& username, ResultHandler resultHandler) {
    Post(setUsernameEndpoint, username, Replying(std::move(resultHandler)), true, true);
}

void UserHTTPService::SetReferral(const std::string& referral, ResultHandler resultHandler) {
    Post(setReferralEndpoint, referral, Replying(std::move(resultHandler)), true, true);
}

PointsSyncDTO UserHTTPService::AwardRecord(int points, bool isSurvey, const std::string& userEmail, int pointsHeight,
                                           const std::string& adsProvider, const Decimal& eCPM) {
    PointsSyncDTO rec;
    rec.GameId = BrimoGamesConstants::GAME_ID;
    // The amount goes into exactly one of the two fields: 50 points from a survey give Points 0
    // and SurveyPoints 50.
    rec.Points = isSurvey ? 0 : points;
    rec.SurveyPoints = isSurvey ? points : 0;
    rec.PointsHeight = pointsHeight;
    rec.eCPM = eCPM;
    rec.SyncGUID = Guid::NewGuid().ToString();
    rec.AdsProvider = adsProvider;
    rec.IsSyncingGuestPoints = false;
    rec.UserEmail = userEmail;
    rec.EnergyToSync = 0;
    rec.energyRechargeTimestamp = DateTime();  // the first instant of year 1
    return rec;
}

std::string UserHTTPService::RegisterPoints(int points, bool isSurvey, const std::string& userEmail, int pointsHeight,
                                     const std::string& adsProvider, const Decimal& eCPM,
                                     ResultHandler resultHandler) {
    const PointsSyncDTO rec = AwardRecord(points, isSurvey, userEmail, pointsHeight, adsProvider, eCPM);
    RegisterRecord(rec, std::move(resultHandler));
    return *rec.SyncGUID;
}

void UserHTTPService::RegisterRecord(const PointsSyncDTO& record, ResultHandler resultHandler) {
    sendPoints(ToJson(record), registerPointsEndpoint, std::move(resultHandler));
}

// The record is taken by value, so setting GameId leaves the caller's copy unchanged.
void UserHTTPService::SyncOfflinePoints(PointsSyncDTO pointsData, ResultHandler resultHandler) {
    pointsData.GameId = BrimoGamesConstants::GAME_ID;
    sendPoints(ToJson(pointsData), syncOfflinePointsEndpoint, std::move(resultHandler));
}

void UserHTTPService::sendPoints(const std::string& pointsData, const std::string& endpoint,
                                 ResultHandler resultHandler) {
    PointsCourier(app()).Post(endpoint, pointsData, Replying(std::move(resultHandler)), true, true);
}

} // namespace skewer
