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
#include "accounts/AuthController.hpp"
#include "economy/AccountManager.hpp"
#include "game/SettingUI.hpp"
#include "services/Ads.hpp"
#include "shell/PopupManager.hpp"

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

// The home screen, settled, as the player first sees it.
bool Home(App& app, std::string& why) {
    if (!app.LoadSceneNow(GamePlayManager::HOME_SCENE)) {
        why = "the home scene did not load";
        return false;
    }
    Run(app, 0.5);
    if (Object* howTo = app.Find("howToPopup")) howTo->SetActive(false);
    if (PopupManager* popup = PopupManager::instance; popup && popup->IsShown()) popup->Action_CLOSE();
    return true;
}

bool Open(App& app, const char* name, std::string& why) {
    Object* o = nullptr;
    for (auto& candidate : app.objects())  // hidden ones too
        if (candidate->name == name && !candidate->destroyRequested()) o = candidate.get();
    if (!o) {
        why = std::string("no ") + name + " in the home scene";
        return false;
    }
    o->SetActive(true);
    Run(app, 0.4);
    return true;
}

// A signed-in player's account as the device keeps it.
User GalleryAccount() {
    User user;
    user.Email = "sam.player@example.com";
    user.Username = "sam_plays";
    user.provider = "email";
    user.EmailConfirmed = true;
    user.NumberOfRefferals = 3;
    return user;
}

// The home screen's popups, settings screens, account pages and the banner of the advertising
// stand-in over it (the offerwall and the account chooser come with their own window tests).
void AddScreenShots(std::vector<Shot>& shots) {
    struct PopupShot {
        const char* name;
        PopupType type;
        const char* title;
        const char* body;
        IconStyle icon;
    };
    static const PopupShot popups[] = {
        {"popup-info", PopupType::Info, "Oops..", "The requested user does not exist. Please create an account first.",
         IconStyle::NONE},
        {"popup-question", PopupType::Question, "Confirm Sign Out?",
         "If you sign out, any unsaved game progress or points will be deleted. Make sure your points are synchronized "
         "before signing out.",
         IconStyle::CONFUSED},
        {"popup-rating", PopupType::Rating, "100 Free Points!", "", IconStyle::HAPPY},
    };
    for (const PopupShot& p : popups)
        shots.push_back({p.name, [&p](App& app, std::string& why) {
                             if (!Home(app, why)) return false;
                             PopupManager* popup = PopupManager::instance;
                             if (!popup) {
                                 why = "the home scene has no popup";
                                 return false;
                             }
                             popup->ShowPopup(p.type, p.title, p.body, nullptr, nullptr, nullptr, nullptr, nullptr, p.icon);
                             Run(app, 0.4);
                             return popup->IsShown();
                         }});
    shots.push_back({"settings", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         if (SettingUI* settings = SettingUI::intance) settings->ShowUI();
                         Run(app, 0.4);
                         return true;
                     }});
    shots.push_back({"options", [](App& app, std::string& why) { return Home(app, why) && Open(app, "OptionsPanel", why); }});
    shots.push_back({"sign-in", [](App& app, std::string& why) {
                         if (!Home(app, why) || !Open(app, "accountLoginPage", why)) return false;
                         // An address longer than its field: it scrolls inside it.
                         if (AuthController* auth = AuthController::instance; auth && auth->login_email) {
                             auth->login_email->ActivateInputField();
                             auth->login_email->SetText("a.rather.long.address.for.a.field@example.com");
                         }
                         Run(app, 0.2);
                         return true;
                     }});
    shots.push_back({"account", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         AccountManager::saveLocalAccountData(GalleryAccount());
                         return Open(app, "accountPage", why);
                     }});
    shots.push_back({"banner", [](App& app, std::string& why) {
                         if (!Home(app, why)) return false;
                         AdsService* ads = Ads::Service();
                         if (!ads) {
                             why = "no advertising layer";
                             return false;
                         }
                         ads->Initialize([] {});
                         Run(app, 1.5);
                         ads->ShowBanner(BannerPosition::BOTTOM, BannerType::Banner);
                         Run(app, 0.3);
                         return app.Find("SimulatedBanner") != nullptr || (why = "no banner came", false);
                     }});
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
    AddScreenShots(shots);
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
