/*
 * Checks how AccountManager keeps points, accounts and energy, against the encrypted store it
 * writes to. A guest's awards collect in a local record and an account's in a pending record; a
 * synchronisation or sign-out turns the pending record into a submission, which stays until it is
 * removed by its SyncGUID. Tests plant a state, make a call and read the outcome through the
 * manager or straight from the store, because the manager can hide a record or return one it has
 * not stored. All calls are static and share that store, so loops over cases first delete or
 * overwrite what the previous case left.
 */
#include "economy/AccountManager.hpp"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "economy/EconomyFixture.hpp"
#include "types/Guid.hpp"
#include "prefs/Prefs.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

using testing::EconomyFixture;
using testing::InstallSettings;

// The 3000 points make this an account that already has a balance, which matters where a guest's
// points meet a sign-in. Provider and game data are left unset, so a test can see where they come
// from. An empty or absent address can be passed too.
User Account(std::optional<std::string> email = "player@example.com") {
    User u;
    u.Email = std::move(email);
    u.Username = "knifer";
    u.GamePoints = 3000;
    return u;
}

GameUserData Data(int energy, int height, DateTime recharge) {
    GameUserData d;
    d.EnergyCount = energy;
    d.PointsHeight = height;
    d.RechargeTimestamp = recharge;
    return d;
}

PointsSyncDTO Stored(const char* key) {
    // Reads past AccountManager, so a record it would hide or replace is still seen. The optional
    // is dereferenced unchecked: a readable record must be stored under the key.
    return *EncryptedSave::secureFetch<std::optional<PointsSyncDTO>>(key);
}

// A record of the account of Account() (local records ignore the address).
void StorePoints(const char* key, int points, int surveyPoints) {
    // Writing directly to the store allows values that no award could reach, such as points above
    // the cap.
    PointsSyncDTO rec;
    rec.UserEmail = "player@example.com";
    rec.Points = points;
    rec.SurveyPoints = surveyPoints;
    // A new GUID for each record matters: one whose GUID already belongs to a submission is no
    // longer counted.
    rec.SyncGUID = Guid::NewGuid().ToString();
    EncryptedSave::secureSave(key, rec);
}

using AccountManagerTest = EconomyFixture;

// One case: what is stored before, one award, and what it leaves.
struct CapCase {
    const char* name;
    int points, surveyPoints;  // stored before (-1: nothing stored)
    int award;
    bool isSurvey;
    PointsUpdateStatus status;
    // These are the totals left in the store, not the change made by the award.
    int pointsAfter, surveyPointsAfter;
};

TEST_F(AccountManagerTest, LocalPointsStopAtTheirCapsWithDefaultSettings) {
    // Ordinary points stop at 15000 and survey points at 15000 x 20 = 300000, each checked on its
    // own. 14990 + 20 would be 15010, so 15000 is stored and MAX_REACHED returned. Landing exactly
    // on the cap gives MAX_REACHED too, so COMPLETED means the total stayed below it. A stored
    // value already above the cap is left as it is, and a sum below zero becomes 0.
    const CapCase cases[] = {
        {"a first award is stored", -1, -1, 200, false, PointsUpdateStatus::COMPLETED, 200, 0},
        {"14990 + 20 stops at 15000", 14990, 0, 20, false, PointsUpdateStatus::MAX_REACHED, 15000, 0},
        {"reaching the cap exactly is reported", 14999, 0, 1, false, PointsUpdateStatus::MAX_REACHED, 15000, 0},
        {"at the cap a further award changes nothing", 15000, 0, 200, false, PointsUpdateStatus::MAX_REACHED, 15000, 0},
        {"one below the cap is completed", 14000, 0, 999, false, PointsUpdateStatus::COMPLETED, 14999, 0},
        {"survey points have their own cap", 15000, 299000, 900, true, PointsUpdateStatus::COMPLETED, 15000, 299900},
        {"the survey cap is 15000 x 20", 15000, 299990, 20, true, PointsUpdateStatus::MAX_REACHED, 15000, 300000},
        {"a sum past the int range reaches the cap", 14000, 0, INT_MAX, false, PointsUpdateStatus::MAX_REACHED, 15000, 0},
        {"a stored value above the cap is never lowered", INT_MAX - 5, 0, 10, false, PointsUpdateStatus::MAX_REACHED, INT_MAX - 5, 0},
        {"a negative sum is floored at 0", 20, 0, -50, false, PointsUpdateStatus::COMPLETED, 0, 0},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An award adds to whatever is stored, so the previous case has to go first. The row with
        // -1 then starts from no record at all.
        AccountManager::DeleteLocalPoints();
        if (c.points >= 0) StorePoints(AccountManager::LOCAL_POINTS_KEY, c.points, c.surveyPoints);
        EXPECT_EQ(AccountManager::UpdateLocalPoints(c.award, c.isSurvey), c.status);
        const PointsSyncDTO after = Stored(AccountManager::LOCAL_POINTS_KEY);
        EXPECT_EQ(after.Points, c.pointsAfter);
        EXPECT_EQ(after.SurveyPoints, c.surveyPointsAfter);
    }
}

TEST_F(AccountManagerTest, PendingPointsStopAtTheirCapsWithDefaultSettings) {
    // An account has to be signed in, because a guest's pending awards are not stored. It stays
    // for the whole loop; only the pending record is deleted between cases.
    AccountManager::SetAccount(Account(), "email", std::nullopt);
    // The limits here are 100000 for ordinary points and 100000 x 10 = 1000000 for survey points.
    // 999990 + 20 would be 1000010 and is cut to 1000000. An award of 0 returns COMPLETED and
    // leaves the stored 70.
    const CapCase cases[] = {
        {"a first award is stored", -1, -1, 200, false, PointsUpdateStatus::COMPLETED, 200, 0},
        {"99990 + 20 stops at 100000", 99990, 0, 20, false, PointsUpdateStatus::MAX_REACHED, 100000, 0},
        {"the survey cap is 100000 x 10", 100000, 999990, 20, true, PointsUpdateStatus::MAX_REACHED, 100000, 1000000},
        {"survey points below their cap", 100000, 0, 5000, true, PointsUpdateStatus::COMPLETED, 100000, 5000},
        {"a sum past the int range reaches the cap", 0, 999000, INT_MAX, true, PointsUpdateStatus::MAX_REACHED, 0, 1000000},
        {"a stored value above the cap is never lowered", 0, INT_MAX - 1, 5, true, PointsUpdateStatus::MAX_REACHED, 0, INT_MAX - 1},
        {"an award of no points changes nothing", 70, 0, 0, false, PointsUpdateStatus::COMPLETED, 70, 0},
    };
    for (const CapCase& c : cases) {
        SCOPED_TRACE(c.name);
        AccountManager::DeletePendingPoints();
        if (c.points >= 0) StorePoints(AccountManager::PENDING_POINTS_KEY, c.points, c.surveyPoints);
        EXPECT_EQ(AccountManager::UpdatePendingPoints(c.award, c.isSurvey), c.status);
        const PointsSyncDTO after = Stored(AccountManager::PENDING_POINTS_KEY);
        EXPECT_EQ(after.Points, c.pointsAfter);
        EXPECT_EQ(after.SurveyPoints, c.surveyPointsAfter);
    }
}

TEST_F(AccountManagerTest, CapsFollowTheSettingsInForceAtEachUpdate) {
    testing::EconomySettings s;
    s.maxOffline = 1000;
    // The version rises with each install, so no two settings in this test share one.
    s.version = 1;
    InstallSettings(s);
    StorePoints(AccountManager::LOCAL_POINTS_KEY, 990, 0);
    EXPECT_EQ(AccountManager::UpdateLocalPoints(20, false), PointsUpdateStatus::MAX_REACHED);
    EXPECT_EQ(Stored(AccountManager::LOCAL_POINTS_KEY).Points, 1000);

    s.maxOffline = 5000;
    s.version = 2;
    InstallSettings(s);
    // The record goes on from the 1000 left by the first update: 1000 + 20 = 1020, well under the
    // new cap. The cap is therefore looked up at the update and not kept with the record.
    EXPECT_EQ(AccountManager::UpdateLocalPoints(20, false), PointsUpdateStatus::COMPLETED);
    EXPECT_EQ(Stored(AccountManager::LOCAL_POINTS_KEY).Points, 1020);

    // A cap so large that the survey multiplier would overflow an int stays at the int range.
    s.maxOffline = INT_MAX;
    s.version = 3;
    InstallSettings(s);
    // The sum leaves the int range as well: INT_MAX - 10 + 100 has to end at INT_MAX and not wrap
    // to a negative number.
    StorePoints(AccountManager::LOCAL_POINTS_KEY, 0, INT_MAX - 10);
    EXPECT_EQ(AccountManager::UpdateLocalPoints(100, true), PointsUpdateStatus::MAX_REACHED);
    EXPECT_EQ(Stored(AccountManager::LOCAL_POINTS_KEY).SurveyPoints, INT_MAX);
}

TEST_F(AccountManagerTest, ALoweredOrMissingCapNeverTakesStoredPointsAway) {
    struct Case {
        const char* name;
        int cap;
    };
    // A cap of zero or less does not mean unlimited: awards are refused with MAX_REACHED, and what
    // is stored stays. With the default multipliers of 20 and 10, a cap of 1000 allows 20000 local
    // and 10000 pending survey points, both below the 30000 stored in the loop.
    const Case cases[] = {{"a lowered cap", 1000}, {"a cap the server left out", 0}, {"a negative cap", -5}};
    int version = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round left an account signed in, and SetAccount ignores a new one while
        // another is stored.
        AccountManager::RemoveAccount();
        testing::EconomySettings s;
        s.maxOffline = c.cap;
        s.maxPending = c.cap;
        s.version = version++;
        InstallSettings(s);

        StorePoints(AccountManager::LOCAL_POINTS_KEY, 5000, 30000);
        EXPECT_EQ(AccountManager::UpdateLocalPoints(10, false), PointsUpdateStatus::MAX_REACHED);
        EXPECT_EQ(AccountManager::UpdateLocalPoints(10, true), PointsUpdateStatus::MAX_REACHED);
        EXPECT_EQ(Stored(AccountManager::LOCAL_POINTS_KEY).Points, 5000);
        EXPECT_EQ(Stored(AccountManager::LOCAL_POINTS_KEY).SurveyPoints, 30000);

        AccountManager::SetAccount(Account(), "email", std::nullopt);
        StorePoints(AccountManager::PENDING_POINTS_KEY, 5000, 30000);
        EXPECT_EQ(AccountManager::UpdatePendingPoints(10, false), PointsUpdateStatus::MAX_REACHED);
        EXPECT_EQ(AccountManager::UpdatePendingPoints(10, true), PointsUpdateStatus::MAX_REACHED);
        // Read through the manager this time, which also shows that the record counts for the
        // signed-in account.
        EXPECT_EQ(AccountManager::GetPendingPoints().Points, 5000);
        EXPECT_EQ(AccountManager::GetPendingPoints().SurveyPoints, 30000);
    }
}

TEST_F(AccountManagerTest, PendingPointsOfAnotherAccountWaitForThatAccount) {
    AccountManager::SetAccount(Account("first@example.com"), "email", std::nullopt);
    AccountManager::UpdatePendingPoints(400, false);
    const PointsSyncDTO first = Stored(AccountManager::PENDING_POINTS_KEY);
    ASSERT_EQ(first.UserEmail, "first@example.com");

    // Another account stored over the first without a sign-out.
    AccountManager::saveLocalAccountData(Account("second@example.com"));
    // The stored record still names the first account, so the manager answers with an empty record
    // for the second instead of showing it the 400 points.
    const PointsSyncDTO pending = AccountManager::GetPendingPoints();
    EXPECT_EQ(pending.GetTotalPoints(), 0);
    EXPECT_EQ(pending.UserEmail, "second@example.com");
    EXPECT_TRUE(AccountManager::GetAccountSubmissions().empty());
    // Both accounts use the same storage key, so the first one's 400 must move to a submission
    // before these 50 are written, or they would be overwritten.
    AccountManager::UpdatePendingPoints(50, false);
    EXPECT_EQ(AccountManager::GetPendingPoints().Points, 50);

    // The first account comes back (after the second signs out): its 400 wait as its submission,
    // under the SyncGUID they had, and the second's 50 wait for the second.
    AccountManager::RemoveAccount();
    AccountManager::SetAccount(Account("first@example.com"), "email", std::nullopt);
    const std::vector<PointsSubmission> mine = AccountManager::GetAccountSubmissions();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].record.Points, 400);
    EXPECT_EQ(mine[0].record.SyncGUID, first.SyncGUID);
    // The flag stays false for a submission made from a points record.
    EXPECT_FALSE(mine[0].isAward);
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    // Submissions of all accounts share one list in the order they were recorded: the first
    // account's 400 at index 0, the second's 50 at index 1. GetAccountSubmissions above picks out
    // those of the signed-in account.
    ASSERT_EQ(AccountManager::GetSubmissions().size(), 2u);
    EXPECT_EQ(AccountManager::GetSubmissions()[1].record.UserEmail, "second@example.com");
    EXPECT_EQ(AccountManager::GetSubmissions()[1].record.Points, 50);
}

TEST_F(AccountManagerTest, PendingPointsTakenForASyncLeaveLaterAwardsUnderAFreshGuid) {
    AccountManager::SetAccount(Account(), "email", GameUserData{13, 4, START.AddHours(2)});
    AccountManager::UpdatePendingPoints(300, false);
    AccountManager::UpdatePendingPoints(40, true);
    const std::string guid = *AccountManager::GetPendingPoints().SyncGUID;

    // The argument becomes the PointsHeight of the submission, in place of the 4 in the account's
    // game data, while EnergyToSync is taken from that data. The points keep their GUID, so they
    // can be recognised when the answer arrives.
    const std::optional<PointsSubmission> taken = AccountManager::TakePendingPointsForSync(5);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->record.Points, 300);
    EXPECT_EQ(taken->record.SurveyPoints, 40);
    EXPECT_EQ(taken->record.SyncGUID, guid);
    EXPECT_EQ(taken->record.PointsHeight, 5);
    EXPECT_EQ(taken->record.EnergyToSync, 13);
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    // The total counts both kinds of points: 300 + 40.
    EXPECT_EQ(AccountManager::SubmittedPointsTotal(), 340);

    // Awards while it is out start new pending points of their own.
    AccountManager::UpdatePendingPoints(25, false);
    EXPECT_NE(AccountManager::GetPendingPoints().SyncGUID, guid);
    EXPECT_EQ(AccountManager::GetPendingPoints().Points, 25);

    // The verdict takes the submission and nothing else.
    AccountManager::RemoveSubmission(guid);
    // Removing a GUID that is no longer there does nothing, so a repeated verdict does no harm to
    // the 25 pending points.
    AccountManager::RemoveSubmission(guid);
    EXPECT_TRUE(AccountManager::GetSubmissions().empty());
    EXPECT_EQ(AccountManager::GetPendingPoints().Points, 25);
    EXPECT_FALSE(AccountManager::TakePendingPointsForSync(6)->record.SyncGUID == guid);
}

// The app may stop between writing a submission and deleting the record it came from: the copy
// left behind is not counted again.
TEST_F(AccountManagerTest, ARecordLeftBehindByAStopIsNotCountedTwice) {
    AccountManager::SetAccount(Account(), "email", std::nullopt);
    AccountManager::UpdatePendingPoints(300, false);
    const PointsSyncDTO pending = AccountManager::GetPendingPoints();
    // Recording the submission directly leaves the pending record in the store, which is the state
    // after such a stop. The shared GUID is what tells that both hold the same points.
    AccountManager::RecordSubmission(PointsSubmission{false, pending});
    AccountManager::RecordSubmission(PointsSubmission{false, pending});  // written once only
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    EXPECT_EQ(AccountManager::SubmittedPointsTotal(), 300);

    // The same check for a guest's local record, which needs the account signed out.
    AccountManager::RemoveAccount();
    AccountManager::UpdateLocalPoints(700, false);
    const PointsSyncDTO local = AccountManager::GetLocalPoints();
    AccountManager::RecordSubmission(PointsSubmission{false, local});
    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 0);
    // A fresh GUID means that later awards do not travel under one already submitted.
    EXPECT_NE(AccountManager::GetLocalPoints().SyncGUID, local.SyncGUID);
}

// An earlier build kept what an unconfirmed synchronisation sent beside the pending record.
TEST_F(AccountManagerTest, AnUnconfirmedSyncOfAnEarlierBuildBecomesASubmission) {
    AccountManager::SetAccount(Account(), "email", std::nullopt);
    AccountManager::UpdatePendingPoints(340, false);
    PointsSyncDTO sent = AccountManager::GetPendingPoints();
    // The sent copy carries the pending record's GUID but only 300 of its 340 points; the other 40
    // stand for awards made after it was sent.
    sent.Points = 300;
    EncryptedSave::secureSave(AccountManager::PENDING_POINTS_SENT_KEY, sent);
    // Asking for the submissions is enough to convert the old entry. What was sent is subtracted
    // from the pending record, 340 - 300 = 40, and the remainder gets a new GUID because the old
    // one stays with the submission.
    const std::vector<PointsSubmission> mine = AccountManager::GetAccountSubmissions();
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0].record.Points, 300);
    EXPECT_EQ(mine[0].record.SyncGUID, sent.SyncGUID);
    EXPECT_EQ(AccountManager::GetPendingPoints().Points, 40);
    EXPECT_NE(AccountManager::GetPendingPoints().SyncGUID, sent.SyncGUID);
    // The old entry is deleted, so a later read cannot subtract the 300 a second time.
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_SENT_KEY));
}

TEST_F(AccountManagerTest, FreshPointsRecordsAreNotStoredAndKeepTheirGuidOnceStored) {
    // With nothing stored, the read builds a zero record in memory and leaves the store untouched.
    const PointsSyncDTO local = AccountManager::GetLocalPoints();
    EXPECT_EQ(local.Points, 0);
    EXPECT_EQ(local.SurveyPoints, 0);
    EXPECT_EQ(local.GameId, "skewerdash");
    EXPECT_TRUE(local.IsSyncingGuestPoints);
    ASSERT_TRUE(local.SyncGUID);
    ASSERT_TRUE(Guid::Parse(*local.SyncGUID));
    EXPECT_EQ(local.SyncGUID->size(), 36u);
    // Parsing and printing yields the standard spelling, so equality shows that the GUID was
    // already written that way.
    EXPECT_EQ(*local.SyncGUID, Guid::Parse(*local.SyncGUID)->ToString());  // lower case
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::LOCAL_POINTS_KEY));
    EXPECT_NE(AccountManager::GetLocalPoints().SyncGUID, local.SyncGUID);  // a new one at each read

    // The first award stores the record and fixes its GUID. The survey award that follows goes
    // into the same record, so the GUID stays and the total is 200 + 200.
    AccountManager::UpdateLocalPoints(200, false);
    const std::optional<std::string> kept = AccountManager::GetLocalPoints().SyncGUID;
    AccountManager::UpdateLocalPoints(200, true);
    EXPECT_EQ(AccountManager::GetLocalPoints().SyncGUID, kept);
    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 400);

    AccountManager::SetAccount(Account(), "google", std::nullopt);
    const PointsSyncDTO pending = AccountManager::GetPendingPoints();
    EXPECT_EQ(pending.UserEmail, "player@example.com");
    ASSERT_TRUE(pending.SyncGUID);
    EXPECT_TRUE(Guid::Parse(*pending.SyncGUID));
    // The flag separates the two kinds of record: true for a guest's local points, false for an
    // account's pending ones.
    EXPECT_FALSE(pending.IsSyncingGuestPoints);
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
}

TEST_F(AccountManagerTest, AGuestHasNoPendingPoints) {
    // COMPLETED does not mean that something was stored: for a guest the award is dropped, and the
    // caller is not told of a failure.
    EXPECT_EQ(AccountManager::UpdatePendingPoints(500, false), PointsUpdateStatus::COMPLETED);
    EXPECT_EQ(AccountManager::UpdatePendingPoints(500, true), PointsUpdateStatus::COMPLETED);
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    const PointsSyncDTO pending = AccountManager::GetPendingPoints();
    EXPECT_EQ(pending.GetTotalPoints(), 0);
    // A guest's empty record has neither GUID nor address, unlike the empty record of an account,
    // which carries both.
    EXPECT_FALSE(pending.SyncGUID);
    EXPECT_FALSE(pending.UserEmail);
}

TEST_F(AccountManagerTest, AnAccountWithoutEmailAlwaysReadsZeroPendingPoints) {
    // An empty address and an absent one are different values in the record but have to behave
    // alike.
    for (std::optional<std::string> email : {std::optional<std::string>(""), std::optional<std::string>()}) {
        SCOPED_TRACE(email ? "empty e-mail" : "no e-mail");
        // Clears the account of the previous round; SetAccount would otherwise keep it and the
        // second case would test the first address again.
        AccountManager::RemoveAccount();
        AccountManager::SetAccount(Account(email), "facebook", std::nullopt);
        EXPECT_EQ(AccountManager::UpdatePendingPoints(300, false), PointsUpdateStatus::COMPLETED);
        EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
        // Nothing is kept for an account the server could not be told of (the log names it).
        EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    }
}

TEST_F(AccountManagerTest, SetAccountStoresTheFirstAccountWithItsProviderAndGameData) {
    EXPECT_TRUE(AccountManager::isGuest());
    EXPECT_FALSE(AccountManager::HasActiveSessionSignIn());
    // Passing no account stores nothing, so the player is still a guest.
    AccountManager::SetAccount(std::nullopt, "email", std::nullopt);
    EXPECT_TRUE(AccountManager::isGuest());

    User first = Account();
    // The account brings game data of its own so that the next call shows which wins: the caller's
    // energy of 12 replaces this 3.
    first.gameData = Data(3, 7, START.AddHours(1));
    AccountManager::SetAccount(first, "google", Data(12, 40, START.AddHours(2)));
    EXPECT_FALSE(AccountManager::isGuest());
    EXPECT_TRUE(AccountManager::hasActiveSignIn);
    std::optional<User> stored = AccountManager::GetAccount();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->currentLoginProvider, "google");
    ASSERT_TRUE(stored->gameData);
    EXPECT_EQ(stored->gameData->EnergyCount, 12);
    EXPECT_EQ(stored->gameData->PointsHeight, 40);

    // A second account is ignored while one is stored.
    AccountManager::SetAccount(Account("other@example.com"), "email", std::nullopt);
    EXPECT_EQ(AccountManager::GetAccount()->Email, "player@example.com");

    // Without game data of the caller the account keeps its own.
    AccountManager::RemoveAccount();
    AccountManager::SetAccount(first, "email", std::nullopt);
    EXPECT_EQ(AccountManager::GetAccount()->gameData->EnergyCount, 3);
}

TEST_F(AccountManagerTest, UpdateAccountTakesTheServersCopyOfTheSameAddressOnly) {
    AccountManager::SetAccount(Account(), "google", Data(9, 41, START.AddHours(3)));
    // Cleared by hand so that the checks below show which update sets it again.
    AccountManager::hasActiveSignIn = false;

    // Differs from the stored address only in its first letter. Addresses are compared exactly
    // here, so the whole update is ignored: neither the points nor the sign-in flag change.
    User otherCase = Account("Player@example.com");
    otherCase.GamePoints = 99;
    AccountManager::UpdateAccount(otherCase, Data(1, 1, START));
    EXPECT_EQ(AccountManager::GetAccount()->GamePoints, 3000);
    EXPECT_FALSE(AccountManager::hasActiveSignIn);

    User newer = Account();
    newer.GamePoints = 5200;
    // The provider in the server's copy is not taken over; the stored account stays with "google".
    newer.currentLoginProvider = "email";
    // Without game data from the caller, the stored energy, height and recharge time survive
    // although the rest of the account is replaced. The update further down passes game data, and
    // that replaces the stored data.
    AccountManager::UpdateAccount(newer, std::nullopt);
    std::optional<User> stored = AccountManager::GetAccount();
    EXPECT_TRUE(AccountManager::hasActiveSignIn);
    EXPECT_EQ(stored->GamePoints, 5200);
    EXPECT_EQ(stored->currentLoginProvider, "google");
    EXPECT_EQ(stored->gameData->EnergyCount, 9);
    EXPECT_EQ(stored->gameData->PointsHeight, 41);
    EXPECT_EQ(stored->gameData->RechargeTimestamp, START.AddHours(3));

    AccountManager::UpdateAccount(newer, Data(15, 42, START.AddHours(4)));
    EXPECT_EQ(AccountManager::GetAccount()->gameData->PointsHeight, 42);
    EXPECT_EQ(AccountManager::GetEnergy(), 15);
}

// Sign-out deletes no point: the guest's points that stayed aside are the guest's again, and the
// account's pending points wait for it.
TEST_F(AccountManagerTest, SignOutCarriesTheEnergyOverAndKeepsEveryPoint) {
    // Planted before the sign-in, so these are a guest's points. They are neither merged into the
    // account nor lost, and read as 500 again after the sign-out.
    StorePoints(AccountManager::LOCAL_POINTS_KEY, 500, 0);
    AccountManager::SetAccount(Account(), "email", Data(7, 12, START.AddMinutes(90)));  // has 3000 points
    AccountManager::UpdatePendingPoints(250, false);
    ASSERT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 250);

    AccountManager::RemoveAccount();
    EXPECT_TRUE(AccountManager::isGuest());
    EXPECT_FALSE(AccountManager::hasActiveSignIn);
    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 500);
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    // The pending key is empty because the 250 points have moved to a submission, which also
    // records the account's energy of 7 at that moment.
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    ASSERT_EQ(AccountManager::GetSubmissions().size(), 1u);
    EXPECT_EQ(AccountManager::GetSubmissions()[0].record.Points, 250);
    EXPECT_EQ(AccountManager::GetSubmissions()[0].record.EnergyToSync, 7);
    // With no account left, this reads the guest's game data. Sign-out copied the energy and the
    // recharge time there, so signing out does not refill energy.
    EXPECT_EQ(AccountManager::GetEnergy(), 7);
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, START.AddMinutes(90));
}

TEST_F(AccountManagerTest, AnAccountThatCannotBeReadBackCountsAsNoAccount) {
    testing::LogCapture log;
    // An energy of 4 differs from the 20 of fresh game data, so the checks can tell the guest's
    // record from a newly made one.
    AccountManager::saveLocalGameUserData(Data(4, 0, START.AddHours(1)));
    // Stored under another pass phrase (a foreign entry), and one that is not an account at all.
    const std::string foreign = [] {
        // The pass phrase is shared by everything that encrypts. It is swapped just long enough to
        // write one entry and must be restored before the lambda returns, or later entries would
        // be written under the wrong one.
        const std::string phrase = StringCipher::passPhrase;
        StringCipher::passPhrase = "Another0phrase1cccccccccccccccccccccccccccccccccccccccccccc";
        User u = Account();
        EncryptedSave::secureSave(AccountManager::SAVED_ACCOUNT_KEY, u);
        // Takes the cipher text as stored, without decrypting it, so the loop can put it back
        // after the phrase is restored.
        std::string text = Prefs::GetString(AccountManager::SAVED_ACCOUNT_KEY);
        StringCipher::passPhrase = phrase;
        return text;
    }();
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant == 0 ? "foreign cipher text" : "a number where an account belongs");
        // The first variant cannot be decrypted under the current phrase; the second decrypts
        // properly but holds a number. Both must look like no account.
        if (variant == 0) Prefs::SetString(AccountManager::SAVED_ACCOUNT_KEY, foreign);
        else EncryptedSave::secureSave(AccountManager::SAVED_ACCOUNT_KEY, 42);

        EXPECT_FALSE(AccountManager::hasLocalAccountData());
        EXPECT_TRUE(AccountManager::isGuest());
        EXPECT_FALSE(AccountManager::GetAccount());
        EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
        // The award is treated like a guest's: COMPLETED is returned and nothing is stored.
        EXPECT_EQ(AccountManager::UpdatePendingPoints(100, false), PointsUpdateStatus::COMPLETED);
        EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
        // Energy is the guest's.
        EXPECT_EQ(AccountManager::GetEnergy(), 4);
        AccountManager::UseEnergy();
        EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 3);
        // Puts the energy back to 4, since the second variant starts from the same expectations.
        AccountManager::saveLocalGameUserData(Data(4, 0, START.AddHours(1)));
    }
    int reports = 0;
    for (const std::string& line : log.errors) reports += line.find("stored account") != std::string::npos;
    // Both variants read the bad entry several times, yet the log names it once, so repeated reads
    // do not flood it.
    EXPECT_EQ(reports, 1);

    // Signing in again replaces the unreadable entry.
    AccountManager::SetAccount(Account(), "email", Data(20, 3, START.AddHours(6)));
    EXPECT_EQ(AccountManager::GetAccount()->gameData->PointsHeight, 3);
    AccountManager::RemoveAccount();
    // Sign-out writes the account's 20 over the guest's 4.
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
}

TEST_F(AccountManagerTest, AnAccountWithoutGameDataGetsFreshGameDataKeptWithIt) {
    // The guest's energy of 2 would show up below if the account wrongly used or changed the
    // guest's record.
    AccountManager::saveLocalGameUserData(Data(2, 0, START.AddHours(1)));
    AccountManager::SetAccount(Account(), "email", std::nullopt);
    // Checked in the store before GetEnergy is called, because that call fills in the game data.
    ASSERT_FALSE(EncryptedSave::secureFetch<std::optional<User>>(AccountManager::SAVED_ACCOUNT_KEY)->gameData);

    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    // Fresh game data starts with 20 energy and a recharge six hours away, 21600 seconds.
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    const std::optional<User> raw = EncryptedSave::secureFetch<std::optional<User>>(AccountManager::SAVED_ACCOUNT_KEY);
    ASSERT_TRUE(raw->gameData);
    EXPECT_EQ(raw->gameData->RechargeTimestamp, START.AddHours(6));
    EXPECT_EQ(raw->gameData->PointsHeight, 0);

    // It is kept: later reads see the same recharge time, and the guest's data is untouched.
    WallClock::Advance(600);
    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::GetAccount()->gameData->RechargeTimestamp, START.AddHours(6));
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 2);
}

TEST_F(AccountManagerTest, DamagedPointsAndGameDataReadAsAbsent) {
    testing::LogCapture log;
    // Three kinds of damage: text that is no cipher text, a string where game data belongs, and a
    // list where a points record belongs. The last two decrypt properly and fail only when they
    // are converted.
    Prefs::SetString(AccountManager::LOCAL_POINTS_KEY, "not a cipher text");
    EncryptedSave::secureSave(AccountManager::LOCAL_GAME_DATA_KEY, std::optional<std::string>("a text"));
    EncryptedSave::secureSave(AccountManager::PENDING_POINTS_KEY, std::vector<int>{1, 2});
    AccountManager::SetAccount(Account(), "email", Data(5, 0, START.AddHours(1)));

    EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 0);
    EXPECT_EQ(AccountManager::GetPendingPoints().GetTotalPoints(), 0);
    // Damaged game data does not count as present, and fetching it gives the fresh 20 energy.
    EXPECT_FALSE(AccountManager::hasLocalGameUserData());
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 20);

    // The next update replaces them with fresh records.
    EXPECT_EQ(AccountManager::UpdateLocalPoints(200, false), PointsUpdateStatus::COMPLETED);
    EXPECT_EQ(AccountManager::UpdatePendingPoints(300, false), PointsUpdateStatus::COMPLETED);
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 200);
    EXPECT_EQ(AccountManager::GetPendingPoints().Points, 300);
    EXPECT_EQ(AccountManager::GetPendingPoints().UserEmail, "player@example.com");
}

} // namespace
} // namespace skewer
