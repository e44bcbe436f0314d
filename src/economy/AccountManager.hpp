#pragma once
#include <optional>
#include <string>

#include "protocol/AccountRecords.hpp"

namespace skewer {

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
    // Sign-out on the device: the account's game data becomes the guest's, and the account, its
    // kept e-mail credentials and both points records are deleted. `keepPendingPoints` keeps the
    // pending record (it carries its e-mail and waits for that account to come back).
    static void RemoveAccount(bool keepPendingPoints = false);
    // The key under which the e-mail sign-in keeps its credentials; they leave with the account.
    static constexpr const char* LOCAL_CREDENTIALS_KEY = "LocalAccountData";

    static PointsSyncDTO GetLocalPoints();
    // On reaching the cap the stored value becomes the larger of the old value and the cap, so a
    // lowered cap never takes points away (the same holds for UpdatePendingPoints).
    static PointsUpdateStatus UpdateLocalPoints(int points, bool isSurvey);
    static void DeleteLocalPoints();
    // The stored account's pending points. A stored record of another e-mail address is kept
    // aside (see PENDING_POINTS_ASIDE_KEY_PREFIX) and reads as none.
    static PointsSyncDTO GetPendingPoints();
    static PointsUpdateStatus UpdatePendingPoints(int points, bool isSurvey);
    static void DeletePendingPoints();
    // Takes what a synchronisation sent out of the stored pending points: the sent Points and
    // SurveyPoints are subtracted, the record is deleted only when nothing remains, and what
    // remains (awards made while the request was out) gets a fresh SyncGUID. Does nothing when the
    // stored record is no longer the one sent (another SyncGUID): its points were taken already.
    static void RemoveSentPendingPoints(const PointsSyncDTO& sent);
    // A synchronisation whose answer was no verdict (no connection, an unreadable reply) may still
    // have been counted by the server. What it sent is kept, so that the retry sends exactly that
    // again under the same SyncGUID (a replay the server does not count twice) and awards that
    // joined the pending points since are not taken for part of it.
    static void KeepUnconfirmedPendingPoints(const PointsSyncDTO& sent);
    // What the last unconfirmed synchronisation of the current pending record sent, if any.
    static std::optional<PointsSyncDTO> GetUnconfirmedPendingPoints();
    // UpdatePendingPoints for an award whose registration got no answer (the server may have
    // counted it). When it starts the pending points, the record takes the registration's
    // SyncGUID and counts as sent, so that the next synchronisation replays that registration:
    // counted once, whether the server had it or not.
    static PointsUpdateStatus UpdatePendingPointsOfUnansweredRegistration(int points, bool isSurvey,
                                                                        const std::string& syncGuid);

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
    // A pending record that carries another e-mail address than the stored account's is moved to
    // this prefix followed by its SyncGUID when it is read.
    static constexpr const char* PENDING_POINTS_ASIDE_KEY_PREFIX = "pendingPoints_aside_";
    static constexpr const char* PENDING_POINTS_SENT_KEY = "pendingPointsSent";
};

} // namespace skewer
