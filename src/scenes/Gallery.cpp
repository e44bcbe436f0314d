#include "scenes/Gallery.hpp"

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "engine/Random.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/Scenes.hpp"

namespace skewer::Gallery {
namespace {

constexpr double FRAME = 1.0 / 60;

GamePlayManager* Gpm() { return GamePlayManager::instance; }

// The game scene with its values in place but no frame run yet.
bool LoadGame(App& app, std::string& why) {
    Random::InitState(7);
    if (!app.LoadSceneNow(GamePlayManager::GAME_SCENE) || !Gpm()) {
        why = "the game scene did not load";
        return false;
    }
    return true;
}

// A standing wheel of `total` knives with pre-placed knives at `knives` degrees.
WheelData Standing(int total, std::vector<float> knives = {}, std::vector<float> apples = {}) {
    WheelData w;
    w.totalKnife = total;
    w.RandomLevels = {LevelVariation{apples.empty() ? 0.0f : 1.0f, std::move(apples), std::move(knives)}};
    return w;
}

bool KnifeReady() {
    const Knife* k = Gpm() ? Gpm()->currentKnife.get() : nullptr;
    return k && !k->isFire && k->transform().localPosition.y > -0.001f;
}

// Waits for a knife in hand and throws it.
bool Throw(App& app, std::string& why) {
    if (!RunUntil(app, KnifeReady, 5)) {
        why = "no knife came into the hand";
        return false;
    }
    Gpm()->ThrowOnPress();
    return true;
}

// Plays with the autoplay player until the wheel holds `hits` knives, then lets the next knife
// slide in.
bool PlayHits(App& app, std::size_t hits, std::string& why) {
    EnableAutoplay(app, 3);
    const bool got = RunUntil(app, [hits] {
        const Circle* c = Gpm() ? Gpm()->currentCircle.get() : nullptr;
        return c && c->hitedKnife.size() >= hits;
    }, 20);
    if (Autoplay* a = Autoplay::instance) app.Destroy(&a->object());
    if (!got) {
        why = "the autoplay player did not stick the knives";
        return false;
    }
    Run(app, 0.25);
    return true;
}

// A first throw into a knife that stands where it lands.
bool Fail(App& app, std::string& why) {
    if (!LoadGame(app, why)) return false;
    Gpm()->circleTemplates[0] = MakeWheelTemplate(Standing(5, {90}), false);
    if (!Throw(app, why)) return false;
    if (!RunUntil(app, [] { return GameManager::isGameOver; }, 2)) {
        why = "the knife did not fail";
        return false;
    }
    return true;
}

// A boss stage of `look` (or a standing one-knife boss for the defeated panel).
bool BossStage(App& app, int boss, std::string& why) {
    if (!LoadGame(app, why)) return false;
    Gpm()->isDebug = true;
    Gpm()->cLevel = 5;
    Gpm()->upcomingBoss = boss;
    return true;
}

std::vector<Shot> MakeShots() {
    std::vector<Shot> shots;
    shots.push_back({"stage", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         return PlayHits(app, 3, why);
                     }});
    shots.push_back({"hit", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         if (!PlayHits(app, 2, why)) return false;
                         const std::size_t before = Gpm()->currentCircle->hitedKnife.size();
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [&] {
                                 const Circle* c = Gpm()->currentCircle.get();
                                 return GameManager::isGameOver || (c && c->hitedKnife.size() > before);
                             }, 2)) {
                             why = "the knife did not stick";
                             return false;
                         }
                         Run(app, 2 * FRAME);
                         return true;
                     }});
    shots.push_back({"failure", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 0.08);
                         return true;
                     }});
    shots.push_back({"offer", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 3);
                         return true;
                     }});
    shots.push_back({"offer-continued", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->OnShowAds();
                         Run(app, 1.5);  // the placeholder advertisement answers after a second
                         return true;
                     }});
    shots.push_back({"game-over", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->CancleAdsShow();
                         Run(app, 0.3);
                         return true;
                     }});
    shots.push_back({"boss-intro", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         Gpm()->isDebug = true;
                         Gpm()->cLevel = 4;
                         Gpm()->circleTemplates[3] = MakeWheelTemplate(Standing(1), false);
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [] { return Gpm()->bossFightStart && Gpm()->bossFightStart->activeSelf(); }, 4)) {
                             why = "the boss intro did not show";
                             return false;
                         }
                         Run(app, 0.6);
                         return true;
                     }});
    std::string error;
    if (!GameLevels::Current()) GameLevels::Load(error);  // the boss list comes from the level data
    const LevelSet* levels = GameLevels::Current();
    const std::size_t bosses = levels ? levels->BossTemplates.size() : 0;
    for (std::size_t i = 0; i < bosses; ++i) {
        const std::string look = levels->BossTemplates[i].BossTemplate.look;
        shots.push_back({"boss-" + look, [i](App& app, std::string& why) {
                             if (!BossStage(app, static_cast<int>(i), why)) return false;
                             Run(app, 1.2);
                             return true;
                         }});
    }
    shots.push_back({"boss-defeated", [](App& app, std::string& why) {
                         if (!BossStage(app, 0, why)) return false;
                         Gpm()->BossTemplates.resize(1);
                         Gpm()->BossTemplates[0].BossTemplate = MakeWheelTemplate(Standing(1), true);
                         if (!Throw(app, why)) return false;
                         if (!RunUntil(app, [] { return Gpm()->bossFightEnd && Gpm()->bossFightEnd->activeSelf(); }, 4)) {
                             why = "the boss defeated panel did not show";
                             return false;
                         }
                         Run(app, 0.3);
                         return true;
                     }});
    shots.push_back({"advertisement", [](App& app, std::string& why) {
                         if (!Fail(app, why)) return false;
                         Run(app, 1);
                         Gpm()->OnShowAds();
                         Run(app, 0.55);
                         return true;
                     }});
    shots.push_back({"apple-cut", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         Gpm()->circleTemplates[0] = MakeWheelTemplate(Standing(5, {}, {90}), false);
                         if (!Throw(app, why)) return false;
                         Run(app, 0.2);
                         return true;
                     }});
    shots.push_back({"pause", [](App& app, std::string& why) {
                         if (!LoadGame(app, why)) return false;
                         if (!PlayHits(app, 2, why)) return false;
                         Gpm()->Pause();
                         Run(app, 0.3);
                         return Gpm()->isPaused();
                     }});
    shots.push_back({"home", [](App& app, std::string& why) {
                         if (!app.LoadSceneNow(GamePlayManager::HOME_SCENE)) {
                             why = "the home scene did not load";
                             return false;
                         }
                         Run(app, 0.5);
                         return true;
                     }});
    return shots;
}

} // namespace

bool RunUntil(App& app, const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += FRAME) {
        if (done()) return true;
        app.Frame(FRAME);
    }
    return done();
}

void Run(App& app, double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += FRAME) app.Frame(FRAME);
}

const std::vector<Shot>& Shots() {
    static const std::vector<Shot> shots = MakeShots();
    return shots;
}

const Shot* Find(const std::string& name) {
    for (const Shot& s : Shots())
        if (s.name == name) return &s;
    return nullptr;
}

} // namespace skewer::Gallery
