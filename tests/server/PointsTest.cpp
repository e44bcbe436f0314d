#include <atomic>
#include <thread>
#include <vector>

#include "ServerTestBase.hpp"

namespace skewer::testing {
namespace {

class PointsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(SignUp(*ann, "ann@example.com").Succeeded);
    }
    std::unique_ptr<ApiClient> ann = Player();
};

TEST_F(PointsTest, AwardsAreCappedAndSpendEnergyAndAdvanceTheHeight) {
    struct Case {
        int points;
        bool survey;
        const char* ecpm;
        int credited;
    } cases[] = {
        {200, false, "0.5", 200},        // the default advertisement
        {50000, false, "0", 20000},      // MaxPointsPerUpdate
        {500000, true, "0", 400000},     // survey points: 20 times the cap
        {100000, false, "1000", 8000},   // eCPM above MaxAcceptedECPM: paid as 20, at the 0.4 share
        {3000, false, "7.25", 2900},     // more than the measured eCPM pays
    };
    int balance = 0;
    int height = 0;
    int energy = 20;
    for (const Case& c : cases) {
        const UserResponse r = Register(*ann, Award("ann@example.com", c.points, c.survey, *Decimal::Parse(c.ecpm)));
        ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
        balance += c.credited;
        EXPECT_EQ(r.User->GamePoints, balance) << c.points;
        EXPECT_EQ(r.GameUserData->PointsHeight, ++height);
        EXPECT_EQ(r.GameUserData->EnergyCount, --energy);
    }
}

TEST_F(PointsTest, AReplayedSyncGuidAnswersAsTheFirstCallAndChangesNothing) {
    const PointsSyncDTO award = Award("ann@example.com", 150);
    const std::optional<std::string> first = ann->Post("/api/user/RegisterPoints", ToJson(award));
    const std::optional<std::string> again = ann->Post("/api/user/RegisterPoints", ToJson(award));
    ASSERT_TRUE(first && again);
    EXPECT_EQ(*first, *again);
    const UserResponse next = Register(*ann, Award("ann@example.com", 1));
    EXPECT_EQ(next.User->GamePoints, 151);
    EXPECT_EQ(next.GameUserData->PointsHeight, 2);

    auto bob = Player();
    ASSERT_TRUE(SignUp(*bob, "bob@example.com").Succeeded);
    PointsSyncDTO stolen = award;
    stolen.UserEmail = "bob@example.com";
    EXPECT_EQ(Register(*bob, stolen).ErrorMessage, "ALREADY_SYNCED") << "a SyncGUID belongs to one account";
}

// The GUID counts, not how it is written: another spelling of an accepted one is a replay.
TEST_F(PointsTest, AnotherSpellingOfAnAcceptedSyncGuidIsAReplay) {
    const PointsSyncDTO award = Award("ann@example.com", 150);
    ASSERT_TRUE(Register(*ann, award).Succeeded);
    const std::string canonical = *award.SyncGUID;
    std::string upper = canonical, bare;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char ch : canonical)
        if (ch != '-') bare += ch;
    for (const std::string& spelling : {upper, "{" + canonical + "}", bare, "{" + upper + "}"}) {
        SCOPED_TRACE(spelling);
        PointsSyncDTO again = award;
        again.SyncGUID = spelling;
        const UserResponse r = Register(*ann, again);
        ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
        EXPECT_EQ(r.User->GamePoints, 150);
    }
}

TEST_F(PointsTest, StaleHeightsAreAcceptedAndAnsweredWithTheCurrentOne) {
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 10, false, Decimal(0), 1)).GameUserData->PointsHeight, 1);
    // Two awards in flight claim the same height; both count.
    const UserResponse r = Register(*ann, Award("ann@example.com", 10, false, Decimal(0), 1));
    ASSERT_TRUE(r.Succeeded);
    EXPECT_EQ(r.GameUserData->PointsHeight, 2);
    EXPECT_EQ(r.User->GamePoints, 20);
}

TEST_F(PointsTest, RefusalsChangeNothing) {
    PointsSyncDTO negative = Award("ann@example.com", -5);
    PointsSyncDTO zero = Award("ann@example.com", 0);
    PointsSyncDTO noGuid = Award("ann@example.com", 5);
    noGuid.SyncGUID = "not-a-guid";
    PointsSyncDTO unknownGame = Award("ann@example.com", 5);
    unknownGame.GameId = "othergame";
    PointsSyncDTO negativeEcpm = Award("ann@example.com", 5);
    negativeEcpm.eCPM = -Decimal(1);
    struct Case {
        PointsSyncDTO body;
        const char* code;
    } cases[] = {
        {Award("bob@example.com", 5), "INCORRECT_ACCOUNT"},
        {negative, "INVALID_REQUEST"},
        {zero, "INVALID_REQUEST"},
        {noGuid, "INVALID_REQUEST"},
        {unknownGame, "UNKNOWN_GAME"},
        {negativeEcpm, "INVALID_REQUEST"},
    };
    for (const Case& c : cases) EXPECT_EQ(Register(*ann, c.body).ErrorMessage, c.code);
    EXPECT_EQ(ann->PostAs<UserResponse>("/api/user/RegisterPoints", "{\"Points\": \"many\"}").ErrorMessage, "INVALID_REQUEST");
    auto guest = Player();
    EXPECT_EQ(Register(*guest, Award("ann@example.com", 5)).ErrorMessage, "USER_NOT_SIGNED_IN");
    const UserResponse after = Register(*ann, Award("ann@example.com", 1));
    EXPECT_EQ(after.User->GamePoints, 1);
    EXPECT_EQ(after.GameUserData->PointsHeight, 1);
    EXPECT_EQ(after.GameUserData->EnergyCount, 19);
}

TEST_F(PointsTest, WithoutEnergyAwardsAreRefusedUntilTheSixHourRefill) {
    server.FreezeClock();
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(Register(*ann, Award("ann@example.com", 10)).Succeeded);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 10)).ErrorMessage, "NO_ENERGY");
    // A minute short of the refill: the server's clock also moves on its own while the test runs.
    server.AdvanceClock(5 * 3600 + 3540);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 10)).ErrorMessage, "NO_ENERGY");
    server.AdvanceClock(61);
    const UserResponse r = Register(*ann, Award("ann@example.com", 10));
    ASSERT_TRUE(r.Succeeded);
    EXPECT_EQ(r.GameUserData->EnergyCount, 19) << "the whole pool refills, then one unit is spent";
    EXPECT_EQ(r.User->GamePoints, 210);
}

TEST_F(PointsTest, GuestPointsSyncOnceIntoANewAccount) {
    PointsSyncDTO guest = Award("ann@example.com", 16000);
    guest.IsSyncingGuestPoints = true;
    const UserResponse r = SyncOffline(*ann, guest);
    ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
    EXPECT_EQ(r.User->GamePoints, 15000) << "MaxOfflinePoints";
    EXPECT_EQ(SyncOffline(*ann, guest).User->GamePoints, 15000) << "a replay answers as before";
    PointsSyncDTO second = Award("ann@example.com", 100);
    second.IsSyncingGuestPoints = true;
    EXPECT_EQ(SyncOffline(*ann, second).ErrorMessage, "ALREADY_SYNCED");

    auto bob = Player();
    ASSERT_TRUE(SignUp(*bob, "bob@example.com").Succeeded);
    ASSERT_TRUE(Register(*bob, Award("bob@example.com", 10)).Succeeded);
    PointsSyncDTO late = Award("bob@example.com", 100);
    late.IsSyncingGuestPoints = true;
    EXPECT_EQ(SyncOffline(*bob, late).ErrorMessage, "NOT_NEW_ACCOUNT");
}

TEST_F(PointsTest, PendingPointsSyncWithTheirCapAndTheDevicesLowerEnergy) {
    PointsSyncDTO pending = Award("ann@example.com", 250000);
    pending.EnergyToSync = 12;
    const UserResponse r = SyncOffline(*ann, pending);
    ASSERT_TRUE(r.Succeeded) << r.ErrorMessage.value_or("");
    EXPECT_EQ(r.User->GamePoints, 100000) << "MaxPendingPoints";
    EXPECT_EQ(r.GameUserData->EnergyCount, 12);
    PointsSyncDTO rich = Award("ann@example.com", 10);
    rich.EnergyToSync = 20;
    EXPECT_EQ(SyncOffline(*ann, rich).GameUserData->EnergyCount, 11) << "syncing never adds energy";
}

TEST_F(PointsTest, ConcurrentReplaysOfOneSyncGuidCountOnce) {
    const PointsSyncDTO award = Award("ann@example.com", 77);
    std::vector<std::thread> threads;
    std::atomic<int> succeeded{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            ApiClient c(server.port());
            c.SetCookie(ann->cookie());
            if (Register(c, award).Succeeded) ++succeeded;
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(succeeded.load(), 8);
    EXPECT_EQ(Register(*ann, Award("ann@example.com", 1)).User->GamePoints, 78);
}

} // namespace
} // namespace skewer::testing
