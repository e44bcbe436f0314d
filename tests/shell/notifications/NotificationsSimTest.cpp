/*
 * Checks the simulated notification service itself: scheduling, delivery as the clock passes, and
 * the JSON file that holds its state. MakeApp plays a restart by building a fresh simulator on the
 * same file and wall clock, so what is found afterwards was read from disk. Each new simulator
 * needs Initialize before it accepts a schedule, while the pending list can be read without it.
 * Deliveries happen as the app runs frames, and a backend that draws also gets a banner for a few
 * seconds.
 */
#include "backends/sim/NotificationsSim.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "support/LogCapture.hpp"
#include "shell/notifications/NotificationsFixture.hpp"
#include "engine/Device.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

using NotificationsSimTest = testing::NotificationsFixture;

TEST_F(NotificationsSimTest, TheScheduleSurvivesARestart) {
    notifications->Initialize();
    const int once = notifications->ScheduleOneShot("Energy refilled!", "You can start playing again!", TimeSpan(1, 0, 0));
    const int daily = notifications->ScheduleRepeating("We miss you!", "Come back", TimeSpan(25, 0, 0), TimeSpan(24, 0, 0));
    const int cancelled = notifications->ScheduleOneShot("x", "y", TimeSpan(0, 5, 0));
    notifications->Cancel(cancelled);
    notifications->Cancel(999);  // unknown ids are ignored

    MakeApp(std::make_unique<HeadlessBackend>());
    // Readable before Initialize, since the file is loaded when the simulator is built.
    ASSERT_EQ(notifications->pending().size(), 2u);
    ASSERT_TRUE(notifications->Find(once));
    EXPECT_EQ(notifications->Find(once)->fireAt, START.AddHours(1));
    EXPECT_EQ(notifications->Find(once)->text, "You can start playing again!");
    ASSERT_TRUE(notifications->Find(daily));
    EXPECT_EQ(notifications->Find(daily)->period, TimeSpan(24, 0, 0));
    EXPECT_EQ(notifications->Find(cancelled), nullptr);

    // Ids go on counting; none is reused.
    notifications->Initialize();
    // The cancelled id was the highest handed out and is no longer pending. A counter rebuilt from
    // the two remaining entries would give it out again, so the counter has to be kept by itself.
    EXPECT_GT(notifications->ScheduleOneShot("a", "b", TimeSpan(0, 1, 0)), cancelled);
}

TEST_F(NotificationsSimTest, DueNotificationsAreDeliveredOnceAndRepeatingOnesMoveOn) {
    notifications->Initialize();
    const int once = notifications->ScheduleOneShot("Energy refilled!", "go", TimeSpan(0, 0, 2));
    const int daily = notifications->ScheduleRepeating("We miss you!", "back", TimeSpan(0, 0, 1), TimeSpan(0, 0, 3));
    // The due times are 1 s for the repeating one and 2 s for the other. At 0.9 s neither has
    // come, at 2.1 s both have.
    app->Advance(0.9);
    EXPECT_TRUE(notifications->delivered().empty());
    app->Advance(1.2);
    ASSERT_EQ(notifications->delivered().size(), 2u);
    // Deliveries follow the due time, not the order of scheduling: the repeating one was scheduled
    // second but fell due first.
    EXPECT_EQ(notifications->delivered()[0].id, daily);
    EXPECT_EQ(notifications->delivered()[1].id, once);
    EXPECT_EQ(notifications->Find(once), nullptr);
    ASSERT_TRUE(notifications->Find(daily));
    // The next time is the due time plus the period, 1 + 3 = 4 s, and not the moment of delivery
    // plus the period.
    EXPECT_EQ(notifications->Find(daily)->fireAt, START.AddSeconds(4));

    // Many missed periods give one delivery and the next time after now.
    WallClock::Advance(3 * 10 + 0.5);
    // The clock now stands about 32.6 s after START. The times 4, 7 and so on up to 31 s have
    // passed, ten in all, yet they add one delivery to the earlier two, and the next time becomes
    // 34 s.
    app->AdvanceFrames(1);
    EXPECT_EQ(notifications->delivered().size(), 3u);
    EXPECT_GT(notifications->Find(daily)->fireAt, WallClock::UtcNow());
    EXPECT_LE(notifications->Find(daily)->fireAt, WallClock::UtcNow().AddSeconds(3));
    // Headless, nothing is shown.
    EXPECT_EQ(notifications->banner(), nullptr);
}

TEST_F(NotificationsSimTest, SchedulingRefusesWithMinusOne) {
    testing::LogCapture log;
    EXPECT_EQ(notifications->ScheduleOneShot("a", "b", TimeSpan(0, 1, 0)), -1);  // not initialised
    notifications->Initialize();
    // With a zero period the next time could never move past now, so such a schedule is refused.
    EXPECT_EQ(notifications->ScheduleRepeating("a", "b", TimeSpan(0, 1, 0), TimeSpan::Zero()), -1);
    notifications->SetNotificationsAllowed(false);
    EXPECT_EQ(notifications->ScheduleOneShot("a", "b", TimeSpan(0, 1, 0)), -1);
    EXPECT_TRUE(notifications->pending().empty());

    // The switch is kept too.
    MakeApp(std::make_unique<HeadlessBackend>());
    notifications->Initialize();
    // Initialize does not turn the switch back on; the refusal from the last run holds until it is
    // lifted explicitly.
    EXPECT_FALSE(notifications->notificationsAllowed());
    notifications->SetNotificationsAllowed(true);
    EXPECT_GT(notifications->ScheduleOneShot("a", "b", TimeSpan(0, 1, 0)), 0);
}

TEST_F(NotificationsSimTest, ADamagedScheduleFileStartsEmpty) {
    // In turn: text that does not parse, an entry whose id is a string, a switch given as a
    // number, and an array at the top level. One wrong value discards the whole file, so the
    // defaults apply.
    for (const char* content : {"{not json", "{\"allowed\":true,\"nextId\":3,\"pending\":[{\"id\":\"x\"}]}",
                                "{\"allowed\":1,\"nextId\":3,\"pending\":[]}", "[1,2]"}) {
        SCOPED_TRACE(content);
        testing::LogCapture log;
        testing::WriteWholeFile(dir.File("notifications.json"), content);
        // A second simulator, because loading happens on construction and the fixture's own one
        // was built before this content was written.
        NotificationsSim sim(dir.File("notifications.json"));
        EXPECT_TRUE(sim.pending().empty());
        EXPECT_TRUE(sim.notificationsAllowed());
        EXPECT_TRUE(log.HasError("damaged"));
    }
}

// Only a regular file of at most 1 MiB is read: no hang on a pipe, no endless read of a device.
TEST_F(NotificationsSimTest, AScheduleThatIsNoSmallRegularFileStartsEmptyAndIsNamed) {
    const std::string fifo = dir.File("fifo.json");
    // The pipe has no writer, so a plain blocking open for reading would wait forever.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.File("big.json");
    // The JSON is valid and the padding alone is 1 MiB, so the size is the only reason to refuse
    // this file.
    testing::WriteWholeFile(big, "{\"allowed\":true,\"nextId\":1,\"pending\":[]}" + std::string(1024 * 1024, ' '));
    for (const std::string& file : {fifo, std::string("/dev/zero"), big, dir.path().string()}) {
        SCOPED_TRACE(file);
        testing::LogCapture log;
        NotificationsSim sim(file);
        EXPECT_TRUE(sim.pending().empty());
        EXPECT_TRUE(log.HasError(file));
    }
}

TEST_F(NotificationsSimTest, TheScheduleIsWrittenUnderAUniqueNameAndIsTheUsersAlone) {
    notifications->Initialize();
    notifications->ScheduleOneShot("a", "b", TimeSpan(1, 0, 0));
    // A file another program left under the old fixed temporary name is not touched.
    testing::WriteWholeFile(dir.File("notifications.json.tmp"), "someone else's");
    notifications->ScheduleOneShot("c", "d", TimeSpan(2, 0, 0));
    EXPECT_EQ(testing::ReadWholeFile(dir.File("notifications.json.tmp")), "someone else's");
    EXPECT_EQ(std::filesystem::status(dir.File("notifications.json")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0600));
    // The search is for ".tmp-" with the hyphen, so the planted file ending in ".tmp" does not
    // count.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << "left behind: " << entry.path();
}

TEST_F(NotificationsSimTest, InTheWindowADueNotificationShowsAsABannerForAFewSeconds) {
    // The fixture starts headless, where no banner is built, so the app is made again on a backend
    // that reports that it draws.
    MakeApp(std::make_unique<testing::WindowLikeBackend>());
    notifications->Initialize();
    notifications->ScheduleOneShot("Energy refilled!", "You can start playing again!", TimeSpan(0, 0, 1));
    app->Advance(1.1);
    Object* banner = notifications->banner();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(banner->GetComponent<Canvas>());
    EXPECT_EQ(banner->FindChild("Banner/Title")->GetComponent<Text>()->text, "Energy refilled!");
    EXPECT_EQ(banner->FindChild("Banner/Text")->GetComponent<Text>()->text, "You can start playing again!");
    // It sits at the top of the screen and lets presses through to what lies under it.
    const ScreenRect rect = UiRect::Of(banner->FindChild("Banner"))->rect();
    ASSERT_FALSE(rect.Empty());
    // Screen y grows upwards, so this is the top quarter.
    EXPECT_GT(rect.center().y, Device::ScreenHeight() * 0.75f);
    EXPECT_EQ(app->ui().Raycast(rect.center()), nullptr);
    // The clock reaches 5.2 s, about four seconds after the delivery. The banner is gone by then,
    // but the record of the delivery stays.
    app->Advance(4.1);
    EXPECT_EQ(notifications->banner(), nullptr);
    EXPECT_EQ(notifications->delivered().size(), 1u);
}

} // namespace
} // namespace skewer
