#include "scenes/Scenes.hpp"

#include <memory>

#include "game/GamePlayManager.hpp"
#include "game/GeneralFunction.hpp"
#include "engine/App.hpp"
#include "types/Log.hpp"
#include "engine/Random.hpp"
#include "engine/Time.hpp"
#include "services/Share.hpp"
#include "services/Ads.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/HomePanels.hpp"
#include "scenes/HomeScene.hpp"
#include "scenes/ScenesStartup.hpp"
#include "shell/PopupManager.hpp"
#include "shell/SaveFailureNotice.hpp"

namespace skewer {

namespace {
std::string& StartupError() {
    static std::string error;
    return error;
}

// Every canvas of a screen scales with the window's shape the way the menu does (by width in a
// tall window, by height in a wide one), so panels laid out for a portrait phone stay whole in any
// window; a canvas made for the whole run (the ads controller's) gets its helper once.
void FitCanvasesToWindow(App& app) {
    for (const auto& o : app.objects())
        if (!o->destroyRequested() && o->GetComponent<Canvas>() && !o->GetComponent<CanvasHelper>())
            o->AddComponent<CanvasHelper>();
}
} // namespace

const std::string& ScenesStartupError() { return StartupError(); }

void RegisterScenes(App& app) {
    std::string error;
    if (!GameLevels::Load(error)) {
        // The game does not start on faulty level data: say what is wrong and stop.
        StartupError() = error;
        Log::Error("the game cannot start: " + error);
        app.RequestQuit();
        return;
    }
    StartupError().clear();
    SaveFailureNotice::Install();
    // Every screen carries the popup service, in front of its own canvases.
    app.RegisterScene(0, GamePlayManager::HOME_SCENE, [](App& a) {
        BuildHomeMenuScene(a);
        PopupManager::Build(a);
        // The home menu's own motion (the gift's pulse, the knives on show) is ambient: drawn ten
        // times a second while the player does nothing.
        Time::SetAmbientFrameRate(10);
        FitCanvasesToWindow(a);
    });
    app.RegisterScene(1, GamePlayManager::GAME_SCENE, [](App& a) {
        if (const LevelSet* levels = GameLevels::Current()) BuildGameScene(a, *levels);
        HomePanels::BuildShared(a, false);
        PopupManager::Build(a);
        FitCanvasesToWindow(a);
    });
}

std::string FirstScene() { return GamePlayManager::HOME_SCENE; }

void EnableAutoplay(App& app, std::uint64_t seed) {
    if (Autoplay::instance) return;
    Random::InitState(seed);
    app.CreateObject("Autoplay")->AddComponent<Autoplay>(seed);
}

std::string AutoplaySummary(App&) {
    if (Autoplay* a = Autoplay::instance) return a->Summary();
    return "{}";
}

} // namespace skewer
