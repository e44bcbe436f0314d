/*
 * Drives the home screen's points controller through awards, synchronisations and start-ups
 * against a scripted server, then checks what was stored, what was sent and what the player sees.
 * A typical case builds the screen, puts an account or guest points into the store, scripts the
 * server's replies, triggers an award or a sign-in event, and runs frames until the callback or
 * OnAllowSurvey reports the end. Points can rest in four places: the guest's local points, the
 * account's pending points, submissions sent without a verdict, and the account's own GamePoints.
 * Most checks follow an amount from one to another, so that it is neither lost nor counted twice.
 * In tables the store, the server's request log and the event counters outlive a row, so rows
 * clear the account and compare counts with earlier ones.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "accounts/AuthController.hpp"
#include "economy/PointsFixture.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {
namespace {

using testing::InstallSettings;
using testing::ServerStandIn;

// Adds nothing to the fixture. googletest builds a new instance for each test, so allowSurvey and
// surveyMax start at 0 there, but they run on through the rows of a table inside one test.
class UserControllerTest : public testing::PointsFixture {};

// The cut happens on the device, so it is read from the requests and not from the balance. 50000
// leaves as 20000, a survey's 500000 as 400000, and 20000, exactly at the cap, passes whole. An
// award that was cut is still accepted.
TEST_F(UserControllerTest, AwardsAboveThePerUpdateCapAreCutToIt) {
    MakeScreen();
    SignIn();
    // The standing success leaves nothing waiting after an award. With points still waiting, the
    // next award would join the pending points and no second request would be there to inspect.
    server.Answer(REGISTER, ServerStandIn::Record(Success(0, 20, 5)));
    EXPECT_EQ(Award(50000), true);
    EXPECT_EQ(Award(500000, true, Decimal(0), ""), true);
    EXPECT_EQ(Award(20000), true);
    const std::vector<PointsSyncDTO> sent = Sent(REGISTER);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Points, 20000);
    EXPECT_EQ(sent[0].SurveyPoints, 0);
    EXPECT_EQ(sent[1].Points, 0);
    EXPECT_EQ(sent[1].SurveyPoints, 400000);
    EXPECT_EQ(sent[2].Points, 20000);
}

// A refusal must be silent and free: the callback gets false, while the energy, the stored points,
// the popup and the loading mark stay as they were. Guests and signed-in players take different
// storage paths, so the rows cover both.
TEST_F(UserControllerTest, RefusedAwardsStoreNothingSpendNothingAndSayNothing) {
    struct Case {
        const char* name;
        int points;
        Decimal eCPM;
        int energy;
        int perUpdateCap;
        bool signedIn;
    };
    // The row's name gives the condition that has to refuse the award. The energy of 20 and the
    // cap of 20000 in the other rows keep those two limits out of the way.
    const Case cases[] = {
        {"no points", 0, Decimal(1), 20, 20000, false},
        {"negative points", -5, Decimal(1), 20, 20000, true},
        {"a negative eCPM", 100, Decimal(-1), 20, 20000, true},
        {"a guest without energy", 500, Decimal(0), 0, 20000, false},
        {"a player without energy", 500, Decimal(0), 0, 20000, true},
        {"a per-update cap of 0", 100, Decimal(1), 20, 0, true},
        {"a negative per-update cap", 100, Decimal(1), 20, -3, false},
    };
    int version = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        ForgetAccount();
        GameSettings::Initialize(std::nullopt, false, 1000000, *Decimal::Parse("0.5"), 20, 25, 0.4, 0.4,
                                 c.perUpdateCap, 15000, 100000, version++, -1, -1, -1);
        // Both branches put the recharge time hours ahead of START, so an energy of 0 is still 0
        // when the awards are made.
        if (c.signedIn) SignIn(0, c.energy);
        else AccountManager::saveLocalGameUserData(GameUserData{c.energy, 0, START.AddHours(2)});
        // Ordinary and survey awards have separate caps, but these conditions stop both kinds.
        for (bool isSurvey : {false, true}) EXPECT_EQ(Award(c.points, isSurvey, c.eCPM), false);
        EXPECT_EQ(AccountManager::GetEnergy(), c.energy);
        EXPECT_EQ(AccountManager::GetLocalPoints().GetTotalPoints(), 0);
        EXPECT_EQ(StoredPending(), 0);
        EXPECT_FALSE(popup->IsShown());
        EXPECT_FALSE(loading->activeSelf());
    }
    // Checked once after the loop, because the server's log spans the rows: a request from any of
    // them would show here.
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

// A guest's award is settled on the device: the points go to the local record, one unit of energy
// is spent and no request is made. Reaching the cap stores what fits but reports false, which also
// leaves the energy alone.
TEST_F(UserControllerTest, AGuestsAwardsGoToTheLocalPointsUntilTheCap) {
    MakeScreen();
    EXPECT_EQ(Award(200), true);
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 200);
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    EXPECT_EQ(balance->text, "200");
    EXPECT_EQ(energyLabel->text, "19/20");
    EXPECT_FALSE(loading->activeSelf());

    // 14800 more reach the cap of 15000 exactly: stored, but refused and free.
    EXPECT_EQ(Award(14800), false);
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 15000);
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    EXPECT_EQ(PopupTitle(), "Maximum points reached");
    EXPECT_EQ(PopupBody(), "Congratulations! To collect more points, sync your progress between games and cash out, "
                           "you need to sign in or create an account!");
    // The guest's message comes with the happy icon, unlike the message at the pending cap, which
    // hides the icon panel.
    EXPECT_TRUE(popup->ICON_HAPPY->activeSelf());
    EXPECT_EQ(surveyMax, 0);
    EXPECT_EQ(balance->text, "15000");

    // A survey award over its own cap (300000) also tells the survey wall.
    popup->Action_OK();
    // The popup was closed first, so the title checked below must come from a popup this award
    // opened; PopupTitle gives an empty string while it is hidden.
    EXPECT_EQ(Award(500000, true, Decimal(0), ""), false);
    EXPECT_EQ(AccountManager::GetLocalPoints().SurveyPoints, 300000);
    EXPECT_EQ(surveyMax, 1);
    EXPECT_EQ(PopupTitle(), "Maximum points reached");
    EXPECT_EQ(server.AllReceived().size(), 0u);
}

// While points are pending, a new award is added to them instead of being registered on its own:
// 10 + 200 = 210, and the label shows 3000 + 210 = 3210. The device spends the unit of energy
// itself, since no answer will bring a new value.
TEST_F(UserControllerTest, PendingPointsAbsorbANewAwardWithoutARequest) {
    MakeScreen();
    SignIn(3000);
    AccountManager::UpdatePendingPoints(10, false);
    // A trap: if a request did go out, its 9999 points and height of 9 would replace the stored
    // account and show in the balance.
    server.Answer(REGISTER, ServerStandIn::Record(Success(9999, 20, 9)));
    EXPECT_EQ(Award(200), true);
    EXPECT_EQ(StoredPending(), 210);
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    EXPECT_EQ(balance->text, "3210");
    EXPECT_EQ(server.Count(REGISTER), 0u);
}

// An account that is stored but not confirmed in this run still earns. The award is accepted at
// once as pending points and waits for a later synchronisation.
TEST_F(UserControllerTest, WithoutAConfirmedSignInAwardsBecomePendingPoints) {
    MakeScreen();
    SignIn(3000, 20, 4, /*active=*/false);
    // This reply would open the error popup, so the hidden popup at the end also speaks for no
    // request having been made.
    server.Answer(REGISTER, ServerStandIn::Failure("USER_NOT_SIGNED_IN"));
    EXPECT_EQ(Award(200), true);
    EXPECT_EQ(StoredPending(), 200);
    EXPECT_EQ(AccountManager::GetEnergy(), 19);
    EXPECT_EQ(server.Count(REGISTER), 0u);
    EXPECT_FALSE(popup->IsShown());
}

TEST_F(UserControllerTest, AtThePendingCapOnlySurveysTellTheWallAndOthersGetTheBackupMessage) {
    MakeScreen();
    SignIn();
    // Both kinds start 10 below their own cap, 100000 for ordinary points and 1000000 for surveys.
    // An award of 20 therefore fills the last 10 and is refused, which ends at 100000 + 1000000 =
    // 1100000 with the energy untouched.
    AccountManager::UpdatePendingPoints(99990, false);
    AccountManager::UpdatePendingPoints(999990, true);
    // The survey award comes first because it must leave the popup closed; after the ordinary
    // award the popup is open and that could no longer be seen.
    EXPECT_EQ(Award(20, true, Decimal(0), ""), false);
    EXPECT_EQ(surveyMax, 1);
    EXPECT_FALSE(popup->IsShown());
    EXPECT_EQ(Award(20), false);
    EXPECT_EQ(surveyMax, 1);
    EXPECT_EQ(PopupTitle(), "Maximum points reached");
    EXPECT_EQ(PopupBody(), "Our services are unavailable. A backup cloud is used to store the points you earned, but "
                           "the maximum amount of cloud-stored points for this game has been reached. You can play one "
                           "of our other games in the meantime.");
    EXPECT_FALSE(popup->ICON_PANEL->activeSelf());
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    EXPECT_EQ(StoredPending(), 1100000);
}

// A registration ends in one of three ways. On success the server's points and energy replace the
// device's. A refusal with a code drops the award, costs no energy and shows the error popup.
// Without a readable verdict the server may have counted the points, so they are kept to be sent
// again, the device spends one unit and no popup appears.
TEST_F(UserControllerTest, TheAnswerToARegistrationDecidesWhereThePointsEnd) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        bool accepted;
        int waiting;     // afterwards, to be sent again (an answer that is no verdict)
        int energy;      // afterwards (the server's answer says 13 on success)
        int gamePoints;  // afterwards
        std::string popupTitle;
    };
    const std::vector<Case> cases = {
        {"registered", ServerStandIn::Record(Success(3200, 13, 5)), true, 0, 13, 3200, ""},
        {"no connection", ServerStandIn::NoAnswer(), false, 200, 19, 3000, ""},
        {"not signed in at the server", ServerStandIn::Failure("USER_NOT_SIGNED_IN"), false, 0, 20, 3000, "Oops.."},
        {"an unknown code", ServerStandIn::Failure("SOMETHING_NEW"), false, 0, 20, 3000, "Oops.."},
        {"garbage", ServerStandIn::Garbage(), false, 200, 19, 3000, ""},
        {"an empty body", ServerStandIn::Empty(), false, 200, 19, 3000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        // A submission left by the row before would make this row's award join the pending points
        // instead of being registered, so the account and its submissions are cleared first.
        ForgetAccount();
        SignIn(3000, 20, 4);
        // The new label starts out empty; this fills it with the signed-in balance before the
        // award.
        controller->updatePointsDisplays();
        server.AnswerOnce(REGISTER, c.reply);
        EXPECT_EQ(Award(200), c.accepted);
        EXPECT_EQ(StoredPending(), 0);
        // An unanswered award is held as a submission and not as pending points. Pending points
        // can still grow, whereas a submission has to be repeated as it was sent.
        EXPECT_EQ(AccountManager::SubmittedPointsTotal(), c.waiting);
        EXPECT_EQ(AccountManager::GetEnergy(), c.energy);
        EXPECT_EQ(StoredGamePoints(), c.gamePoints);
        EXPECT_EQ(PopupTitle(), c.popupTitle);
        if (!c.popupTitle.empty()) {
            EXPECT_EQ(PopupBody(), "An unknown error occurred while submitting your points. Please try again later.");
        }
        // The label adds what waits to what the server confirmed: 3000 + 200 = 3200 without an
        // answer, 3000 after a refusal.
        EXPECT_EQ(balance->text, std::to_string(c.gamePoints + c.waiting));
        EXPECT_FALSE(loading->activeSelf());
    }
    // Each registration claimed the next height of the stored account, 4 + 1.
    for (const PointsSyncDTO& p : Sent(REGISTER)) EXPECT_EQ(p.PointsHeight, 5);
}

// An award is sent with the stored height plus one, and the stored height moves only with the
// server's answer: 0 gives 1, an answer of 41 gives 42. Had the device counted for itself, the
// refused awards would have pushed it on to 43 and 44.
TEST_F(UserControllerTest, TheDeviceTakesThePointsHeightFromTheServer) {
    MakeScreen();
    SignIn(0, 20, 0);
    EXPECT_EQ(UserController::GetPointsHeight(), 1);
    // The single answer is used up by the first award; the two that follow get the standing
    // refusal.
    server.AnswerOnce(REGISTER, ServerStandIn::Record(Success(200, 20, 41)));
    server.Answer(REGISTER, ServerStandIn::Failure("SOMETHING_NEW"));
    Award(200);
    EXPECT_EQ(UserController::GetPointsHeight(), 42);
    // A refusal leaves it; nothing on the device moves it.
    Award(200);
    Award(200);
    const std::vector<PointsSyncDTO> sent = Sent(REGISTER);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].PointsHeight, 1);
    EXPECT_EQ(sent[1].PointsHeight, 42);
    EXPECT_EQ(sent[2].PointsHeight, 42);
}

// Neither award has a verdict when the second one starts, so both are registered rather than one
// joining pending points. One then succeeds and one fails, and the total must contain each amount
// once.
TEST_F(UserControllerTest, TwoAwardsInFlightAtOnceAreEachAccountedForOnce) {
    MakeScreen();
    SignIn(1000, 20, 4);
    // Holding the replies keeps both requests open together; otherwise the first answer could
    // raise the stored height before the second award reads it.
    server.Hold(REGISTER);
    server.AnswerOnce(REGISTER, ServerStandIn::Record(Success(1300, 18, 5)));
    server.AnswerOnce(REGISTER, ServerStandIn::Failure("NETWORK_ERROR"));
    std::vector<bool> results;
    controller->registerPoints(300, "AdMob", Decimal(1), false, [&](bool ok) { results.push_back(ok); });
    controller->registerPoints(250, "AdMob", Decimal(1), false, [&](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(REGISTER) == 2; }));
    EXPECT_TRUE(loading->activeSelf());
    server.Release(REGISTER);
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return results.size() == 2; }));
    app->AdvanceFrames(3);

    // Both claimed the same height; the server took one, the other waits as pending points.
    const std::vector<PointsSyncDTO> sent = Sent(REGISTER);
    EXPECT_EQ(sent[0].PointsHeight, 5);
    EXPECT_EQ(sent[1].PointsHeight, 5);
    // Which request gets which answer is up to the server's threads.
    EXPECT_EQ(StoredGamePoints(), 1300);
    // The failed award is the one that waits, 250 or 300 depending on which request drew the
    // failure. Waiting() adds pending and submitted points, so the check does not depend on the
    // form in which it is kept.
    EXPECT_TRUE(Waiting() == 250 || Waiting() == 300) << Waiting();
    // The callbacks may come in either order, so the accepted ones are counted instead of looking
    // at a position.
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 1);
    EXPECT_EQ(balance->text, std::to_string(StoredGamePoints() + Waiting()));
    EXPECT_FALSE(loading->activeSelf());
}

// Two answers out at once may come in either order: the device keeps the later state of the
// server (the higher points height), so energy and balance show what the server holds.
TEST_F(UserControllerTest, AnOvertakenAnswerDoesNotTakeTheDeviceBack) {
    // The awards run one after the other and the order of the scripted bodies plays the
    // overtaking. With the older body last, height 6 with 1550 points is already stored when
    // height 5 with 1300 arrives, and the stored state must stay.
    for (bool staleLast : {true, false}) {
        SCOPED_TRACE(staleLast ? "the older answer comes last" : "the older answer comes first");
        MakeScreen();
        ForgetAccount();
        SignIn(1000, 20, 4);
        controller->updatePointsDisplays();
        const std::string later = Success(1550, 18, 6);
        const std::string older = Success(1300, 19, 5);
        for (const std::string& body : staleLast ? std::vector<std::string>{later, older} : std::vector<std::string>{older, later}) {
            server.AnswerOnce(REGISTER, ServerStandIn::Record(body));
            // The award whose answer is out of date is accepted as well: the server did register
            // it, and only the account state in that answer is passed over.
            EXPECT_EQ(Award(250), true);
        }
        EXPECT_EQ(StoredGamePoints(), 1550);
        EXPECT_EQ(AccountManager::GetEnergy(), 18);
        EXPECT_EQ(energyLabel->text, "18/20");
        EXPECT_EQ(balance->text, "1550");
    }
}

// The outcome is stored and the callback runs even though the controller that sent the request has
// been destroyed. Otherwise leaving the home screen while a request is out would lose the award or
// the server's new state.
TEST_F(UserControllerTest, ARegistrationAnswerKeepsItsStorageEffectsWhenTheScreenHasGone) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        // The pending value is compared with Waiting(), so it includes an award held as a
        // submission.
        int pending, gamePoints, energy;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"no connection", ServerStandIn::Failure("NETWORK_ERROR"), 200, 3000, 19, false},
        {"registered", ServerStandIn::Record(Success(3200, 12, 5)), 0, 3200, 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        ForgetAccount();
        SignIn(3000);
        server.Hold(REGISTER);
        server.AnswerOnce(REGISTER, c.reply);
        std::vector<bool> results;
        controller->registerPoints(200, "AdMob", Decimal(1), false, [&](bool ok) { results.push_back(ok); });
        const std::size_t before = server.Count(REGISTER);
        ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(REGISTER) == before + 1; }));
        app->Destroy(screen);
        // MakeScreen destroys whatever screen still points to, so the pointer is cleared before
        // the next row builds a new one.
        screen = nullptr;
        app->AdvanceFrames(2);
        // Released only after the frames that carry out the destruction, so that the answer finds
        // no screen.
        server.Release(REGISTER);
        ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return !results.empty(); }));
        app->AdvanceFrames(3);
        EXPECT_EQ(results, std::vector<bool>{c.accepted});
        EXPECT_EQ(Waiting(), c.pending);
        EXPECT_EQ(StoredGamePoints(), c.gamePoints);
        EXPECT_EQ(AccountManager::GetEnergy(), c.energy);
    }
}

// A submission belongs to the account that was signed in when the award was made, not to the one
// signed in when the answer arrives. Otherwise the second account would receive 200 points it did
// not earn and pay the energy for them.
TEST_F(UserControllerTest, AnUnregisteredAwardNeverBecomesAnotherAccountsPendingPoints) {
    MakeScreen();
    SignIn(3000);
    server.Hold(REGISTER);
    server.Answer(REGISTER, ServerStandIn::Failure("NETWORK_ERROR"));
    std::optional<bool> accepted;
    controller->registerPoints(200, "AdMob", Decimal(1), false, [&](bool ok) { accepted = ok; });
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(REGISTER) == 1; }));
    // Signed out and another account signed in while the request was out.
    AccountManager::RemoveAccount();
    User other;
    other.Email = "other@example.com";
    AccountManager::SetAccount(other, "google", GameUserData{20, 1, START.AddHours(6)});
    server.Release(REGISTER);
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return accepted.has_value(); }));
    EXPECT_FALSE(*accepted);
    EXPECT_EQ(StoredPending(), 0);
    EXPECT_EQ(AccountManager::GetEnergy(), 20);
    // It waits for the account that earned it.
    EXPECT_TRUE(AccountManager::GetAccountSubmissions().empty());
    // GetSubmissions lists the stored records whoever they belong to, while GetAccountSubmissions
    // keeps to the current account. That is why one holds the award and the other is empty.
    ASSERT_EQ(AccountManager::GetSubmissions().size(), 1u);
    EXPECT_EQ(AccountManager::GetSubmissions()[0].record.UserEmail, EMAIL);
    EXPECT_EQ(AccountManager::GetSubmissions()[0].record.Points, 200);
}

// ---- synchronisation ----

TEST_F(UserControllerTest, TheStartUpSynchronisesPendingPointsWithTheDevicesEnergy) {
    MakeScreen();
    SignIn(3000, 7, 4);
    // Both kinds travel in a single record: 3000 + 150 + 60 gives the 3210 the server answers
    // with.
    AccountManager::UpdatePendingPoints(150, false);
    AccountManager::UpdatePendingPoints(60, true);
    // Read before the start-up event, because the pending record is gone from the store once it
    // has been synchronised.
    const PointsSyncDTO stored = AccountManager::GetPendingPoints();
    server.Answer(SYNC, ServerStandIn::Record(Success(3210, 9, 5)));
    AuthController::callSilentSignInCompleted();
    ASSERT_TRUE(WaitForSyncs(1));

    const std::vector<PointsSyncDTO> sent = Sent(SYNC);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Points, 150);
    EXPECT_EQ(sent[0].SurveyPoints, 60);
    EXPECT_EQ(sent[0].SyncGUID, stored.SyncGUID);
    EXPECT_EQ(sent[0].UserEmail, EMAIL);
    EXPECT_EQ(sent[0].GameId, "skewerdash");
    EXPECT_EQ(sent[0].PointsHeight, 5);
    // The request carries the device's own energy and recharge time, since awards made without the
    // server were paid for there. The answer then has the last word: the 7 sent becomes the 9
    // stored.
    EXPECT_EQ(sent[0].EnergyToSync, 7);
    EXPECT_EQ(sent[0].energyRechargeTimestamp, START.AddHours(6));
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    EXPECT_EQ(StoredGamePoints(), 3210);
    EXPECT_EQ(AccountManager::GetEnergy(), 9);
    EXPECT_EQ(balance->text, "3210");
    EXPECT_FALSE(solidLoader->activeSelf());
}

// Here a missing sign-in at the server keeps the points, although the same code drops a direct
// registration. A failure without a code is no verdict either. ALREADY_SYNCED drops them because
// the server has dealt with that record, and an unknown code counts as a refusal.
TEST_F(UserControllerTest, APendingSynchronisationKeepsThePointsUnlessTheServerRefusedThem) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no connection", ServerStandIn::NoAnswer(), true},
        {"an empty body", ServerStandIn::Empty(), true},
        {"garbage", ServerStandIn::Garbage(), true},
        {"not signed in at the server", ServerStandIn::Failure("USER_NOT_SIGNED_IN"), true},
        {"a failure without a code", ServerStandIn::FailureWithoutCode(), true},
        {"already synced", ServerStandIn::Failure("ALREADY_SYNCED"), false},
        {"an unknown code", ServerStandIn::Failure("SOMETHING_NEW"), false},
    };
    // OnAllowSurvey is counted through the whole table, so each row waits for one more than the
    // row before.
    int syncs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        ForgetAccount();
        SignIn(3000);
        AccountManager::UpdatePendingPoints(150, false);
        const PointsSyncDTO before = AccountManager::GetPendingPoints();
        server.AnswerOnce(SYNC, c.reply);
        controller->InitializePoints();
        ASSERT_TRUE(WaitForSyncs(++syncs));
        EXPECT_EQ(Waiting(), c.kept ? 150 : 0);
        if (c.kept) {
            ASSERT_EQ(AccountManager::GetAccountSubmissions().size(), 1u);
            // The submission keeps the SyncGUID of the pending record, which lets a later repeat
            // be recognised as the same points.
            EXPECT_EQ(AccountManager::GetAccountSubmissions()[0].record.SyncGUID, before.SyncGUID);
        }
        EXPECT_EQ(StoredGamePoints(), 3000);
        EXPECT_EQ(balance->text, std::to_string(3000 + (c.kept ? 150 : 0)));
    }
}

// The 150 being sent are separate from the 40 earned meanwhile, so the answer, good or bad,
// settles the 150 alone. The balance ends at 3150 + 40 = 3190, or at 3000 + 40 = 3040 when the
// server refuses.
TEST_F(UserControllerTest, AnAwardDuringASynchronisationIsKeptUnderAFreshGuid) {
    for (bool succeeded : {true, false}) {
        SCOPED_TRACE(succeeded ? "synchronised" : "refused");
        MakeScreen();
        ForgetAccount();
        SignIn(3000);
        AccountManager::UpdatePendingPoints(150, false);
        const PointsSyncDTO before = AccountManager::GetPendingPoints();
        server.Hold(SYNC);
        server.AnswerOnce(SYNC, succeeded ? ServerStandIn::Record(Success(3150, 20, 5))
                                          : ServerStandIn::Failure("INCORRECT_ACCOUNT"));
        const int syncsBefore = allowSurvey;
        const std::size_t sentBefore = server.Count(SYNC);
        controller->InitializePoints();
        ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(SYNC) == sentBefore + 1; }));

        // Joins the pending points: the server is not asked while they wait.
        EXPECT_EQ(Award(40), true);
        EXPECT_EQ(server.Count(REGISTER), 0u);
        server.Release(SYNC);
        ASSERT_TRUE(WaitForSyncs(syncsBefore + 1));

        const PointsSyncDTO rest = AccountManager::GetPendingPoints();
        EXPECT_EQ(rest.Points, 40);
        // Under the old SyncGUID the 40 could be taken for a repeat of the 150 and go uncounted.
        EXPECT_NE(rest.SyncGUID, before.SyncGUID);
        EXPECT_EQ(StoredGamePoints(), succeeded ? 3150 : 3000);
        EXPECT_EQ(balance->text, std::to_string(StoredGamePoints() + 40));
    }
}

// After a lost answer the device cannot tell whether the 150 were counted. Repeating the same
// record is what keeps them from counting twice, so later awards must not be mixed into it.
TEST_F(UserControllerTest, ARetryAfterNoVerdictSendsExactlyWhatWasSentBefore) {
    MakeScreen();
    SignIn(3000);
    AccountManager::UpdatePendingPoints(150, false);
    const PointsSyncDTO first = AccountManager::GetPendingPoints();
    // The server counts the points, but its answer never arrives.
    server.AnswerOnce(SYNC, ServerStandIn::NoAnswer());
    controller->InitializePoints();
    ASSERT_TRUE(WaitForSyncs(1));
    EXPECT_EQ(AccountManager::SubmittedPointsTotal(), 150);
    EXPECT_EQ(balance->text, "3150");

    // Awards join new pending points before the next start-up.
    EXPECT_EQ(Award(40), true);
    EXPECT_EQ(StoredPending(), 40);
    EXPECT_EQ(server.Count(REGISTER), 0u);
    // Returning home in the same app builds a new controller, which has to find the unanswered
    // submission in the store.
    MakeScreen();
    server.AnswerOnce(SYNC, ServerStandIn::Record(Success(3150, 20, 5)));  // the replay's answer
    server.AnswerOnce(SYNC, ServerStandIn::Record(Success(3190, 20, 6)));
    AuthController::callSilentSignInCompleted();
    // One synchronisation ended without an answer above; the replay and the remaining 40 make it
    // three.
    ASSERT_TRUE(WaitForSyncs(3));

    // The replay first, exactly as sent; then, in the same start, the rest under its own SyncGUID.
    const std::vector<PointsSyncDTO> sent = Sent(SYNC);
    ASSERT_EQ(sent.size(), 3u);
    // The whole body is compared, not just the amount, so the height and energy in the replay must
    // also be those of the first sending.
    EXPECT_EQ(server.Received(SYNC)[1].body, server.Received(SYNC)[0].body);
    EXPECT_EQ(sent[1].SyncGUID, first.SyncGUID);
    EXPECT_EQ(sent[2].Points, 40);
    EXPECT_NE(sent[2].SyncGUID, first.SyncGUID);
    EXPECT_TRUE(AccountManager::GetSubmissions().empty());
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    EXPECT_EQ(balance->text, "3190");
}

// Two registrations out at once, neither answered: each is sent again under its own SyncGUID with
// its own amount (merged, the second would be counted twice by a server that had it).
TEST_F(UserControllerTest, UnansweredRegistrationsAreEachReplayedUnderTheirOwnGuid) {
    MakeScreen();
    SignIn(3000);
    server.Answer(REGISTER, ServerStandIn::NoAnswer());
    int answered = 0;
    // A false adds 1 and a true adds 100, so a sum of exactly 2 means that both came back
    // unaccepted.
    controller->registerPoints(200, "AdMob", Decimal(1), false, [&](bool ok) { answered += ok ? 100 : 1; });
    controller->registerPoints(40, "", Decimal(0), true, [&](bool ok) { answered += ok ? 100 : 1; });
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return answered == 2; }));
    ASSERT_EQ(Sent(REGISTER).size(), 2u);
    EXPECT_EQ(AccountManager::GetAccountSubmissions().size(), 2u);
    EXPECT_EQ(balance->text, "3240");
    EXPECT_EQ(AccountManager::GetEnergy(), 18);  // kept on the device: a unit each

    EXPECT_EQ(Award(7), true);  // joins the pending points while the two wait
    EXPECT_EQ(server.Count(REGISTER), 2u);

    MakeScreen();
    // Replays go back to the path they were first sent on: the two awards to REGISTER, the pending
    // 7 to SYNC. The figures follow: 3000 + 200 + 40 = 3240, then 3247.
    server.Answer(REGISTER, ServerStandIn::Record(Success(3240, 18, 6)));
    server.Answer(SYNC, ServerStandIn::Record(Success(3247, 17, 7)));
    AuthController::callSilentSignInCompleted();
    ASSERT_TRUE(WaitForSyncs(1));
    const std::vector<PointsSyncDTO> registered = Sent(REGISTER);
    ASSERT_EQ(registered.size(), 4u);
    const auto requests = server.Received(REGISTER);
    for (std::size_t i : {0u, 1u}) {
        // The search starts behind the two original requests, or each would find itself. It
        // accepts the replays in either order.
        const auto replay = std::find_if(requests.begin() + 2, requests.end(),
                                         [&](const auto& r) { return r.body == requests[i].body; });
        EXPECT_NE(replay, requests.end()) << "award " << i << " was not sent again as it was";
    }
    const std::vector<PointsSyncDTO> synced = Sent(SYNC);
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].GetTotalPoints(), 7);
    EXPECT_NE(synced[0].SyncGUID, registered[0].SyncGUID);
    EXPECT_NE(synced[0].SyncGUID, registered[1].SyncGUID);
    EXPECT_TRUE(AccountManager::GetSubmissions().empty());
    EXPECT_EQ(balance->text, "3247");
}

TEST_F(UserControllerTest, ASynchronisationAnswerKeepsItsStorageEffectsWhenTheScreenHasGone) {
    MakeScreen();
    SignIn(3000);
    AccountManager::UpdatePendingPoints(150, false);
    server.Hold(SYNC);
    server.Answer(SYNC, ServerStandIn::Record(Success(3150, 16, 5)));
    controller->InitializePoints();
    ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return server.Count(SYNC) == 1; }));
    app->Destroy(screen);
    screen = nullptr;
    app->AdvanceFrames(2);
    server.Release(SYNC);
    // The wait works without a screen because the fixture itself listens to the controller's
    // static event.
    ASSERT_TRUE(WaitForSyncs(1));
    EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::PENDING_POINTS_KEY));
    EXPECT_EQ(StoredGamePoints(), 3150);
    EXPECT_EQ(AccountManager::GetEnergy(), 16);
}

TEST_F(UserControllerTest, NoSynchronisationWithoutAConfirmedSignInOrPendingPoints) {
    MakeScreen();
    SignIn(3000, 20, 4, /*active=*/false);
    AccountManager::UpdatePendingPoints(150, false);
    server.Answer(SYNC, ServerStandIn::Record(Success(3150, 20, 5)));
    AuthController::callSilentSignInCompleted();
    // There is no event to wait for when nothing is sent, so a short fixed run gives an unwanted
    // request time to reach the server.
    testing::RunFramesFor(*app, 0.2);
    EXPECT_EQ(server.Count(SYNC), 0u);
    EXPECT_EQ(balance->text, "3150");  // 3000 + the pending 150
    // The full-screen loader must go even when the start-up has nothing to synchronise, or it
    // would stay over the home screen.
    EXPECT_FALSE(solidLoader->activeSelf());

    // The reverse case: the sign-in is now confirmed, but there are no pending points to send.
    MakeScreen();
    AccountManager::DeletePendingPoints();
    AccountManager::hasActiveSignIn = true;
    AuthController::callSilentSignInCompleted();
    testing::RunFramesFor(*app, 0.2);
    EXPECT_EQ(server.Count(SYNC), 0u);
    EXPECT_EQ(allowSurvey, 0);
}

// Guest points pass to an account that has none of its own. A verdict on the record ends the
// matter, whether it was taken or turned down for good, while NO_ENERGY, a missing sign-in or no
// readable answer keeps the upload for another try.
TEST_F(UserControllerTest, ANewEmptyAccountUploadsTheGuestsPointsOnce) {
    struct Case {
        const char* name;
        ServerStandIn::Reply reply;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"synchronised", ServerStandIn::Record(Success(500, 20, 1)), false},
        {"already synced", ServerStandIn::Failure("ALREADY_SYNCED"), false},
        {"not a new account", ServerStandIn::Failure("NOT_NEW_ACCOUNT"), false},
        {"incorrect account", ServerStandIn::Failure("INCORRECT_ACCOUNT"), false},
        {"no energy", ServerStandIn::Failure("NO_ENERGY"), true},
        {"not signed in at the server", ServerStandIn::Failure("USER_NOT_SIGNED_IN"), true},
        {"no connection", ServerStandIn::NoAnswer(), true},
        {"garbage", ServerStandIn::Garbage(), true},
    };
    int syncs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        ForgetAccount();
        AccountManager::UpdateLocalPoints(500, false);
        // Read before SignIn, which turns the guest's record into a submission of the account
        // under the same SyncGUID.
        const PointsSyncDTO local = AccountManager::GetLocalPoints();
        SignIn(0);
        server.AnswerOnce(SYNC, c.reply);
        const std::size_t sentBefore = server.Count(SYNC);
        AuthController::OnNewAccountConnected.Invoke();
        AuthController::OnNewAccountConnected.Invoke();  // a second event while the first is out
        ASSERT_TRUE(WaitForSyncs(++syncs));
        // Gives a second upload, caused by the repeated event, time to show up in the count below.
        testing::RunFramesFor(*app, 0.1);

        const std::vector<PointsSyncDTO> sent = Sent(SYNC);
        ASSERT_EQ(sent.size(), sentBefore + 1);
        EXPECT_EQ(sent.back().SyncGUID, local.SyncGUID);
        EXPECT_TRUE(sent.back().IsSyncingGuestPoints);
        EXPECT_EQ(sent.back().UserEmail, EMAIL);
        EXPECT_EQ(sent.back().Points, 500);
        EXPECT_EQ(sent.back().PointsHeight, 5);
        // The local record is gone even where the points are kept: they now live as the account's
        // submission, and leaving both would count the 500 twice.
        EXPECT_FALSE(EncryptedSave::hasKey(AccountManager::LOCAL_POINTS_KEY));
        EXPECT_EQ(AccountManager::SubmittedPointsTotal(), c.kept ? 500 : 0);
        EXPECT_EQ(allowSurvey, syncs);
    }
}

// A guest upload is written down with the account, so neither a stop before it is sent nor a
// sign-out before its verdict loses it: the account's next start sends it under its SyncGUID.
TEST_F(UserControllerTest, AGuestUploadWithoutAVerdictResumesAtTheAccountsNextStart) {
    struct Case {
        const char* name;
        bool sentBeforeTheStop;  // else the app stopped between storing the account and the upload
        bool signedOutMeanwhile;
    };
    const Case cases[] = {
        {"stopped before the upload", false, false},
        {"no answer, then stopped", true, false},
        {"no answer, then signed out and in again", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeScreen();
        ForgetAccount();
        AccountManager::UpdateLocalPoints(1200, false);
        const PointsSyncDTO local = AccountManager::GetLocalPoints();
        SignIn(0);
        // Storing the account has already written the upload down, before any request. A stop at
        // this point therefore loses nothing.
        EXPECT_EQ(AccountManager::SubmittedPointsTotal(), 1200);
        const std::size_t sentBefore = server.Count(SYNC);
        if (c.sentBeforeTheStop) {
            server.AnswerOnce(SYNC, ServerStandIn::NoAnswer());
            AuthController::OnNewAccountConnected.Invoke();
            ASSERT_TRUE(testing::RunFramesUntil(*app, [&] { return allowSurvey > 0; }));
            // The counter belongs to the fixture and survives Restart; left at 1, it would end the
            // wait for the resumed upload at once.
            allowSurvey = 0;
        }
        if (c.signedOutMeanwhile) {
            AccountManager::RemoveAccount();
            // Signed out, the 1200 no longer show, neither as the account's nor as a guest's,
            // though the submission stays in the store for the account.
            EXPECT_EQ(UserController::Balance(), 0);
            SignIn(0);
        }
        Restart();
        // Set after Restart, which drops the state of the earlier run; without a confirmed sign-in
        // the start-up would send nothing.
        AccountManager::hasActiveSignIn = true;
        server.AnswerOnce(SYNC, ServerStandIn::Record(Success(1200, 19, 5)));
        AuthController::callSilentSignInCompleted();
        ASSERT_TRUE(WaitForSyncs(1));
        allowSurvey = 0;
        const std::vector<PointsSyncDTO> sent = Sent(SYNC);
        ASSERT_EQ(sent.size(), sentBefore + (c.sentBeforeTheStop ? 2 : 1));
        EXPECT_EQ(sent.back().SyncGUID, local.SyncGUID);
        EXPECT_TRUE(sent.back().IsSyncingGuestPoints);
        EXPECT_EQ(sent.back().Points, 1200);
        EXPECT_TRUE(AccountManager::GetSubmissions().empty());
        EXPECT_EQ(balance->text, "1200");
    }
}

// The guest's 500 stay in the local record because the account already holds 3000. The balance is
// 3000 + 20 pending and leaves them out.
TEST_F(UserControllerTest, AnAccountWithPointsOfItsOwnLeavesTheGuestsPointsAside) {
    MakeScreen();
    AccountManager::UpdateLocalPoints(500, false);
    SignIn(3000);
    AccountManager::UpdatePendingPoints(20, false);
    AuthController::OnNewAccountConnected.Invoke();
    EXPECT_EQ(server.AllReceived().size(), 0u);
    EXPECT_EQ(AccountManager::GetLocalPoints().Points, 500);
    EXPECT_EQ(balance->text, "3020");
    // With nothing to upload the event still frees the survey wall, within Invoke itself: no frame
    // runs between the two lines.
    EXPECT_EQ(allowSurvey, 1);
}

// ---- start-up, events and the screen's life ----

TEST_F(UserControllerTest, TheGuestStartShowsTheBalanceAndArmsTheEnergyTimer) {
    // Stored before the screen exists, as on a device used earlier. The recharge time is 30
    // seconds ahead, so advancing by 32 passes it and the energy goes from 5 straight to the full
    // 20.
    AccountManager::saveLocalGameUserData(GameUserData{5, 0, START.AddSeconds(30)});
    AccountManager::UpdateLocalPoints(700, false);
    MakeScreen();
    EXPECT_TRUE(solidLoader->activeSelf());
    AuthController::callInitializeGuestWithConfig();
    EXPECT_EQ(balance->text, "700");
    EXPECT_EQ(energyLabel->text, "5/20");
    EXPECT_FALSE(solidLoader->activeSelf());
    app->Advance(32);
    EXPECT_EQ(energyLabel->text, "20/20");
}

TEST_F(UserControllerTest, TheFullScreenLoaderGoesAfterABoundedWaitWithoutAStartUpEvent) {
    MakeScreen();
    EXPECT_TRUE(solidLoader->activeSelf());
    // No start-up event is raised in this test, so time alone can remove the loader. It is looked
    // at one second before the limit and one second after it.
    app->Advance(UserController::SOLID_LOADER_MAX_SECONDS - 1);
    EXPECT_TRUE(solidLoader->activeSelf());
    app->Advance(2);
    EXPECT_FALSE(solidLoader->activeSelf());
}

// The sign-in events are static and outlive the screens, so a destroyed controller has to take its
// listeners with it. Otherwise one event would start several uploads of the same points.
TEST_F(UserControllerTest, AfterThreeReturnsHomeOneEventReachesOneController) {
    AccountManager::UpdateLocalPoints(500, false);
    SignIn(0);
    server.Answer(SYNC, ServerStandIn::Failure("NO_ENERGY"));
    // The first round opens the home screen and the other three are the returns.
    for (int i = 0; i < 4; ++i) MakeScreen();
    AuthController::OnNewAccountConnected.Invoke();
    ASSERT_TRUE(WaitForSyncs(1));
    testing::RunFramesFor(*app, 0.2);
    EXPECT_EQ(server.Count(SYNC), 1u);
    EXPECT_EQ(allowSurvey, 1);
    EXPECT_EQ(AuthController::OnNewAccountConnected.ListenerCount(), 1u);

    // Sign-out and withdrawal refresh the one live screen.
    AccountManager::RemoveAccount();
    // The 500 uploaded earlier stay with the account, so the signed-out balance is 40 and not 540.
    // The 2 added next make 42.
    AccountManager::UpdateLocalPoints(40, false);
    AuthController::OnAccountSignedOut.Invoke();
    EXPECT_EQ(balance->text, "40");
    AccountManager::UpdateLocalPoints(2, false);
    WithdrawUIController::OnWithdrawRequested.Invoke();
    EXPECT_EQ(balance->text, "42");
}

} // namespace
} // namespace skewer
