#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "game/KnifeCounter.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/Scenes.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer::testing {

// A headless app with the game's scenes, real physics, an in-memory store and a seeded generator.
class SceneTest : public ::testing::Test {
protected:
    explicit SceneTest(std::uint64_t seed = 1) {
        Prefs::OpenInMemory();
        Random::InitState(seed);
        InstallMissingStandIns();
        RegisterScenes(app);
    }
    ~SceneTest() override { Prefs::Close(); }

    HeadlessBackend& backend() { return *headless; }
    GamePlayManager& gpm() { return *GamePlayManager::instance; }
    Circle* circle() { return gpm().currentCircle.get(); }
    Knife* knife() { return gpm().currentKnife.get(); }

    void StartGame() {
        LoadGame();
        app.AdvanceFrames(1);
    }
    // Builds the game scene without running a frame, so a test can change its scene values
    // before the run starts.
    void LoadGame() {
        ASSERT_TRUE(app.LoadSceneNow("GameScene"));
        ASSERT_NE(GamePlayManager::instance, nullptr);
    }
    // A standing wheel (no rotation) of `total` knives with one layout.
    static WheelData Wheel(int total, LevelVariation layout = {0, {}, {}}) {
        WheelData w;
        w.totalKnife = total;
        w.RandomLevels = {std::move(layout)};
        return w;
    }
    // Every normal and boss wheel of the scene becomes `w`.
    void UseWheels(const WheelData& w, const WheelData& boss) {
        for (auto& t : gpm().circleTemplates) t = MakeWheelTemplate(w, false);
        for (auto& b : gpm().BossTemplates) b.BossTemplate = MakeWheelTemplate(boss, true);
    }
    void UseWheels(const WheelData& w) { UseWheels(w, w); }
    // The knife in hand, in its place and ready.
    bool KnifeReady() { return knife() && !knife()->isFire && knife()->transform().localPosition.y > -0.001f; }
    // Waits for a ready knife, throws it and waits until it sticks or fails. True when it stuck.
    bool Throw() {
        if (!RunUntil([&] { return KnifeReady(); }, 5)) return false;
        Knife* k = knife();
        Ref<Knife> ref(k);
        Press();
        app.AdvanceFrames(1);
        Release();
        RunUntil([&] { return !ref || ref->isHitted; }, 3);
        return ref && ref->isHitted && ref->transform().parent() == &circle()->object();
    }
    // Turns a standing wheel so that the next knife lands on fresh wood.
    void Turn(float degrees) { circle()->transform().localAngle += degrees; }
    int Sounds(const std::string& clip) {
        int n = 0;
        for (auto& s : backend().soundsPlayed) n += s.clip == clip ? 1 : 0;
        return n;
    }
    // Frames until `cond` holds, at most `seconds` of game time; false when it never did.
    template <class Cond>
    bool RunUntil(Cond cond, double seconds = 10) {
        const int frames = static_cast<int>(seconds / App::HEADLESS_STEP);
        for (int i = 0; i < frames; ++i) {
            if (cond()) return true;
            app.AdvanceFrames(1);
        }
        return cond();
    }
    // A press anywhere in play (away from the buttons), seen in the next frame.
    void Press() { backend().PointerDown({360, 400}); }
    void Release() { backend().PointerUp({360, 400}); }
    // Presses a button of the scene through the UI, as a finger would: once it takes presses (a
    // result panel takes none for its first moments).
    void Tap(const Ref<Object>& button) {
        const Ref<Selectable> selectable(button ? button->GetComponent<Selectable>() : nullptr);
        RunUntil([&] { return !selectable || selectable->IsInteractable(); }, 2);
        backend().Tap(UiRect::Of(button.get())->ScreenCenter());
    }
    static bool Shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }

    // The app owns the backend; the test keeps a view of it for scripted input and records.
    HeadlessBackend* headless = new HeadlessBackend(720, 1280);
    App app{std::unique_ptr<Backend>(headless)};
};

} // namespace skewer::testing
