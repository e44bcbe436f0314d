#pragma once
#include <optional>
#include <string>
#include <vector>

#include "protocol/AccountRecords.hpp"

namespace skewer {

// One points submission the server has not given a verdict on yet (an award's registration, a
// pending synchronisation or a guest upload), kept exactly as it is sent so that it can be sent
// again under its SyncGUID until the server answers. The record names the account it belongs to
// (`UserEmail`); it waits on the device, whoever is signed in, until that account is back.
struct PointsSubmission {
    bool isAward = false;  // a registration; otherwise a synchronisation of stored points
    PointsSyncDTO record;
};
void to_json(Json& j, const PointsSubmission& v);
bool from_json(const Json& j, PointsSubmission& v);

// How an update of the local or pending points ended.
enum class PointsUpdateStatus {
    COMPLETED = 0,    // the points were added in full
    MAX_REACHED = 1,  // the cap was reached; the stored value now equals the cap
};

// The keeper of everything the device knows about the player between runs: the signed-in
// account, the guest's game data, the guest's local points and the signed-in player's pending
// points, all in the encrypted store and read anew at every call (no cache). The energy
// operations work on the game data in use: the stored account's when an account is stored, else
// the guest's.
//
// A stored account that cannot be read back (another pass phrase, a damaged entry) counts as no
// account everywhere; the log reports it once per run. A stored account without game data gets
// fresh game data (full energy, a recharge in ENERGY_RECHARGE_HOURS) when it is first read, and
// that is stored with the account. Other damaged entries read as absent.
class AccountManager {
public:
    // True once the server has confirmed an account in this run (SetAccount, UpdateAccount);
    // false at start and after RemoveAccount.
    static bool hasActiveSignIn;

    static bool hasLocalAccountData();
    static bool isGuest();
    static bool HasActiveSessionSignIn();
    static std::optional<User> fetchLocalAccountData();
    static std::optional<User> GetAccount();
    static void saveLocalAccountData(const User& data);
    static void deleteLocalAccount();

    static bool hasLocalGameUserData();
    // The guest's game data; when none is stored, a new record (not stored) with full energy, points
    // height 0 and the recharge ENERGY_RECHARGE_HOURS from now.
    static GameUserData fetchLocalGameUserData();
    static void saveLocalGameUserData(const GameUserData& data);

    // Stores a newly connected account with its sign-in provider; ignored when `newUser` is absent
    // or an account is already stored. `gameData`, when given, replaces the account's own.
    static void SetAccount(std::optional<User> newUser, const std::string& usedProvider,
                           std::optional<GameUserData> gameData);
    // Replaces the stored account with the server's newer copy of the same e-mail address (compared
    // exactly), keeping the device's provider, and its game data unless `gameData` is given.
    static void UpdateAccount(std::optional<User> returningUser, std::optional<GameUserData> gameData);
    // Sign-out on the device: the account's game data becomes the guest's, and the account and its
    // kept e-mail credentials are deleted. No points are deleted: the account's pending points and
    // submissions wait for it (they carry its e-mail address), and guest points that stayed aside
    // while it was signed in are the guest's again. The argument is kept for callers that say so.
    static void RemoveAccount(bool keepPendingPoints = true);
    // The key under which the e-mail sign-in keeps its credentials; they leave with the account.
    static constexpr const char* LOCAL_CREDENTIALS_KEY = "LocalAccountData";

    // The guest's points. A record already handed to an account's upload reads as none.
    static PointsSyncDTO GetLocalPoints();
    // On reaching the cap the stored value becomes the larger of the old value and the cap, so a
    // lowered cap never takes points away (the same holds for UpdatePendingPoints).
    static PointsUpdateStatus UpdateLocalPoints(int points, bool isSurvey);
    static void DeleteLocalPoints();
    // The guest's points become the stored account's upload (a submission under the guest
    // record's SyncGUID) when the account has no points of its own; written down before anything
    // is sent, and done at most once per guest record. True when there is such an upload.
    static bool MoveGuestPointsToAccount();

    // The stored account's new pending points: awards stored on the device and not sent yet. A
    // stored record of another e-mail address becomes a submission of that account and reads as
    // none here.
    static PointsSyncDTO GetPendingPoints();
    static PointsUpdateStatus UpdatePendingPoints(int points, bool isSurvey);
    static void DeletePendingPoints();
    // The new pending points become a submission (with the energy state they travel with) and the
    // new pending points start again empty: awards made while it is out get a SyncGUID of their
    // own. `pointsHeight` is the height the synchronisation claims. Absent when there are none.
    static std::optional<PointsSubmission> TakePendingPointsForSync(int pointsHeight);

    // Submissions without a verdict, of every account, oldest first.
    static std::vector<PointsSubmission> GetSubmissions();
    // Those of the stored account (none for a guest).
    static std::vector<PointsSubmission> GetAccountSubmissions();
    // Writes a submission down (before it is sent); one with a SyncGUID already kept is not
    // added twice.
    static void RecordSubmission(const PointsSubmission& submission);
    // The server gave its verdict (counted or refused): the submission is gone.
    static void RemoveSubmission(const std::string& syncGuid);
    // The stored account has points waiting for the server: new pending points or submissions.
    static bool HasPointsWaiting();
    // What the stored account's submissions carry, for the balance shown.
    static int SubmittedPointsTotal();

    // Energy on the game data in use. Every read first applies the clock: a recharge time that has
    // come refills the pool, and one more than ENERGY_RECHARGE_HOURS ahead (the clock was set
    // back) is pulled back to ENERGY_RECHARGE_HOURS from now, logged; both are stored.
    static int GetEnergy();
    static bool HasEnergy();
    // Whole seconds until the recharge time, or -1 once it has passed.
    static int GetEnergySecondsToRecharge();
    // Refills when the recharge time has come; true when it did.
    static bool RefillEnergyIfDue();
    // One unit less (never below 0); the recharge time stays.
    static void UseEnergy();
    // Stores the record as the game data in use, keeping the account's points height; an absent
    // record refills: MAX_ENERGY units and the next recharge ENERGY_RECHARGE_HOURS from now.
    static void UpdateEnergy(std::optional<GameUserData> updatedData);

    static constexpr const char* SAVED_ACCOUNT_KEY = "saved_account";
    static constexpr const char* LOCAL_GAME_DATA_KEY = "local_game_data";
    static constexpr const char* LOCAL_POINTS_KEY = "localPoints";
    static constexpr const char* PENDING_POINTS_KEY = "pendingPoints";
    static constexpr const char* SUBMISSIONS_KEY = "pointsSubmissions";
    // Written by earlier builds: what an unconfirmed synchronisation of the pending record sent.
    // Read once into a submission.
    static constexpr const char* PENDING_POINTS_SENT_KEY = "pendingPointsSent";
};

} // namespace skewer
