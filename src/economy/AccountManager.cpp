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

bool AccountManager::hasActiveSignIn = false;

namespace {

bool unreadableAccountReported = false;
bool unreadableGameDataReported = false;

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
    if (!EncryptedSave::hasKey(AccountManager::SAVED_ACCOUNT_KEY)) return std::nullopt;
    std::optional<User> user;
    try {
        user = EncryptedSave::secureFetch<std::optional<User>>(AccountManager::SAVED_ACCOUNT_KEY);
    } catch (const EncryptedSave::JsonError&) {
        user.reset();
    }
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
        user->gameData = FreshGameData();
        AccountManager::saveLocalAccountData(*user);
    }
    return user;
}

// A cap from the settings in force times a multiplier, within the int range.
int Cap(int base, int multiplier) {
    const std::int64_t cap = static_cast<std::int64_t>(base) * multiplier;
    return static_cast<int>(std::clamp<std::int64_t>(cap, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

PointsSyncDTO PendingPointsOf(const std::optional<User>& account) {
    if (!account || !account->Email || account->Email->empty()) {
        PointsSyncDTO empty;
        empty.Points = 0;
        empty.SurveyPoints = 0;
        return empty;
    }
    if (auto stored = EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(AccountManager::PENDING_POINTS_KEY)) {
        if (stored->UserEmail == account->Email) return *stored;
        // Points of another account: never uploaded as this one's, and not lost either.
        const std::string aside = std::string(AccountManager::PENDING_POINTS_ASIDE_KEY_PREFIX) +
                                  stored->SyncGUID.value_or(Guid::NewGuid().ToString());
        EncryptedSave::secureSave(aside, *stored);
        EncryptedSave::deleteKey(AccountManager::PENDING_POINTS_KEY);
        Log::Info("pending points of another account are kept aside under " + aside);
    }
    PointsSyncDTO fresh;
    fresh.Points = 0;
    fresh.SurveyPoints = 0;
    fresh.SyncGUID = Guid::NewGuid().ToString();
    fresh.UserEmail = account->Email;
    return fresh;
}

// Writes the record as the game data in use: into the account (keeping its points height) or as
// the guest's.
void StoreGameData(std::optional<User> account, GameUserData data) {
    if (account) {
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
    if (TimeUtils::secondsUntil(data.RechargeTimestamp) <= 0) {
        data.EnergyCount = BrimoGamesConstants::MAX_ENERGY;
        data.RechargeTimestamp = latest;
        changed = true;
        if (refilled) *refilled = true;
    }
    if (changed) StoreGameData(std::move(account), data);
    return data;
}

} // namespace

bool AccountManager::hasLocalAccountData() { return ReadStoredAccount().has_value(); }

bool AccountManager::isGuest() { return !hasLocalAccountData(); }

bool AccountManager::HasActiveSessionSignIn() { return hasActiveSignIn; }

std::optional<User> AccountManager::fetchLocalAccountData() { return ReadAccount(); }

std::optional<User> AccountManager::GetAccount() { return fetchLocalAccountData(); }

void AccountManager::saveLocalAccountData(const User& data) { EncryptedSave::secureSave(SAVED_ACCOUNT_KEY, data); }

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
    saveLocalAccountData(*newUser);
    hasActiveSignIn = true;
}

void AccountManager::UpdateAccount(std::optional<User> returningUser, std::optional<GameUserData> gameData) {
    if (!returningUser) return;
    std::optional<User> stored = ReadStoredAccount();
    if (!stored) return;
    if (stored->Email != returningUser->Email) return;
    returningUser->currentLoginProvider = stored->currentLoginProvider;
    returningUser->gameData = gameData ? gameData : stored->gameData;
    saveLocalAccountData(*returningUser);
    hasActiveSignIn = true;
}

void AccountManager::RemoveAccount(bool keepPendingPoints) {
    if (std::optional<User> stored = ReadStoredAccount())
        saveLocalGameUserData(stored->gameData ? *stored->gameData : FreshGameData());
    deleteLocalAccount();
    EncryptedSave::deleteKey(LOCAL_CREDENTIALS_KEY);
    if (!keepPendingPoints) EncryptedSave::deleteKey(PENDING_POINTS_KEY);
    EncryptedSave::deleteKey(LOCAL_POINTS_KEY);
    hasActiveSignIn = false;
}

PointsSyncDTO AccountManager::GetLocalPoints() {
    if (auto stored = EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(LOCAL_POINTS_KEY))
        return *stored;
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
    if (sum >= cap) {
        // A lowered (or missing) cap stops new points but never takes stored ones away.
        field = std::max(field, cap);
        EncryptedSave::secureSave(LOCAL_POINTS_KEY, rec);
        return PointsUpdateStatus::MAX_REACHED;
    }
    field = sum < 0 ? 0 : static_cast<int>(sum);
    EncryptedSave::secureSave(LOCAL_POINTS_KEY, rec);
    return PointsUpdateStatus::COMPLETED;
}

void AccountManager::DeleteLocalPoints() { EncryptedSave::deleteKey(LOCAL_POINTS_KEY); }

PointsSyncDTO AccountManager::GetPendingPoints() { return PendingPointsOf(ReadStoredAccount()); }

PointsUpdateStatus AccountManager::UpdatePendingPoints(int points, bool isSurvey) {
    if (points <= 0) return PointsUpdateStatus::COMPLETED;
    const std::optional<User> account = ReadStoredAccount();
    if (!account) return PointsUpdateStatus::COMPLETED;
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

void AccountManager::RemoveSentPendingPoints(const PointsSyncDTO& sent) {
    std::optional<PointsSyncDTO> stored =
        EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(PENDING_POINTS_KEY);
    if (!stored || stored->SyncGUID != sent.SyncGUID) return;
    EncryptedSave::deleteKey(PENDING_POINTS_SENT_KEY);
    stored->Points = static_cast<int>(std::max<std::int64_t>(0, static_cast<std::int64_t>(stored->Points) - sent.Points));
    stored->SurveyPoints =
        static_cast<int>(std::max<std::int64_t>(0, static_cast<std::int64_t>(stored->SurveyPoints) - sent.SurveyPoints));
    if (stored->Points == 0 && stored->SurveyPoints == 0) {
        DeletePendingPoints();
        return;
    }
    stored->SyncGUID = Guid::NewGuid().ToString();
    EncryptedSave::secureSave(PENDING_POINTS_KEY, *stored);
}

PointsUpdateStatus AccountManager::UpdatePendingPointsOfUnansweredRegistration(int points, bool isSurvey,
                                                                                const std::string& syncGuid) {
    const std::optional<User> account = ReadStoredAccount();
    const bool starts = points > 0 && account && account->Email && !account->Email->empty() &&
                        !EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(PENDING_POINTS_KEY);
    if (starts) {
        PointsSyncDTO rec = PendingPointsOf(account);
        rec.SyncGUID = syncGuid;
        EncryptedSave::secureSave(PENDING_POINTS_KEY, rec);
    }
    const PointsUpdateStatus status = UpdatePendingPoints(points, isSurvey);
    if (starts) KeepUnconfirmedPendingPoints(GetPendingPoints());
    return status;
}

void AccountManager::KeepUnconfirmedPendingPoints(const PointsSyncDTO& sent) {
    EncryptedSave::secureSave(PENDING_POINTS_SENT_KEY, sent);
}

std::optional<PointsSyncDTO> AccountManager::GetUnconfirmedPendingPoints() {
    std::optional<PointsSyncDTO> sent =
        EncryptedSave::secureFetchOrDefault<std::optional<PointsSyncDTO>>(PENDING_POINTS_SENT_KEY);
    // Only while it is still the stored record's submission: a record deleted or renewed since
    // has another SyncGUID.
    if (!sent || !sent->SyncGUID || sent->SyncGUID != GetPendingPoints().SyncGUID) return std::nullopt;
    return sent;
}

int AccountManager::GetEnergy() { return EnergyInUse().EnergyCount; }

bool AccountManager::HasEnergy() { return GetEnergy() > 0; }

int AccountManager::GetEnergySecondsToRecharge() { return TimeUtils::secondsUntil(EnergyInUse().RechargeTimestamp); }

bool AccountManager::RefillEnergyIfDue() {
    bool refilled = false;
    EnergyInUse(&refilled);
    return refilled;
}

void AccountManager::UseEnergy() {
    GameUserData data = EnergyInUse();
    if (data.EnergyCount > 0) --data.EnergyCount;
    StoreGameData(ReadAccount(), data);
}

void AccountManager::UpdateEnergy(std::optional<GameUserData> updatedData) {
    StoreGameData(ReadStoredAccount(), updatedData ? *updatedData : FreshGameData());
}

} // namespace skewer
