#include "economy/AccountManager.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "economy/SettingsInForce.hpp"
#include "types/Guid.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "shell/TimeUtils.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

template <class Io, class R> static bool PointsSubmissionFields(Io& io, R& v) {
    io("isAward", v.isAward);
    io("record", v.record);
    return io.Ok();
}

void to_json(Json& j, const PointsSubmission& v) {
    JsonObjectWriter out(j);
    PointsSubmissionFields(out, v);
}

bool from_json(const Json& j, PointsSubmission& v) {
    JsonObjectReader in(j);
    return PointsSubmissionFields(in, v);
}

bool AccountManager::hasActiveSignIn = false;

namespace {

bool MoveGuestPointsTo(const std::optional<User>& account);

bool unreadableAccountReported = false;
bool unreadableGameDataReported = false;

// The comma expression runs Register while the statics are initialised and then yields true. The
// lambda must put back every mutable flag of this file, so a new flag needs a line here too.
const bool STATE_RESET = (Statics::Register([] {
                              AccountManager::hasActiveSignIn = false;
                              unreadableAccountReported = false;
                              unreadableGameDataReported = false;
                          }),
                          true);

GameUserData FreshGameData() {
    GameUserData data;
    data.EnergyCount = BrimoGamesConstants::MAX_ENERGY;
    data.PointsHeight = 0;
    data.RechargeTimestamp = TimeUtils::GetCurrentTime().AddHours(BrimoGamesConstants::ENERGY_RECHARGE_HOURS);
    return data;
}

// The account exactly as stored; absent when none is stored or it cannot be read back.
std::optional<User> ReadStoredAccount() {
    (void)STATE_RESET;
    // Tells a guest from a damaged entry: without this check a device that never stored an account
    // would log the error below.
    if (!EncryptedSave::hasKey(AccountManager::SAVED_ACCOUNT_KEY)) return std::nullopt;
    std::optional<User> user;
    try {
        user = EncryptedSave::secureFetch<std::optional<User>>(AccountManager::SAVED_ACCOUNT_KEY);
    } catch (const EncryptedSave::JsonError&) {
        user.reset();
    }
    // An entry that decodes to an empty optional is reported like one that throws.
    if (!user && !unreadableAccountReported) {
        unreadableAccountReported = true;
        Log::Error("the stored account cannot be read back; the player counts as a guest");
    }
    return user;
}

// The stored account with its game data, which an account stored without any gets here (and
// keeps): the callers of the wallet rely on it.
std::optional<User> ReadAccount() {
    std::optional<User> user = ReadStoredAccount();
    if (user && !user->gameData) {
        // Stored at once so that the recharge time stays fixed; otherwise each read would start
        // the wait for energy again.
        user->gameData = FreshGameData();
        AccountManager::saveLocalAccountData(*user);
    }
    return user;
}

// A cap from the settings in force times a multiplier, within the int range.
int Cap(int base, int multiplier) {
    // The product is formed in 64 bits because an int product could overflow before the clamp:
    // 2000000000 x 2 gives 4000000000, which becomes 2147483647.
    const std::int64_t cap = static_cast<std::int64_t>(base) * multiplier;
    return static_cast<int>(std::clamp<std::int64_t>(cap, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::vector<PointsSubmission> ReadSubmissions() {
    return EncryptedSave::secureFetchOrDefault<std::vector<PointsSubmission>>(AccountManager::SUBMISSIONS_KEY);
}

void WriteSubmissions(const std::vector<PointsSubmission>& all) {
    if (all.empty())
        EncryptedSave::deleteKey(AccountManager::SUBMISSIONS_KEY);
    else
        EncryptedSave::secureSave(AccountManager::SUBMISSIONS_KEY, all);
}

bool HasSubmission(const std::vector<PointsSubmission>& all, const std::optional<std::string>& guid) {
    return guid && std::any_of(all.begin(), all.end(), [&](const PointsSubmission& s) { return s.record.SyncGUID == guid; });
}

PointsSyncDTO EmptyPending(const std::optional<std::string>& email) {
    PointsSyncDTO fresh;
    fresh.Points = 0;
    fresh.SurveyPoints = 0;
    fresh.SyncGUID = Guid::NewGuid().ToString();
    fresh.GameId = BrimoGamesConstants::GAME_ID;
    fresh.UserEmail = email;
    return fresh;
}

// The device's energy state, which a pending synchronisation carries to the server.
void WithEnergyOf(PointsSyncDTO& rec, const std::optional<User>& account) {
    rec.EnergyToSync = account && account->gameData ? account->gameData->EnergyCount : 0;
    rec.energyRechargeTimestamp = account && account->gameData ? account->gameData->RechargeTimestamp : DateTime();
    rec.IsSyncingGuestPoints = false;
    rec.GameId = BrimoGamesConstants::GAME_ID;
}

// An earlier build kept an unconfirmed synchronisation as a copy of what it sent beside the
// pending record: that copy becomes a submission and the rest stays pending.
void AdoptEarlierUnconfirmedSync(PointsSyncDTO& stored) {
    std::optional<PointsSyncDTO> sent =
        EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(AccountManager::PENDING_POINTS_SENT_KEY);
    if (!sent) return;
    EncryptedSave::deleteKey(AccountManager::PENDING_POINTS_SENT_KEY);
    if (!sent->SyncGUID || sent->SyncGUID != stored.SyncGUID || sent->GetTotalPoints() <= 0) return;
    AccountManager::RecordSubmission(PointsSubmission{false, *sent});
    stored.Points = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{stored.Points} - sent->Points));
    stored.SurveyPoints = static_cast<int>(std::max<std::int64_t>(0, std::int64_t{stored.SurveyPoints} - sent->SurveyPoints));
    stored.SyncGUID = Guid::NewGuid().ToString();
    EncryptedSave::secureSave(AccountManager::PENDING_POINTS_KEY, stored);
}

PointsSyncDTO PendingPointsOf(const std::optional<User>& account) {
    const bool signedIn = account && account->Email && !account->Email->empty();
    if (auto stored = EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(AccountManager::PENDING_POINTS_KEY)) {
        AdoptEarlierUnconfirmedSync(*stored);
        if (HasSubmission(ReadSubmissions(), stored->SyncGUID)) {
            // Handed to a synchronisation already (the app stopped before this copy was deleted).
            EncryptedSave::deleteKey(AccountManager::PENDING_POINTS_KEY);
        } else if (signedIn && stored->UserEmail == account->Email) {
            return *stored;
        } else if (signedIn || !account) {
            // Points of another account (or of one that signed out): never uploaded as anyone
            // else's and never lost. They wait as that account's submission.
            if (stored->GetTotalPoints() > 0 && stored->UserEmail && !stored->UserEmail->empty()) {
                // After a sign-out the guest's energy is the account's last; under another account
                // the device no longer knows it, and a full pool only lets the server spend its unit.
                GameUserData energy;
                if (account) {
                    energy.EnergyCount = BrimoGamesConstants::MAX_ENERGY;
                    energy.RechargeTimestamp = TimeUtils::GetCurrentTime();
                } else {
                    energy = AccountManager::fetchLocalGameUserData();
                }
                User owner;
                owner.gameData = energy;
                WithEnergyOf(*stored, owner);
                AccountManager::RecordSubmission(PointsSubmission{false, *stored});
                Log::Info("pending points of " + *stored->UserEmail + " (" + std::to_string(stored->GetTotalPoints()) +
                          ", " + stored->SyncGUID.value_or("") + ") wait for that account");
            }
            EncryptedSave::deleteKey(AccountManager::PENDING_POINTS_KEY);
        }
    }
    PointsSyncDTO empty = EmptyPending(signedIn ? account->Email : std::nullopt);
    if (!signedIn) empty.SyncGUID.reset();
    return empty;
}

// Writes the record as the game data in use: into the account (keeping its points height) or as
// the guest's.
void StoreGameData(std::optional<User> account, GameUserData data) {
    if (account) {
        // The height in the passed record is dropped in favour of the account's, so an energy
        // update can't change it. A guest's record is stored with the height it carries.
        data.PointsHeight = account->gameData ? account->gameData->PointsHeight : 0;
        account->gameData = data;
        AccountManager::saveLocalAccountData(*account);
    } else {
        AccountManager::saveLocalGameUserData(data);
    }
}

// The guest's game data as stored; absent when none is stored or it cannot be read back, which
// the log reports once per run (the display reads it many times a refresh).
std::optional<GameUserData> ReadLocalGameData() {
    try {
        return EncryptedSave::secureFetch<std::optional<GameUserData>>(AccountManager::LOCAL_GAME_DATA_KEY);
    } catch (const EncryptedSave::JsonError&) {
        if (!unreadableGameDataReported) {
            unreadableGameDataReported = true;
            Log::Error("the stored game data cannot be read back; the guest's energy starts full");
        }
        return std::nullopt;
    }
}

// The game data in use after the clock's rules, which every read of the energy applies and keeps:
// a recharge time more than ENERGY_RECHARGE_HOURS ahead (the clock was set back) is pulled back
// to that, and a recharge time that has come refills the pool, so that after a suspend or a
// clock jump the pool is full as soon as it is due. `refilled` tells whether this read refilled.
GameUserData EnergyInUse(bool* refilled = nullptr) {
    std::optional<User> account = ReadAccount();
    // ReadAccount always returns an account with game data, so the dereference needs no check;
    // ReadStoredAccount gives no such promise.
    GameUserData data = account ? *account->gameData : AccountManager::fetchLocalGameUserData();
    const DateTime latest = TimeUtils::GetCurrentTime().AddHours(BrimoGamesConstants::ENERGY_RECHARGE_HOURS);
    bool changed = false;
    if (data.RechargeTimestamp > latest) {
        Log::Error("the energy recharge time lies more than " + std::to_string(BrimoGamesConstants::ENERGY_RECHARGE_HOURS) +
                   " hours ahead (the clock was set back); it is pulled back to " +
                   std::to_string(BrimoGamesConstants::ENERGY_RECHARGE_HOURS) + " hours from now");
        data.RechargeTimestamp = latest;
        changed = true;
    }
    // However long ago the recharge came due, the pool is filled once to MAX_ENERGY and the next
    // wait counts from now, not from the missed time.
    if (TimeUtils::secondsUntil(data.RechargeTimestamp) <= 0) {
        data.EnergyCount = BrimoGamesConstants::MAX_ENERGY;
        data.RechargeTimestamp = latest;
        changed = true;
        // Only ever set to true, so the caller must start it at false.
        if (refilled) *refilled = true;
    }
    if (changed) StoreGameData(std::move(account), data);
    return data;
}

} // namespace

// Uses ReadStoredAccount, so merely asking whether an account exists never writes fresh game data
// into it.
bool AccountManager::hasLocalAccountData() { return ReadStoredAccount().has_value(); }

bool AccountManager::isGuest() { return !hasLocalAccountData(); }

bool AccountManager::HasActiveSessionSignIn() { return hasActiveSignIn; }

std::optional<User> AccountManager::fetchLocalAccountData() { return ReadAccount(); }

std::optional<User> AccountManager::GetAccount() { return fetchLocalAccountData(); }

void AccountManager::saveLocalAccountData(const User& data) { EncryptedSave::secureSave(SAVED_ACCOUNT_KEY, data); }

// Drops the account entry alone; credentials, points and hasActiveSignIn stay as they are, unlike
// in RemoveAccount.
void AccountManager::deleteLocalAccount() { EncryptedSave::deleteKey(SAVED_ACCOUNT_KEY); }

bool AccountManager::hasLocalGameUserData() { return ReadLocalGameData().has_value(); }

GameUserData AccountManager::fetchLocalGameUserData() {
    if (std::optional<GameUserData> stored = ReadLocalGameData()) return *stored;
    return FreshGameData();
}

void AccountManager::saveLocalGameUserData(const GameUserData& data) {
    EncryptedSave::secureSave(LOCAL_GAME_DATA_KEY, data);
}

void AccountManager::SetAccount(std::optional<User> newUser, const std::string& usedProvider,
                                std::optional<GameUserData> gameData) {
    if (!newUser || hasLocalAccountData()) return;
    newUser->currentLoginProvider = usedProvider;
    if (gameData) newUser->gameData = gameData;
    // The guest's upload is written down before the account: a stop between the two leaves the
    // points with the account they were meant for, never with nobody.
    MoveGuestPointsTo(newUser);
    saveLocalAccountData(*newUser);
    hasActiveSignIn = true;
}

void AccountManager::UpdateAccount(std::optional<User> returningUser, std::optional<GameUserData> gameData) {
    if (!returningUser) return;
    std::optional<User> stored = ReadStoredAccount();
    if (!stored) return;
    // Another address leaves both the stored account and hasActiveSignIn untouched.
    if (stored->Email != returningUser->Email) return;
    returningUser->currentLoginProvider = stored->currentLoginProvider;
    // Game data inside the server's copy is never used. If the device has none either, the field
    // stays empty and ReadAccount fills it at its next read.
    returningUser->gameData = gameData ? gameData : stored->gameData;
    saveLocalAccountData(*returningUser);
    hasActiveSignIn = true;
}

void AccountManager::RemoveAccount(bool /*keepPendingPoints*/) {
    std::optional<User> stored = ReadStoredAccount();
    if (stored) {
        saveLocalGameUserData(stored->gameData ? *stored->gameData : FreshGameData());
        // New pending points become the account's submission now, so that the next account to
        // sign in on this device cannot be taken for their owner.
        PendingPointsOf(std::nullopt);
    }
    deleteLocalAccount();
    EncryptedSave::deleteKey(LOCAL_CREDENTIALS_KEY);
    hasActiveSignIn = false;
}

PointsSyncDTO AccountManager::GetLocalPoints() {
    if (auto stored = EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(LOCAL_POINTS_KEY)) {
        if (!HasSubmission(ReadSubmissions(), stored->SyncGUID)) return *stored;
        // Handed to an account's upload already (the app stopped before this copy was deleted).
        EncryptedSave::deleteKey(LOCAL_POINTS_KEY);
    }
    PointsSyncDTO fresh;
    fresh.Points = 0;
    fresh.SurveyPoints = 0;
    fresh.SyncGUID = Guid::NewGuid().ToString();
    fresh.GameId = BrimoGamesConstants::GAME_ID;
    fresh.IsSyncingGuestPoints = true;
    return fresh;
}

PointsUpdateStatus AccountManager::UpdateLocalPoints(int points, bool isSurvey) {
    PointsSyncDTO rec = GetLocalPoints();
    const int base = SettingsInForce().MAX_OFFLINE_POINTS;
    const int cap = isSurvey ? Cap(base, BrimoGamesConstants::MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER) : base;
    int& field = isSurvey ? rec.SurveyPoints : rec.Points;
    // In 64 bits: a sum past the int range reaches the cap.
    const std::int64_t sum = static_cast<std::int64_t>(field) + points;
    // With a cap of 100, 95 stored and 10 added, the sum 105 stores 100. If 150 were stored before
    // the cap fell to 100, 150 stays. A sum of exactly 100 also reports MAX_REACHED.
    if (sum >= cap) {
        // A lowered (or missing) cap stops new points but never takes stored ones away.
        field = std::max(field, cap);
        EncryptedSave::secureSave(LOCAL_POINTS_KEY, rec);
        return PointsUpdateStatus::MAX_REACHED;
    }
    // A negative `points` can take the value down, but not below 0.
    field = sum < 0 ? 0 : static_cast<int>(sum);
    EncryptedSave::secureSave(LOCAL_POINTS_KEY, rec);
    return PointsUpdateStatus::COMPLETED;
}

void AccountManager::DeleteLocalPoints() { EncryptedSave::deleteKey(LOCAL_POINTS_KEY); }

namespace {

bool MoveGuestPointsTo(const std::optional<User>& account) {
    if (!account || !account->Email || account->Email->empty()) return false;
    const auto isUpload = [&](const PointsSubmission& s) {
        return s.record.IsSyncingGuestPoints && s.record.UserEmail == account->Email;
    };
    const std::vector<PointsSubmission> all = ReadSubmissions();
    const bool uploading = std::any_of(all.begin(), all.end(), isUpload);
    PointsSyncDTO local = AccountManager::GetLocalPoints();
    if (uploading || local.GetTotalPoints() <= 0 || account->GamePoints > 0) return uploading;
    local.UserEmail = account->Email;
    local.GameId = BrimoGamesConstants::GAME_ID;
    local.IsSyncingGuestPoints = true;
    local.PointsHeight = account->gameData && account->gameData->PointsHeight > 0 ? account->gameData->PointsHeight + 1 : 1;
    // The submission first: stopped in between, the copy left behind reads as moved.
    AccountManager::RecordSubmission(PointsSubmission{false, local});
    AccountManager::DeleteLocalPoints();
    Log::Info("guest points (" + std::to_string(local.GetTotalPoints()) + ", " + local.SyncGUID.value_or("") +
              ") go to " + *account->Email);
    return true;
}

} // namespace

bool AccountManager::MoveGuestPointsToAccount() { return MoveGuestPointsTo(ReadStoredAccount()); }

PointsSyncDTO AccountManager::GetPendingPoints() { return PendingPointsOf(ReadStoredAccount()); }

PointsUpdateStatus AccountManager::UpdatePendingPoints(int points, bool isSurvey) {
    if (points <= 0) return PointsUpdateStatus::COMPLETED;
    const std::optional<User> account = ReadStoredAccount();
    if (!account || !account->Email || account->Email->empty()) {
        Log::Error("an award of " + std::to_string(points) + (isSurvey ? " survey" : "") +
                   " points cannot wait for an account without an e-mail address; it is dropped");
        return PointsUpdateStatus::COMPLETED;
    }
    PointsSyncDTO rec = PendingPointsOf(account);
    const int base = SettingsInForce().MAX_PENDING_POINTS;
    const int cap = isSurvey ? Cap(base, BrimoGamesConstants::MAX_SURVEY_PENDING_POINTS_MULTIPLIER) : base;
    int& field = isSurvey ? rec.SurveyPoints : rec.Points;
    std::int64_t sum = static_cast<std::int64_t>(field) + points;
    if (sum < 0) sum = 0;
    if (sum >= cap) {
        field = std::max(field, cap);
        EncryptedSave::secureSave(PENDING_POINTS_KEY, rec);
        return PointsUpdateStatus::MAX_REACHED;
    }
    field = static_cast<int>(sum);
    EncryptedSave::secureSave(PENDING_POINTS_KEY, rec);
    return PointsUpdateStatus::COMPLETED;
}

void AccountManager::DeletePendingPoints() { EncryptedSave::deleteKey(PENDING_POINTS_KEY); }

std::optional<PointsSubmission> AccountManager::TakePendingPointsForSync(int pointsHeight) {
    const std::optional<User> account = ReadStoredAccount();
    PointsSyncDTO rec = PendingPointsOf(account);
    if (rec.GetTotalPoints() <= 0 || !account) return std::nullopt;
    WithEnergyOf(rec, ReadAccount());
    rec.PointsHeight = pointsHeight;
    const PointsSubmission submission{false, rec};
    // The submission first: stopped in between, the copy left behind reads as taken.
    RecordSubmission(submission);
    DeletePendingPoints();
    return submission;
}

std::vector<PointsSubmission> AccountManager::GetSubmissions() { return ReadSubmissions(); }

std::vector<PointsSubmission> AccountManager::GetAccountSubmissions() {
    const std::optional<User> account = ReadStoredAccount();
    std::vector<PointsSubmission> mine;
    if (!account || !account->Email || account->Email->empty()) return mine;
    PendingPointsOf(account);  // a record of another account is moved to its submissions first
    for (const PointsSubmission& s : ReadSubmissions())
        if (s.record.UserEmail == account->Email) mine.push_back(s);
    return mine;
}

void AccountManager::RecordSubmission(const PointsSubmission& submission) {
    std::vector<PointsSubmission> all = ReadSubmissions();
    if (!submission.record.SyncGUID || HasSubmission(all, submission.record.SyncGUID)) return;
    all.push_back(submission);
    WriteSubmissions(all);
}

void AccountManager::RemoveSubmission(const std::string& syncGuid) {
    std::vector<PointsSubmission> all = ReadSubmissions();
    const auto gone = std::remove_if(all.begin(), all.end(),
                                     [&](const PointsSubmission& s) { return s.record.SyncGUID == syncGuid; });
    if (gone == all.end()) return;
    all.erase(gone, all.end());
    WriteSubmissions(all);
}

bool AccountManager::HasPointsWaiting() {
    return GetPendingPoints().GetTotalPoints() > 0 || !GetAccountSubmissions().empty();
}

int AccountManager::SubmittedPointsTotal() {
    std::int64_t total = 0;
    for (const PointsSubmission& s : GetAccountSubmissions()) total += s.record.GetTotalPoints();
    return static_cast<int>(std::min<std::int64_t>(total, std::numeric_limits<int>::max()));
}

int AccountManager::GetEnergy() { return EnergyInUse().EnergyCount; }

bool AccountManager::HasEnergy() { return GetEnergy() > 0; }

int AccountManager::GetEnergySecondsToRecharge() { return TimeUtils::secondsUntil(EnergyInUse().RechargeTimestamp); }

// True only for the call that did the refill itself: if GetEnergy or another read came first after
// the due time, this returns false.
bool AccountManager::RefillEnergyIfDue() {
    bool refilled = false;
    EnergyInUse(&refilled);
    return refilled;
}

void AccountManager::UseEnergy() {
    // The clock's rules run before the unit is taken, so an empty pool whose recharge is due fills
    // up first and ends at MAX_ENERGY - 1.
    GameUserData data = EnergyInUse();
    if (data.EnergyCount > 0) --data.EnergyCount;
    StoreGameData(ReadAccount(), data);
}

void AccountManager::UpdateEnergy(std::optional<GameUserData> updatedData) {
    // ReadStoredAccount is enough because StoreGameData replaces the account's game data anyway.
    StoreGameData(ReadStoredAccount(), updatedData ? *updatedData : FreshGameData());
}

} // namespace skewer
