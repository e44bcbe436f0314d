#pragma once
#include <memory>

#include <gtest/gtest.h>

#include "engine/App.hpp"
#include "services/Notifications.hpp"
#include "prefs/Prefs.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/NotificationsSim.hpp"
#include "settings/GameSettings.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

namespace skewer::testing {

// The economy settings that a test installs, as the start-up does from the server's answer.
struct EconomySettings {
    bool isDisabled = false;
    Decimal rate = 1000000;
    Decimal defaultEcpm = *Decimal::Parse("0.5");
    Decimal maxEcpm = 20;
    double rewardedShare = 0.4;
    double interstitialShare = 0.4;
    int maxOffline = 15000;
    int maxPending = 100000;
    int version = -1;  // -1: the built-in record, not saved
};

inline void InstallSettings(const EconomySettings& s) {
    GameSettings::Initialize(std::nullopt, s.isDisabled, s.rate, s.defaultEcpm, s.maxEcpm, 25, s.rewardedShare,
                             s.interstitialShare, 20000, s.maxOffline, s.maxPending, s.version, -1, -1, -1);
}

// A preference store on a real file, the pass phrase, a pinned wall clock and the default
// settings; the app (headless) and the notifications stand-in are made on demand.
class EconomyFixture : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }

    // What a start of the process sets up on the same data folder.
    void Reopen() {
        StringCipher::passPhrase = "Economy0test1phrase2bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        WallClock::SetUtcNow(START);
        InstallSettings({});
    }
    void TearDown() override {
        app.reset();
        Statics::ResetAll();
        StringCipher::passPhrase.clear();
    }

    App& MakeApp() {
        auto backend = std::make_unique<HeadlessBackend>();
        headless = backend.get();
        app = std::make_unique<App>(std::move(backend));
        notifications = std::make_shared<NotificationsSim>(dir.File("notifications.json"));
        Notifications::SetService(notifications);
        return *app;
    }

    static inline const DateTime START{2024, 3, 1, 12, 0, 0, DateTimeKind::Utc};

    TempDir dir;
    std::unique_ptr<App> app;
    HeadlessBackend* headless = nullptr;  // owned by the app
    std::shared_ptr<NotificationsSim> notifications;
};

} // namespace skewer::testing
