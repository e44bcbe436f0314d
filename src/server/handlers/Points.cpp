#include <algorithm>

#include "protocol/AccountRecords.hpp"
#include "protocol/FailureCodes.hpp"
#include "protocol/GameRules.hpp"
#include "server/handlers/Handlers.hpp"
#include "server/storage/AccountStore.hpp"
#include "server/storage/GameStore.hpp"
#include "server/storage/Text.hpp"
#include "types/Guid.hpp"

namespace skewer::backend {

namespace {

ServiceReply SubmitIn(HandlerContext& h, SqlConnection& c, const std::optional<Session>& session, const PointsSyncDTO& rec,
                      const std::string& guid, bool offline) {
    if (!session) throw Refusal{failure::USER_NOT_SIGNED_IN};
    const std::string gameId = rec.GameId.value_or("");
    // Every read of a submission is known from the call itself: they go in one statement. Before
    // the account's first call for the game there is no game row to lock, and each goes alone.
    const std::optional<GameStore::SubmissionReads> read = GameStore::ReadForSubmission(c, session->accountId, gameId, guid);
    const Account a = h.SessionAccount(read ? std::optional(read->account) : AccountStore::ById(c, session->accountId, true), session);
    if (const std::optional<GameStore::Submission> seen = read ? read->seen : GameStore::FindSubmission(c, guid)) {
        if (seen->accountId != a.id) throw Refusal{failure::ALREADY_SYNCED};
        return ServiceReply{seen->reply};
    }
    if (!rec.UserEmail || Lower(*rec.UserEmail) != Lower(a.email)) throw Refusal{failure::INCORRECT_ACCOUNT};
    if (a.banned) throw Refusal{failure::USER_BANNED};
    const GameSettingsDTO s = h.Settings(gameId, read ? read->settings : GameStore::Settings(c, gameId));
    if (rec.Points < 0 || rec.SurveyPoints < 0 || rec.eCPM.IsNegative() || rec.GetTotalPoints() <= 0)
        throw Refusal{failure::INVALID_REQUEST};
    if (s.isDisabled) throw Refusal{failure::GAME_DISABLED};

    std::int64_t points = rec.Points;
    std::int64_t survey = rec.SurveyPoints;
    bool guestSync = false;
    if (!offline) {
        points = std::min<std::int64_t>(points, s.MaxPointsPerUpdate);
        survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxPointsPerUpdate} * GameRules::MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER);
        // An advertisement pays at most what its eCPM, capped, pays with the larger share.
        if (rec.eCPM > Decimal(0)) {
            const Decimal ecpm = rec.eCPM > s.MaxAcceptedECPM ? s.MaxAcceptedECPM : rec.eCPM;
            const double raw = (s.PointsExchangeRateUSD * (ecpm / 1000)).Abs().ToDouble();
            const double share = std::max(s.RewardedAdEarningsToPoints, s.InterstitialAdEarningsToPoints);
            const auto most = static_cast<std::int64_t>(share * static_cast<double>(static_cast<std::int64_t>(raw)));
            points = std::min(points, std::max<std::int64_t>(most, s.MinReward));
        }
    } else if (rec.IsSyncingGuestPoints) {
        if (a.guestPointsSynced) throw Refusal{failure::ALREADY_SYNCED};
        if (a.points > 0) throw Refusal{failure::NOT_NEW_ACCOUNT};
        points = std::min<std::int64_t>(points, s.MaxOfflinePoints);
        survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxOfflinePoints} * GameRules::MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER);
        guestSync = true;
    } else {
        points = std::min<std::int64_t>(points, s.MaxPendingPoints);
        survey = std::min<std::int64_t>(survey, std::int64_t{s.MaxPendingPoints} * GameRules::MAX_SURVEY_PENDING_POINTS_MULTIPLIER);
    }
    const std::int64_t total = std::max<std::int64_t>(0, points) + std::max<std::int64_t>(0, survey);
    if (total <= 0) throw Refusal{failure::INVALID_REQUEST};

    const GameUserData g = h.LoadGameData(c, a.id, gameId, read ? std::optional(read->gameData) : GameStore::LockGameData(c, a.id, gameId));
    if (g.EnergyCount <= 0) throw Refusal{failure::NO_ENERGY};
    std::int64_t energy = g.EnergyCount - 1;
    // Pending points were paid for with the device's energy while it was offline: the device
    // never gains energy by syncing, but may bring its lower count along.
    if (offline && !rec.IsSyncingGuestPoints)
        energy = std::min<std::int64_t>(energy, std::clamp(rec.EnergyToSync, 0, GameRules::MAX_ENERGY));
    GameUserData after = g;
    after.EnergyCount = ClampInt(energy);
    after.PointsHeight = ClampInt(std::int64_t{g.PointsHeight} + 1);
    const bool isAd = !offline && rec.AdsProvider && !rec.AdsProvider->empty();
    // The account is locked since it was read: the reply is built from it as it will be written,
    // and the writes then go in one statement, nothing read back.
    const std::int64_t now = h.Now();
    Account changed = a;
    changed.points += total;
    changed.adsWatched += isAd ? 1 : 0;
    if (isAd) changed.lastAdMs = now;
    changed.guestPointsSynced = guestSync || a.guestPointsSynced;
    const std::string reply = UserReplyOf(changed, after);
    GameStore::Accepted accepted;
    accepted.syncGuid = guid;
    accepted.accountId = a.id;
    accepted.gameId = gameId;
    accepted.reply = reply;
    accepted.points = total;
    accepted.energySpent = g.EnergyCount - energy;  // the dashboard's energy spent
    accepted.nowMs = now;
    accepted.gameData = {energy, ToMs(g.RechargeTimestamp), std::int64_t{g.PointsHeight} + 1};
    accepted.isAd = isAd;
    accepted.lastAdMs = changed.lastAdMs;
    accepted.guestPointsSynced = changed.guestPointsSynced;
    GameStore::RecordSubmission(c, accepted);
    return ServiceReply{reply};
}

// One points submission, award or offline sync, in one transaction. A SyncGUID that was accepted
// before answers with the reply it got then and changes nothing; the primary key on it makes that
// hold across processes too. The GUID is compared, not its spelling: every accepted form (any
// letter case, braces, without hyphens) is kept in its one canonical form.
ServiceReply Submit(HandlerContext& h, const ServiceCall& call, bool offline) {
    std::optional<PointsSyncDTO> rec = ParseJson<PointsSyncDTO>(call.body);
    const std::optional<Guid> parsed = rec && rec->SyncGUID ? Guid::Parse(*rec->SyncGUID) : std::nullopt;
    if (!parsed) throw Refusal{failure::INVALID_REQUEST};
    const std::string guid = parsed->ToString();
    // Checked before the transaction: on SQLite every award's transaction runs on the one writer.
    const std::optional<Session> session = h.sessions.Read(call.cookieHeader);
    for (int attempt = 0;; ++attempt) {
        try {
            return h.db.Transaction([&](SqlConnection& c) { return SubmitIn(h, c, session, *rec, guid, offline); });
        } catch (const SqlError& e) {
            // Another process took this SyncGUID first: the next round answers with its reply.
            if (e.kind() != SqlError::Kind::UniqueViolation || attempt > 0) throw;
        }
    }
}

} // namespace

ServiceReply RegisterPoints(HandlerContext& h, const ServiceCall& call) { return Submit(h, call, false); }

ServiceReply SyncOfflinePoints(HandlerContext& h, const ServiceCall& call) { return Submit(h, call, true); }

} // namespace skewer::backend
