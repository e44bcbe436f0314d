/*
 * Gives each test a fresh app on a 1080 by 1920 headless backend, with preferences in a temporary
 * folder, a fixed UTC clock and a simulated ad service registered in Ads. SetUp neither
 * initializes that service nor makes a controller: a test does one or the other itself, then steps
 * frames with UntilReady. TearDown clears the process-wide state that the next test would
 * otherwise inherit.
 */
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ads/AdsController.hpp"
#include "economy/AccountManager.hpp"
#include "services/Ads.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/AdsSim.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"
#include "protocol/StringCipher.hpp"
#include "storage/TestSupport.hpp"

namespace skewer::testing {

// A headless app with a real preference file, the mediation stand-in (consent kept in the test's
// folder), a scene's popup and the ads controller as the game makes it.
class AdsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StringCipher::passPhrase = "Ads0test1phrase2ccccccccccccccccccccccccccccccccccccccccccccc";
        ASSERT_TRUE(Prefs::Open(dir.File("prefs.db")));
        WallClock::SetUtcNow(DateTime{2024, 3, 1, 12, 0, 0, DateTimeKind::Utc});
        auto backend = std::make_unique<HeadlessBackend>(1080, 1920);
        // Taken before the move: from the next line on the app owns the backend, so this pointer
        // is good only while app lives.
        headless = backend.get();
        app = std::make_unique<App>(std::move(backend));
        sim = std::make_shared<AdsSim>(std::vector<int>{0, 6, 9, 2}, dir.File("ads_consent.json"));
        sim->playsItself = true;
        Ads::SetService(sim);
    }
    void TearDown() override {
        app.reset();
        Statics::ResetAll();
        Prefs::Close();
        StringCipher::passPhrase.clear();
    }

    // The settings announcement of the start-up, with the server's network list.
    static void Announce(std::optional<std::vector<int>> mediation, int version = -1) {
        GameSettings::Initialize(std::move(mediation), false, 1000000, *Decimal::Parse("0.5"), 20, 25, 0.4, 0.4,
                                 20000, 15000, 100000, version, -1, -1, -1);
    }

    AdsController& MakeController() {
        {
            // The scope closes before the frame below, so popup and controller both exist when
            // their first frame runs.
            App::BuildScope scope(*app);
            popup = PopupManager::Build(*app);
            controller = app->CreateObject("AdsController")->AddComponent<AdsController>();
        }
        app->AdvanceFrames(1);
        return *controller;
    }
    // Frames until the layer is ready.
    void UntilReady() {
        // Gives up after 120 frames. A failed ASSERT here leaves only this helper, not the calling
        // test.
        for (int i = 0; i < 120 && !sim->initialized(); ++i) app->AdvanceFrames(1);
        ASSERT_TRUE(sim->initialized());
    }
    void NoEnergy() {
        GameUserData empty = AccountManager::fetchLocalGameUserData();
        empty.EnergyCount = 0;
        AccountManager::UpdateEnergy(empty);
        ASSERT_FALSE(AccountManager::HasEnergy());
    }
    std::string PopupTitle() const { return popup && popup->IsShown() ? popup->POPUP_TITLE->text : std::string(); }

    // Declared first and so destroyed last, after the app and the simulator that were given paths
    // inside it.
    TempDir dir;
    std::unique_ptr<App> app;
    HeadlessBackend* headless = nullptr;
    std::shared_ptr<AdsSim> sim;
    PopupManager* popup = nullptr;
    AdsController* controller = nullptr;
};

} // namespace skewer::testing
