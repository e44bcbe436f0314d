#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "services/Messaging.hpp"
#include "services/Notifications.hpp"
#include "prefs/Prefs.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/MessagingSim.hpp"
#include "shell/FirebaseController.hpp"
#include "backends/sim/NotificationsSim.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

namespace skewer::testing {

// The headless machine as the window: what the stand-ins show on screen is built.
class WindowLikeBackend : public HeadlessBackend {
public:
    bool Draws() const override { return true; }
};

// A preference store on a real file, the pass phrase, a pinned wall clock, a headless app and
// both stand-ins, keeping their state in the test's folder.
class NotificationsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StringCipher::passPhrase = "Notify0test1phrase2ddddddddddddddddddddddddddddddddddddddddd";
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        WallClock::SetUtcNow(START);
        MakeApp(std::make_unique<HeadlessBackend>());
    }
    void TearDown() override {
        app.reset();
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    // A new run of the game: a new app on the same store and clock, and stand-ins that read
    // what the last run kept.
    void MakeApp(std::unique_ptr<Backend> backend) {
        if (app) {
            const DateTime now = WallClock::UtcNow();
            app.reset();  // tears down every static: the store closes, the clock is the system's
            EXPECT_TRUE(Prefs::Open(dir.File("prefs.db")));
            WallClock::SetUtcNow(now);
        }
        app = std::make_unique<App>(std::move(backend));
        notifications = std::make_shared<NotificationsSim>(dir.File("notifications.json"));
        Notifications::SetService(notifications);
        messaging = std::make_shared<MessagingSim>([] { return FirebaseController::GetFCMToken(); });
        Messaging::SetService(messaging);
    }

    static inline const DateTime START{2024, 5, 10, 8, 30, 0, DateTimeKind::Utc};

    TempDir dir;
    std::unique_ptr<App> app;
    std::shared_ptr<NotificationsSim> notifications;
    std::shared_ptr<MessagingSim> messaging;
};

} // namespace skewer::testing
