#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "economy/AccountManager.hpp"
#include "economy/EconomyFixture.hpp"
#include "economy/EnergyUIController.hpp"
#include "economy/UserController.hpp"
#include "engine/ui/Ui.hpp"
#include "shell/NotificationController.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

using testing::EconomyFixture;

// The argument order differs from the record's own, which is energy, height, recharge time. A
// height of 0 counts as absent when UpdateEnergy merges a record into an account.
GameUserData Data(int energy, DateTime recharge, int height = 0) {
    GameUserData d;
    d.EnergyCount = energy;
    d.PointsHeight = height;
    d.RechargeTimestamp = recharge;
    return d;
}

class EnergyTest : public EconomyFixture {
protected:
    // The home screen's points object: the controller, its energy display and one label.
    void MakeScreen(bool withController = true) {
        App& a = MakeApp();
        Canvas* canvas = Ui::CreateCanvas(a, "Canvas");
        label = Ui::CreateText(canvas, "EnergyLabel", "", 40);
        Object* o = a.CreateObject("UserController");
        App::BuildScope scope(a);
        ui = o->AddComponent<EnergyUIController>();
        ui->textObjects.push_back(label);
        // Without the controller no refill is scheduled, so a test sees the display's countdown by
        // itself; the controller pointer then stays null.
        if (withController) controller = o->AddComponent<UserController>();
    }
    // The pending notification of the Energy topic, if any.
    const NotificationsSim::Pending* EnergyNotification() const {
        if (!NotificationController::HasNotificationId("Energy")) return nullptr;
        return notifications->Find(NotificationController::GetNotificationId("Energy"));
    }

    Text* label = nullptr;
    EnergyUIController* ui = nullptr;
    UserController* controller = nullptr;
};

TEST_F(EnergyTest, AFreshGuestHasAFullPoolAndTheFirstSpendKeepsItsRechargeTime) {
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    EXPECT_TRUE(AccountManager::HasEnergy());
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    // Reading the energy of a fresh guest stores nothing; the first spend creates the record.
    EXPECT_FALSE(AccountManager::hasLocalGameUserData());

    WallClock::Advance(60);
    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    // The six hours run from the first spend out of a full pool, at 12:01, so the recharge is due
    // at 18:01. The second spend at 13:01 must not move it, which leaves five hours.
    const DateTime firstRecharge = START.AddSeconds(60).AddHours(6);
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, firstRecharge);

    // Spending later leaves the rhythm alone.
    WallClock::Advance(3600);
    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::GetEnergy(), 18);
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, firstRecharge);
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 5 * 3600);
}

TEST_F(EnergyTest, SpendingStopsAtZero) {
    AccountManager::saveLocalGameUserData(Data(1, START.AddHours(2)));
    AccountManager::UseEnergy();
    // The pool is already empty, so this spend changes neither the count nor the recharge time.
    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::GetEnergy(), 0);
    EXPECT_FALSE(AccountManager::HasEnergy());
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, START.AddHours(2));
}

TEST_F(EnergyTest, AnAccountsEnergyLivesInTheAccountAndKeepsItsPointsHeight) {
    AccountManager::saveLocalGameUserData(Data(11, START.AddHours(1)));
    User u;
    u.Email = "player@example.com";
    AccountManager::SetAccount(u, "email", Data(8, START.AddHours(4), 57));

    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::GetEnergy(), 7);
    EXPECT_EQ(AccountManager::GetAccount()->gameData->PointsHeight, 57);
    // The guest record stays at 11 while the account goes from 8 to 7, so the two pools never mix
    // here.
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 11);

    // A record without the height (as the energy code builds it) keeps the account's.
    AccountManager::UpdateEnergy(Data(3, START.AddHours(5), 0));
    EXPECT_EQ(AccountManager::GetAccount()->gameData->PointsHeight, 57);
    EXPECT_EQ(AccountManager::GetEnergy(), 3);
    // No record at all resets the energy to a full pool with a new six-hour wait, but the height
    // of 57 still survives.
    AccountManager::UpdateEnergy(std::nullopt);
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    EXPECT_EQ(AccountManager::GetAccount()->gameData->PointsHeight, 57);
}

TEST_F(EnergyTest, FiveUnitsRefillToTwentyOneSecondAfterTheRechargeTime) {
    AccountManager::saveLocalGameUserData(Data(5, START.AddSeconds(3)));
    MakeScreen();
    controller->setRechargeEnergyIfNecessary();
    EXPECT_EQ(AccountManager::GetEnergy(), 5);
    const NotificationsSim::Pending* note = EnergyNotification();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, "Energy refilled!");
    EXPECT_EQ(note->text, "You can start playing again!");
    EXPECT_EQ(note->fireAt, START.AddSeconds(4));
    EXPECT_EQ(note->period, TimeSpan::Zero());

    app->Advance(3.9);
    EXPECT_EQ(label->text, "5/20");  // the recharge step shows the energy it found
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 5);
    app->Advance(0.2);
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    EXPECT_EQ(label->text, "20/20");
    // Refilled on the frame of the fourth second; the next recharge is 6 hours after that.
    EXPECT_NEAR((AccountManager::fetchLocalGameUserData().RechargeTimestamp - START).TotalSeconds(), 6 * 3600 + 4, 0.02);
    // The notification fired once; a full pool arms no new one.
    ASSERT_EQ(notifications->delivered().size(), 1u);
    EXPECT_EQ(notifications->delivered()[0].title, "Energy refilled!");
    EXPECT_EQ(EnergyNotification(), nullptr);
}

TEST_F(EnergyTest, ARechargeTimeInThePastRefillsAtOnce) {
    AccountManager::saveLocalGameUserData(Data(0, START.AddSeconds(-30)));
    MakeScreen();
    controller->setRechargeEnergyIfNecessary();
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    // The next wait counts from the moment of the refill, not from the missed time, which would
    // give START + 6 h - 30 s.
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, START.AddHours(6));
    EXPECT_EQ(label->text, "20/20");
}

TEST_F(EnergyTest, OnlyAPoolThatIsNotFullAnnouncesItsRefill) {
    MakeScreen();
    controller->setRechargeEnergyIfNecessary();
    EXPECT_FALSE(NotificationController::HasNotificationId("Energy"));
    EXPECT_TRUE(notifications->pending().empty());

    AccountManager::UseEnergy();
    controller->setRechargeEnergyIfNecessary();
    const NotificationsSim::Pending* note = EnergyNotification();
    ASSERT_TRUE(note);
    // The spend at START sets the recharge time six hours ahead, and the notification follows one
    // second later.
    EXPECT_EQ(note->fireAt, START.AddHours(6).AddSeconds(1));

    // Each step replaces the one notification of the topic.
    app->Advance(1);
    AccountManager::UseEnergy();
    controller->setRechargeEnergyIfNecessary();
    EXPECT_EQ(notifications->pending().size(), 1u);
}

TEST_F(EnergyTest, TheDisplayCountsDownFromTheSecondsLeftPlusFourThenShowsTheEnergy) {
    AccountManager::saveLocalGameUserData(Data(0, START.AddSeconds(10)));
    MakeScreen(false);
    ui->UpdateUserEnergy();
    std::vector<std::string> shown{label->text};
    // The label starts at 10 + 4 = 14. Fifteen steps give 16 readings with the first: 14 countdown
    // values and then the energy twice, which shows that the label stays put after the end.
    for (int i = 0; i < 15; ++i) {
        app->Advance(1);
        shown.push_back(label->text);
    }
    std::vector<std::string> expected;
    for (int s = 14; s >= 1; --s) expected.push_back("00:00:" + std::string(s < 10 ? "0" : "") + std::to_string(s));
    // The countdown's end reads the energy, which the passed recharge time has refilled.
    expected.push_back("20/20");
    expected.push_back("20/20");
    EXPECT_EQ(shown, expected);

    // Hours and minutes of a longer wait.
    AccountManager::saveLocalGameUserData(Data(0, WallClock::UtcNow().AddHours(5).AddMinutes(59).AddSeconds(54)));
    ui->UpdateUserEnergy();
    // The wait of 05:59:54 gains the same four seconds.
    EXPECT_EQ(label->text, "05:59:58");
}

TEST_F(EnergyTest, TheRefillReplacesTheCountdownWithTheEnergy) {
    AccountManager::saveLocalGameUserData(Data(0, START.AddSeconds(3)));
    MakeScreen();
    ui->UpdateUserEnergy();
    EXPECT_EQ(label->text, "00:00:07");
    controller->setRechargeEnergyIfNecessary();
    app->Advance(4.1);
    EXPECT_EQ(label->text, "20/20");
    // The countdown began at 7 and the refill came at about second 4, so it had roughly three
    // seconds left. Running past its end shows that it was stopped and does not write over the
    // energy.
    app->Advance(5);
    EXPECT_EQ(label->text, "20/20");
}

// Hours neither wrap into days nor stop at two digits: 3600061 seconds is 1000 hours, 1 minute and
// 1 second. Two digits are only the minimum width.
TEST_F(EnergyTest, TheCountdownShowsTheWholeWait) {
    const struct {
        long long seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"}, {59, "00:00:59"}, {3600, "01:00:00"}, {6 * 3600 + 4, "06:00:04"},
        {78 * 3600 + 4, "78:00:04"}, {1000 * 3600 + 61, "1000:01:01"},
    };
    for (const auto& c : cases) EXPECT_EQ(EnergyUIController::CountdownText(c.seconds), c.text) << c.seconds;
}

// After a suspend or a clock moved forward by days, the pool is full at the first read, whether
// or not a game-time timer has fired.
TEST_F(EnergyTest, AnyReadRefillsThePoolOnceTheRechargeTimeHasPassed) {
    AccountManager::saveLocalGameUserData(Data(0, START.AddHours(2)));
    EXPECT_FALSE(AccountManager::HasEnergy());
    // Only the wall clock moves and no app exists in this test, so the refill can come from
    // nothing but the read itself.
    WallClock::Advance(3 * 24 * 3600.0);
    const DateTime later = WallClock::UtcNow();
    EXPECT_TRUE(AccountManager::HasEnergy());
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, later.AddHours(6)) << "the refill is stored";

    // A spend after the jump spends from the full pool.
    AccountManager::saveLocalGameUserData(Data(0, later.AddSeconds(-1)));
    // The refill has to come before the spend: 0 becomes 20 and then 19. In the other order the
    // spend would find an empty pool and do nothing.
    AccountManager::UseEnergy();
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 19);
}

// A refill that an earlier read made (an award's energy check, the ads controller's) still shows at
// the next recharge step, not only at the next home start.
TEST_F(EnergyTest, TheLabelFollowsARefillMadeByAnEarlierRead) {
    AccountManager::saveLocalGameUserData(Data(18, START.AddSeconds(30)));
    MakeScreen();
    controller->setRechargeEnergyIfNecessary();
    EXPECT_EQ(label->text, "18/20");
    WallClock::Advance(31);
    EXPECT_TRUE(AccountManager::HasEnergy());  // refills, unseen by the display
    controller->setRechargeEnergyIfNecessary();
    EXPECT_EQ(label->text, "20/20");
}

TEST_F(EnergyTest, ResumingOrRegainingFocusRefillsWhatFellDueWhileAway) {
    for (bool byFocus : {false, true}) {
        SCOPED_TRACE(byFocus ? "focus" : "resume");
        // The previous pass left the clock two days ahead, so it is pinned again before the record
        // is saved.
        WallClock::SetUtcNow(START);
        AccountManager::saveLocalGameUserData(Data(0, START.AddHours(6)));
        MakeScreen();
        controller->setRechargeEnergyIfNecessary();
        ui->UpdateUserEnergy();
        EXPECT_EQ(label->text, "06:00:04");
        // Suspended for two days: the game's clock stood still, the wall clock did not.
        if (byFocus) {
            headless->Focus(false);
        } else {
            headless->Pause(true);
        }
        app->AdvanceFrames(1);
        WallClock::Advance(2 * 24 * 3600.0);
        if (byFocus) {
            headless->Focus(true);
        } else {
            headless->Pause(false);
        }
        // Two frames are far too short for the six-hour timer in game time, so the new label must
        // come from the return to the app.
        app->AdvanceFrames(2);
        EXPECT_EQ(label->text, "20/20");
        EXPECT_EQ(AccountManager::fetchLocalGameUserData().EnergyCount, 20);
        // Destroys the screen before the next pass builds another; label, ui and controller are
        // stale until MakeScreen sets them again.
        app.reset();
    }
}

TEST_F(EnergyTest, ARechargeTimeMoreThanSixHoursAheadIsPulledBackAndLogged) {
    testing::LogCapture log;
    AccountManager::saveLocalGameUserData(Data(4, START.AddHours(6)));
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    // Exactly six hours ahead is still within the limit and is not logged.
    EXPECT_TRUE(log.errors.empty());
    // The clock is set back three days: the refill would otherwise wait three days and six hours.
    WallClock::Advance(-3 * 24 * 3600.0);
    EXPECT_EQ(AccountManager::GetEnergySecondsToRecharge(), 6 * 3600);
    // Pulling the time back grants no energy; only the wait is shortened, from 78 hours to 6, and
    // the corrected time is stored.
    EXPECT_EQ(AccountManager::GetEnergy(), 4);
    EXPECT_TRUE(log.HasError("more than 6 hours ahead"));
    EXPECT_EQ(AccountManager::fetchLocalGameUserData().RechargeTimestamp, WallClock::UtcNow().AddHours(6));
}

TEST_F(EnergyTest, UnreadableGameDataIsLoggedOncePerRun) {
    testing::LogCapture log;
    EncryptedSave::secureSave(AccountManager::LOCAL_GAME_DATA_KEY, 5);  // decrypts, but is no record
    MakeScreen();
    for (int i = 0; i < 5; ++i) {
        ui->UpdateUserEnergy();
        controller->setRechargeEnergyIfNecessary();
        // An unreadable record counts as a full pool, on every read.
        EXPECT_EQ(AccountManager::GetEnergy(), 20);
    }
    std::size_t lines = 0;
    // Each round reads the record several times through the display, the controller and GetEnergy,
    // yet only one matching line may appear.
    for (const std::string& line : log.errors) lines += line.find("game data") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1u);
}

} // namespace
} // namespace skewer
