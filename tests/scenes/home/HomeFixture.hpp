#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/KnifeShop.hpp"
#include "game/MainMenu.hpp"
#include "game/Toast.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"
#include "engine/render/Render.hpp"
#include "engine/Time.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "types/Config.hpp"
#include "types/WallClock.hpp"
#include "scenes/HomeStartup.hpp"
#include "scenes/Scenes.hpp"
#include "settings/GameSettings.hpp"
#include "shell/PopupManager.hpp"
#include "storage/EncryptedSave.hpp"
#include "protocol/StringCipher.hpp"
#include "support/Frames.hpp"
#include "support/IsolatedConfig.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer::testing {

// A headless app on the home scene with an in-memory store, a seeded generator, the wall clock
// at a fixed moment in UTC and no reachable game server (probes are not sent).
class HomeTest : public ::testing::Test {
protected:
    HomeTest() {
        Prefs::OpenInMemory();
        StringCipher::passPhrase = "home tests pass phrase";
        Random::InitState(7);
        Config::Set("server_url", "");
        WallClock::PinUtcOffset(TimeSpan::Zero());
        WallClock::SetUtcNow(*DateTime::Create(2026, 12, 24, 10, 0, 0, 0, DateTimeKind::Utc));
        // Past the first launch, so that no how-to panel covers the menu; tests of the launch
        // counter set their own count.
        EncryptedSave::Save("AppOpenCount", 1);
        InstallMissingStandIns();
        RegisterScenes(app);
    }
    ~HomeTest() override {
        Config::Clear("server_url");
        Prefs::Close();
    }

    HeadlessBackend& backend() { return *headless; }

    // Loads the home scene and runs frames until its start-up has decided the session.
    void LoadHome() {
        ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
        ASSERT_TRUE(RunFramesUntil(app, [&] {
            HomeStartup* startup = Component<HomeStartup>("HomeServices");
            return startup && startup->done();
        }));
        app.AdvanceFrames(1);
    }
    // The first object of that name, shown or not.
    Object* Named(const std::string& name) const {
        for (auto& o : app.objects())
            if (o->name == name && !o->destroyRequested()) return o.get();
        return nullptr;
    }
    template <class T>
    T* Component(const std::string& name) const {
        Object* o = Named(name);
        return o ? o->GetComponent<T>() : nullptr;
    }
    std::string TextOf(const std::string& name) const {
        Text* t = Component<Text>(name);
        return t ? t->text : "<none>";
    }
    bool Shown(const std::string& name) const {
        Object* o = Named(name);
        return o && o->activeInHierarchy();
    }
    // A press and release at the centre of the element, through the backend like a player's.
    void Tap(const std::string& name) {
        app.AdvanceFrames(1);  // laid out
        Object* o = Named(name);
        ASSERT_NE(o, nullptr) << name;
        backend().Tap(UiRect::Of(o)->ScreenCenter());
        app.AdvanceFrames(2);
    }
    void ReleaseBack() {
        backend().ReleaseBackKey();
        app.AdvanceFrames(1);
    }
    // The title of the popup on screen, or "" when none is shown.
    std::string PopupTitle() const {
        if (!Shown("Popup")) return "";
        for (auto& o : app.objects())
            if (o->name == "Title" && o->transform().parent() && o->transform().parent()->name == "POPUP_TITLE_OBJECT")
                return o->GetComponent<Text>()->text;
        return "";
    }
    std::string ToastText() const {
        Object* panel = Named("ToastPanel");
        return panel && panel->activeInHierarchy() ? TextOf("ToastText") : "";
    }
    // Installs a received settings record with these values (a newer version each call).
    void InstallSettings(int requiredAndroidVersion, bool isDisabled) {
        static int version = 100;
        GameSettings d;
        GameSettings::Initialize(d.Mediation, isDisabled, d.PointsExchangeRateUSD, d.DEFAULT_eCPM, d.MAX_ACCEPTED_eCPM,
                                 d.MIN_REWARD, d.REWARDED_EARNINGS_TO_POINTS, d.INTERSTITIAL_EARNINGS_TO_POINTS,
                                 d.MAX_POINTS_PER_UPDATE, d.MAX_OFFLINE_POINTS, d.MAX_PENDING_POINTS, ++version,
                                 requiredAndroidVersion, d.RequirediOSVersion, d.iOSVersionInReview);
    }

    IsolatedConfig config;
    HeadlessBackend* headless = new HeadlessBackend(720, 1280);
    App app{std::unique_ptr<Backend>(headless)};
};

} // namespace skewer::testing
