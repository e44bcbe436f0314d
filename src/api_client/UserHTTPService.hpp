#pragma once
#include <functional>
#include <optional>
#include <string>

#include "types/Decimal.hpp"
#include "protocol/AccountRecords.hpp"
#include "api_client/BaseHTTPService.hpp"
#include "protocol/Routes.hpp"

namespace skewer {

// The user endpoints: username, referral, and the two points uploads, all acting on the account
// that the server recognises from the sign-in. Every reply becomes a UserResponse; a transport
// failure becomes one with "NETWORK_ERROR" or "UNKNOWN_ERROR". Each callback runs exactly once, on
// the main thread.
//
// The points requests outlive this service: their answers carry the storage effects of an award
// (the server's account, pending points, what was synchronised), which must not be lost when the
// screen that asked goes away in the meantime. They run on a service of their own that is kept
// across scene loads; their callbacks must not rely on the caller still being there.
class UserHTTPService : public BaseHTTPService {
public:
    using ResultHandler = std::function<void(UserResponse)>;

    std::string setUsernameEndpoint = routes::SetUsername.Endpoint();
    std::string setReferralEndpoint = routes::SetReferral.Endpoint();
    std::string registerPointsEndpoint = routes::RegisterPoints.Endpoint();
    std::string syncOfflinePointsEndpoint = routes::SyncOfflinePoints.Endpoint();

    // The name travels as the bare text inside the envelope, not as a JSON document.
    void SetUsername(const std::string& username, ResultHandler resultHandler);
    void SetReferral(const std::string& referral, ResultHandler resultHandler);
    // Posts a new points record: the points as survey or other points, a fresh SyncGUID, which it
    // returns.
    std::string RegisterPoints(int points, bool isSurvey, const std::string& userEmail, int pointsHeight,
                        const std::string& adsProvider, const Decimal& eCPM, ResultHandler resultHandler);
    // The record RegisterPoints posts, with a fresh SyncGUID: the caller can keep it before it is
    // sent, and send exactly it again with RegisterRecord until the server has answered.
    static PointsSyncDTO AwardRecord(int points, bool isSurvey, const std::string& userEmail, int pointsHeight,
                                     const std::string& adsProvider, const Decimal& eCPM);
    void RegisterRecord(const PointsSyncDTO& record, ResultHandler resultHandler);
    // Posts the given record with its own SyncGUID; only GameId is set (to GAME_ID).
    void SyncOfflinePoints(PointsSyncDTO pointsData, ResultHandler resultHandler);
    // Posts an already serialised points record to `endpoint`.
    void sendPoints(const std::string& pointsData, const std::string& endpoint, ResultHandler resultHandler);

    // The reply record for a transport result.
    static UserResponse ReadReply(const std::optional<std::string>& text);
    // Whether the server's numbers can be true: a balance never negative, energy within the pool,
    // a points height never negative. A reply that breaks them is read as unreadable (logged,
    // nothing of it stored); the sign-in replies are checked the same way.
    static bool NumbersHold(const std::optional<User>& user, const std::optional<GameUserData>& gameData);
};

} // namespace skewer
