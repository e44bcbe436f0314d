// The game scene's hot paths, headless with real physics:
//  - FullWheelFrame/LogicAndPhysics: one frame of the game scene while a wheel turns with 14
//    knives stuck in it (11 thrown, 3 pre-placed), 3 apples on it and a knife waiting in hand:
//    components, tasks, tweens, particles and the physics steps, with the screens' canvases
//    hidden. Target: at most 50 us per frame.
//  - FullWheelFrame/WithUi: the same frame with the labels, icons, counter and (hidden) panels
//    laid out as they are on screen, which the UI system does twice a frame.
//  - BareGameSceneFrame: the same scene before any wheel is built, as a floor for the ratio.
//  - Autoplay10Minutes: ten minutes of game time played by the autoplay player, from the first
//    frame. Target: under 2 s of CPU, at least 300 times faster than real time ("speedup").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "engine/App.hpp"
#include "types/Log.hpp"
#include "prefs/Prefs.hpp"
#include "engine/Random.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/Scenes.hpp"
#include "backends/sim/StandIns.hpp"

namespace {

using namespace skewer;

struct QuietLog {
    QuietLog() {
        Log::SetSink([](Log::Level, std::string_view) {});
    }
    ~QuietLog() { Log::SetSink({}); }
};

std::unique_ptr<App> GameApp(std::uint64_t seed) {
    Prefs::OpenInMemory();
    Random::InitState(seed);
    auto app = std::make_unique<App>(std::make_unique<HeadlessBackend>(720, 1280));
    InstallMissingStandIns();
    RegisterScenes(*app);
    if (!app->LoadSceneNow("GameScene")) std::abort();
    return app;
}

void BM_FullWheelFrame(benchmark::State& state, bool withUi) {
    QuietLog quiet;
    auto app = GameApp(11);
    GamePlayManager& gpm = *GamePlayManager::instance;
    WheelData wheel;
    wheel.totalKnife = 20;  // never full: the wheel keeps turning
    wheel.RandomRotation = {{2.0f, 300, EasingCurve(Ease::InOutSine)}, {1.5f, -200, EasingCurve({0, 0.1f, 0.5f, 0.9f, 1})}};
    wheel.RandomLevels = {{1, {20, 140, 260}, {80, 200, 320}}};
    for (auto& t : gpm.circleTemplates) t = MakeWheelTemplate(wheel, false);
    app->AdvanceFrames(30);
    Circle* circle = gpm.currentCircle.get();
    // Eleven knives stuck around the rim, as if thrown.
    for (int i = 0; i < 11; ++i) {
        Object* k = app->Instantiate(gpm.knifeTemplate, {0, 0}, 0);
        k->transform().localScale = {gpm.knifeScale, gpm.knifeScale};
        Circle::SetPosInCircle(*circle, *k, 10.0f + 32.7f * static_cast<float>(i), 0, 90);
        k->transform().SetParent(&circle->object(), false);
        k->transform().localScale = {gpm.knifeScale / circle->circleScale, gpm.knifeScale / circle->circleScale};
        Knife* knife = k->GetComponent<Knife>();
        knife->isFire = true;
        knife->SetCollidersEnabled(true);
        app->AdvanceFrames(1);
        circle->OnKnifeHit(knife);
    }
    app->Advance(2);  // the sparks and splashes of the hits have played out
    if (circle->hitedKnife.size() != 11) state.SkipWithError("the wheel is not full");
    if (!withUi)
        for (const char* canvas : {"PlayCanvas", "PanelCanvas"})
            if (Object* o = app->Find(canvas)) o->SetActive(false);
    app->AdvanceFrames(1);
    for (auto _ : state) app->AdvanceFrames(1);
    state.counters["stuck"] = static_cast<double>(circle->object().transform().childCount());
}
BENCHMARK_CAPTURE(BM_FullWheelFrame, LogicAndPhysics, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FullWheelFrame, WithUi, true)->Unit(benchmark::kMicrosecond);

void BM_BareGameSceneFrame(benchmark::State& state) {
    QuietLog quiet;
    auto app = GameApp(11);
    GamePlayManager::instance->SetEnabled(false);  // no run: the scene's panels, labels and camera
    app->AdvanceFrames(1);
    for (auto _ : state) app->AdvanceFrames(1);
}
BENCHMARK(BM_BareGameSceneFrame)->Unit(benchmark::kMicrosecond);

void BM_Autoplay10Minutes(benchmark::State& state) {
    QuietLog quiet;
    constexpr double SECONDS = 600;
    int bosses = 0, stage = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto app = GameApp(7);
        EnableAutoplay(*app, 7);
        state.ResumeTiming();
        app->Advance(SECONDS);
        bosses = Autoplay::instance->stats().bossesBeaten;
        stage = Autoplay::instance->stats().bestStage;
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["bossesBeaten"] = bosses;
    state.counters["bestStage"] = stage;
    // Game seconds per CPU second.
    state.counters["speedup"] = benchmark::Counter(SECONDS * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Autoplay10Minutes)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
