/*
 * Drives the static notification controller against a simulated service and a preference store,
 * both kept in files in the test's folder. A send for a topic cancels the pending notification
 * whose id is kept under the topic's name, schedules the new one and keeps its id in turn. The
 * tests read that id back and look the notification up in the simulator. The wall clock is pinned,
 * so fire times can be compared with START plus the delay.
 */
#include "shell/NotificationController.hpp"

#include <gtest/gtest.h>

#include "support/LogCapture.hpp"
#include "shell/notifications/NotificationsFixture.hpp"
#include "prefs/Prefs.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {
namespace {

using NotificationControllerTest = testing::NotificationsFixture;

TEST_F(NotificationControllerTest, ANewNotificationOfATopicReplacesThePendingOne) {
    NotificationController::SendNotification("Energy refilled!", "first", TimeSpan(0, 10, 0), NotificationTopic::Energy);
    // Read before the next Energy send, because that send overwrites the id kept under this key.
    const int first = NotificationController::GetNotificationId("Energy");
    NotificationController::SendNotification("We miss you!", "other topic", TimeSpan(25, 0, 0),
                                             NotificationTopic::ReturnPlz, TimeSpan(24, 0, 0), true);
    NotificationController::SendNotification("Energy refilled!", "second", TimeSpan(0, 20, 0), NotificationTopic::Energy);
    const int second = NotificationController::GetNotificationId("Energy");

    EXPECT_TRUE(NotificationController::IsInitialized);
    EXPECT_NE(first, second);
    EXPECT_EQ(notifications->Find(first), nullptr);
    ASSERT_TRUE(notifications->Find(second));
    EXPECT_EQ(notifications->Find(second)->text, "second");
    // The delay counts from the pinned clock: 08:30 plus 20 minutes is 08:50, and nothing of the
    // first notification's 10 minutes remains.
    EXPECT_EQ(notifications->Find(second)->fireAt, START.AddMinutes(20));
    // The other topic is untouched.
    ASSERT_TRUE(notifications->Find(NotificationController::GetNotificationId("ReturnPlz")));
    EXPECT_EQ(notifications->pending().size(), 2u);
    // The id is kept encrypted.
    EXPECT_NE(Prefs::GetString("Energy"), std::to_string(second));
}

TEST_F(NotificationControllerTest, ARefusedNotificationKeepsNoIdAndTheOldOneStaysCancelled) {
    NotificationController::SendNotification("Energy refilled!", "old", TimeSpan(0, 10, 0), NotificationTopic::Energy);
    const int old = NotificationController::GetNotificationId("Energy");
    notifications->SetNotificationsAllowed(false);
    NotificationController::SendNotification("Energy refilled!", "new", TimeSpan(0, 20, 0), NotificationTopic::Energy);
    EXPECT_TRUE(notifications->pending().empty());
    // The send cancels the old notification before it is refused and gets no new id to keep, so
    // the old id stays readable although nothing is pending under it.
    EXPECT_EQ(NotificationController::GetNotificationId("Energy"), old);

    NotificationController::SendNotification("We miss you!", "back", TimeSpan(25, 0, 0), NotificationTopic::ReturnPlz,
                                             TimeSpan(24, 0, 0), true);
    // This topic had no earlier id in the store, so after a refusal there is none at all.
    EXPECT_FALSE(NotificationController::HasNotificationId("ReturnPlz"));
}

TEST_F(NotificationControllerTest, TheScreenStartReArmsTheComeBackReminder) {
    Object* o = app->CreateObject("Notifications");
    o->AddComponent<NotificationController>();
    app->AdvanceFrames(1);
    ASSERT_TRUE(NotificationController::HasNotificationId("ReturnPlz"));
    const NotificationsSim::Pending* reminder = notifications->Find(NotificationController::GetNotificationId("ReturnPlz"));
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->title, "We miss you!");
    EXPECT_EQ(reminder->text, "Come and start earning cash!");
    // A thousandth of an hour is 3.6 seconds, which leaves room for the clock moving on with the
    // frame.
    EXPECT_NEAR((reminder->fireAt - START).TotalHours(), 25, 1e-3);
    EXPECT_EQ(reminder->period, TimeSpan(24, 0, 0));

    // The next start of the home screen (a new run) cancels it and arms a new one.
    const int first = reminder->id;
    // The reminder pointer belongs to the simulator that this call replaces, so only the copied id
    // is used from here on.
    MakeApp(std::make_unique<HeadlessBackend>());
    ASSERT_TRUE(notifications->Find(first));  // kept across the restart
    EXPECT_FALSE(NotificationController::IsInitialized);
    app->CreateObject("Notifications")->AddComponent<NotificationController>();
    app->AdvanceFrames(1);
    EXPECT_EQ(notifications->Find(first), nullptr);
    EXPECT_EQ(notifications->pending().size(), 1u);
    // Greater, not merely different: the id counter is restored with the schedule and goes on from
    // the last run.
    EXPECT_GT(NotificationController::GetNotificationId("ReturnPlz"), first);
}

TEST_F(NotificationControllerTest, WithoutAServiceNothingIsScheduledOrKept) {
    testing::LogCapture log;
    Notifications::SetService(nullptr);
    NotificationController::SendNotification("Energy refilled!", "x", TimeSpan(0, 1, 0), NotificationTopic::Energy);
    EXPECT_FALSE(NotificationController::IsInitialized);
    EXPECT_FALSE(NotificationController::HasNotificationId("Energy"));
    EXPECT_TRUE(log.HasError("no local-notifications service"));
}

TEST_F(NotificationControllerTest, AnUnreadableKeptIdReadsAsZero) {
    Prefs::SetString("Energy", "damaged");
    EXPECT_EQ(NotificationController::GetNotificationId("Energy"), 0);
    NotificationController::SendNotification("Energy refilled!", "x", TimeSpan(0, 1, 0), NotificationTopic::Energy);
    // The damaged value does not block the topic. The send overwrites it with a readable id above
    // 0, which cannot be confused with the 0 of an unreadable one.
    EXPECT_GT(NotificationController::GetNotificationId("Energy"), 0);
}

} // namespace
} // namespace skewer
