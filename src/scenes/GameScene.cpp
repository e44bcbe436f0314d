#include "scenes/GameScene.hpp"

#include <string>

#include "ads/AdsController.hpp"
#include "game/Apple.hpp"
#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "game/KnifeCounter.hpp"
#include "game/SoundManager.hpp"
#include "platform/Art.hpp"
#include "platform/Audio.hpp"
#include "platform/Physics.hpp"
#include "platform/Render.hpp"
#include "platform/Ui.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/HighScoreLabel.hpp"

namespace skewer {
namespace {

namespace Order = GameSceneOrder;

const Color BACKDROP = Color::Hex(0x1B1F33);
const Color ACCENT = Color::Hex(0xFFC93C);
const Color GREEN = Color::Hex(0x3DBE5A);
const Color DIM = Color::Hex(0x0B0D18, 0.86f);
const Vec2 REFERENCE{1080, 1920};

// ---- effects (particle templates) ----

Template Effect(const char* name, std::function<void(ParticleSystem&)> setup) {
    return [name, setup](App& app) {
        Object* o = app.CreateObject(name);
        auto* ps = o->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        setup(*ps);
        return o;
    };
}

Template HitSpark() {
    return Effect("HitSpark", [](ParticleSystem& p) {
        p.sprite = GameArt::Spark();
        p.burstCount = 12;
        p.lifetime = 0.28f;
        p.startSpeed = {2.5f, 6};
        p.startSize = {0.1f, 0.22f};
        p.emissionAngle = -90;  // out of the wood, towards the thrower
        p.angleSpread = 160;
        p.startColor = Color::Hex(0xFFF4C2);
        p.colorOverLifetime = true;
        p.endColor = Color::Hex(0xFFB02E);
        p.endSizeScale = 0.3f;
        p.angularVelocity = {-360, 360};
        p.sortingOrder = Order::SPARK;
    });
}

// Authored for a wheel ten units across; the wheel scales it to its own size.
Template WoodSplash() {
    return Effect("WoodSplash", [](ParticleSystem& p) {
        p.sprite = GameArt::WoodChip();
        p.burstCount = 10;
        p.lifetime = 0.45f;
        p.startSpeed = {8, 18};
        p.startSize = {0.7f, 1.3f};
        p.shapeRadius = 4.6f;
        p.gravityModifier = 1.2f;
        p.startRotation = {0, 360};
        p.angularVelocity = {-540, 540};
        p.sortingOrder = Order::SPLASH;
    });
}

Template WoodBurst(bool blue) {
    return Effect(blue ? "BlueWoodSplat" : "WoodSplat", [blue](ParticleSystem& p) {
        p.sprite = blue ? GameArt::BlueWoodChip() : GameArt::WoodChip();
        p.burstCount = 46;
        p.lifetime = 1.3f;
        p.startSpeed = {2.5f, 9};
        p.startSize = {0.16f, 0.5f};
        p.shapeRadius = 1.1f;
        p.gravityModifier = 1.4f;
        p.startRotation = {0, 360};
        p.angularVelocity = {-720, 720};
        p.fadeOverLifetime = true;
        p.sortingOrder = Order::BURST;
    });
}

Template AppleSplat() {
    return Effect("AppleSplat", [](ParticleSystem& p) {
        p.sprite = GameArt::Juice();
        p.burstCount = 16;
        p.lifetime = 0.6f;
        p.startSpeed = {1.5f, 4.5f};
        p.startSize = {0.07f, 0.16f};
        p.gravityModifier = 0.9f;
        p.startColor = Color::Hex(0xFFF3B0);
        p.destroyWhenFinished = false;  // the apple removes itself
        p.sortingOrder = Order::BURST;
    });
}

// ---- UI helpers ----

UiRect* Rect(Component* c) { return c ? UiRect::Of(&c->object()) : nullptr; }

Text* Label(UiParent parent, const char* name, std::string text, int size, Color color, Vec2 anchor, Vec2 pos,
            Vec2 box = {900, 120}, bool bold = true) {
    Text* t = Ui::CreateText(parent, name, std::move(text), size, color, box);
    t->bold = bold;
    Rect(t)->Place(anchor, pos, box);
    return t;
}

Button* MakeButton(UiParent parent, const char* name, const char* label, Vec2 pos, Vec2 size, Color color,
                   std::function<void()> onClick) {
    Button* b = Ui::CreateButton(parent, name, label, size, color, std::move(onClick));
    b->object().GetComponent<UiImage>()->sprite = GameArt::Button();
    if (Object* l = b->object().FindChild("Label"))
        if (Text* t = l->GetComponent<Text>()) t->bold = true;
    Rect(b)->SetPosition(pos);
    return b;
}

// ---- the persistent services ----

void MakeSoundManager(App& app) {
    if (SoundManager::instance) return;
    Object* o = app.CreateObject("SoundManager");
    auto* sm = o->AddComponent<SoundManager>();
    Object* src = app.CreateObject("TimerSource", o);
    auto* source = src->AddComponent<AudioSource>();
    source->loop = true;
    sm->efxSource = source;
    sm->btnSfx = Synth::ButtonClick();
    sm->timeSfx = Synth::CountdownTick();
}

} // namespace

void EnsurePersistentServices(App& app) {
    MakeSoundManager(app);
    AdsController::Build(app);
}

// ---- templates ----

Template MakeWheelTemplate(const WheelData& data, bool boss) {
    return [data, boss](App& app) {
        Object* o = app.CreateObject("Circle");
        o->tag = "Wood";
        auto* sprite = o->AddComponent<SpriteRenderer>();
        sprite->sprite = boss ? GameArt::BossWheel(data.look) : GameArt::WoodWheel();
        sprite->sortingOrder = Order::WHEEL;
        o->AddComponent<CircleCollider>()->radius = GameArt::WHEEL_COLLIDER_RADIUS;
        auto* c = o->AddComponent<Circle>();
        c->totalKnife = data.totalKnife;
        c->RandomRotation = data.RandomRotation;
        c->RandomLevels = data.RandomLevels;
        c->isBoss = boss;
        c->woodSprite = GameArt::WoodWheel();
        c->blueWoodSprite = GameArt::BlueWoodWheel();
        c->hitParticle = HitSpark();
        c->splashParticle = WoodSplash();
        c->WoodSplatParticle = WoodBurst(false);
        c->BlueWoodSplatParticle = WoodBurst(true);
        c->woodHitSfx = Synth::WoodHit();
        c->LasthitSfx = Synth::LastHit();
        return o;
    };
}

Template MakeKnifeTemplate() {
    return [](App& app) {
        Object* o = app.CreateObject("Knife");
        o->tag = "Knife";
        auto* sprite = o->AddComponent<SpriteRenderer>();
        sprite->sprite = GameArt::Knife();
        sprite->sortingOrder = Order::KNIFE;
        auto* body = o->AddComponent<Rigidbody>();
        body->SetBodyType(BodyType::Kinematic);
        body->SetMass(KnifeBody::MASS);
        body->SetGravityScale(0);
        body->SetFreezeRotation(true);
        // Handle and the base of the blade; the blade above them sinks into the wood.
        auto* handle = o->AddComponent<BoxCollider>();
        handle->size = {0.22f, 0.66f};
        handle->offset = {0, -0.42f};
        auto* blade = o->AddComponent<BoxCollider>();
        blade->size = {0.3f, 0.14f};
        blade->offset = {0, KnifeBody::COLLIDER_TOP - 0.07f};
        handle->SetEnabled(false);
        blade->SetEnabled(false);
        auto* knife = o->AddComponent<Knife>();
        knife->speed = KnifeBody::SPEED;
        knife->knifeHitsfx = Synth::KnifeHit();
        knife->ThrowKnifeSfx = Synth::KnifeThrow();
        return o;
    };
}

Template MakeAppleTemplate() {
    return [](App& app) {
        Object* o = app.CreateObject("Apple");
        o->tag = "Apple";
        auto* sprite = o->AddComponent<SpriteRenderer>();
        sprite->sprite = GameArt::Apple();
        sprite->sortingOrder = Order::APPLE;
        auto* body = o->AddComponent<Rigidbody>();
        body->SetBodyType(BodyType::Kinematic);
        auto* trigger = o->AddComponent<CircleCollider>();
        trigger->radius = 0.22f;
        trigger->isTrigger = true;
        Object* splat = AppleSplat()(app);
        splat->transform().SetParent(o, false);
        auto* apple = o->AddComponent<Apple>();
        apple->Sprite = sprite;
        apple->splatApple = splat->GetComponent<ParticleSystem>();
        apple->appleHitSfx = Synth::AppleCut();
        return o;
    };
}

// ---- the scene ----

void BuildGameScene(App& app, const LevelSet& levels) {
    EnsurePersistentServices(app);

    Object* camObj = app.CreateObject("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = BACKDROP;

    {  // a soft vertical gradient behind everything
        Image img = Art::NewImage(8, 64);
        Art::FillRect(img, {0, 0}, {8, 64}, Art::LinearGradient({0, 0}, {0, 64}, Color::Hex(0x2E3658), Color::Hex(0x141727)));
        Object* bg = app.CreateObject("Background");
        auto* r = bg->AddComponent<SpriteRenderer>();
        r->sprite = Art::MakeSprite(std::move(img), "background");
        r->sortingOrder = Order::BACKGROUND;
        bg->transform().localScale = {300, 17};
    }

    Object* circleSpawn = app.CreateObject("CircleSpawnPoint");
    circleSpawn->transform().localPosition = {0, 1.6f};
    Object* knifeSpawn = app.CreateObject("KnifeSpawnPoint");
    knifeSpawn->transform().localPosition = {0, -3.3f};

    // ---- play screen ----
    Canvas* play = Ui::CreateCanvas(app, "PlayCanvas", REFERENCE, 0.5f, 0);
    Text* lblScore = Label(play, "lblScore", "0", 110, Color::White(), {0, 1}, {60, -50}, {500, 140});
    lblScore->alignment = TextAlign::Left;
    Text* lblStage = Label(play, "lblStage", "STAGE 1", 54, Color::White(), {0.5f, 1}, {0, -200}, {900, 80});
    UiRect* icons = Ui::CreateElement(play, "StageIcons", {420, 70});
    icons->Place({0.5f, 1}, {0, -300}, {420, 70});
    auto* row = icons->object().AddComponent<HorizontalLayout>();
    row->spacing = 26;
    row->childForceExpandHeight = false;
    row->childAlignment = ChildAlignment::MiddleCenter;
    std::vector<Ref<Object>> stageIcons;
    for (int i = 0; i < 5; ++i) {
        const bool boss = i == 4;
        UiImage* icon = Ui::CreateImage(icons, boss ? "BossIcon" : "StageIcon" + std::to_string(i),
                                        boss ? GameArt::BossIcon() : GameArt::StageIcon(), boss ? Vec2{64, 64} : Vec2{44, 44});
        icon->raycastTarget = false;
        stageIcons.emplace_back(&icon->object());
    }

    UiRect* counterRect = Ui::CreateElement(play, "KnifeCounter", {70, 900});
    counterRect->Place({0, 0}, {70, 150}, {70, 900});
    auto* column = counterRect->object().AddComponent<VerticalLayout>();
    column->spacing = 10;
    column->childForceExpandWidth = false;
    column->childAlignment = ChildAlignment::LowerCenter;
    auto* counter = counterRect->object().AddComponent<KnifeCounter>();
    counter->knifeIcon = [](App& a) {
        Object* o = a.CreateObject("KnifeIcon");
        UiRect::Of(o)->SetSize({34, 100});
        auto* img = o->AddComponent<UiImage>();
        img->sprite = GameArt::CounterIcon();
        img->raycastTarget = false;
        return o;
    };
    counter->activeColor = Color::White();
    counter->deactiveColor = Color::Hex(0x3A3F5C);

    // ---- panels ----
    Canvas* panels = Ui::CreateCanvas(app, "PanelCanvas", REFERENCE, 0.5f, 10);
    auto* gpmObj = app.CreateObject("GamePlayManager");
    auto* gpm = gpmObj->AddComponent<GamePlayManager>();

    // Boss intro banner: it shows over play and takes no presses.
    UiRect* intro = Ui::CreateElement(panels, "bossFightStart", {1080, 300});
    intro->Place({0.5f, 0.5f}, {0, 260}, {1080, 300});
    intro->SetAnchors({0, 0.5f}, {1, 0.5f});
    auto* introBg = intro->object().AddComponent<UiImage>();
    introBg->color = Color::Hex(0x8E1B1B, 0.88f);
    introBg->raycastTarget = false;
    Label(intro, "Title", "BOSS FIGHT!", 120, ACCENT, {0.5f, 0.5f}, {0, 20}, {1000, 160});
    Label(intro, "Sub", "get ready", 44, Color::White(), {0.5f, 0.5f}, {0, -85}, {1000, 60}, false);
    intro->object().SetActive(false);

    // Boss defeated.
    UiImage* bossEnd = Ui::CreatePanel(panels, "bossFightEnd", DIM);
    Label(bossEnd, "Title", "BOSS DEFEATED!", 100, ACCENT, {0.5f, 0.5f}, {0, 420}, {1000, 140});
    UiRect* bossPointsView = Ui::CreateElement(bossEnd, "bossPointsViewItem", {900, 220});
    bossPointsView->SetPosition({0, 120});
    Label(bossPointsView, "Caption", "POINTS EARNED", 44, Color::White(), {0.5f, 0.5f}, {0, 60}, {900, 70}, false);
    Text* bossPoints = Label(bossPointsView, "bossPointsItem", "0", 110, GREEN, {0.5f, 0.5f}, {0, -40}, {900, 140});
    bossPointsView->object().SetActive(false);
    Button* next = MakeButton(bossEnd, "nextButton", "NEXT", {0, -260}, {560, 150}, GREEN, [gpm] { gpm->BossFightEndNextClicked(); });
    Button* bossOk = MakeButton(bossEnd, "bossOkButton", "OK", {0, -260}, {560, 150}, GREEN, [gpm] { gpm->BossFightOkClicked(); });
    bossOk->object().SetActive(false);
    bossEnd->object().SetActive(false);

    // The continue offer.
    UiImage* offer = Ui::CreatePanel(panels, "adsShowView", DIM);
    Label(offer, "Title", "CONTINUE?", 110, Color::White(), {0.5f, 0.5f}, {0, 640}, {1000, 150});
    UiImage* ringBack = Ui::CreateImage(offer, "RingBack", GameArt::Ring(), {440, 440}, Color::Hex(0xFFFFFF, 0.15f));
    Rect(ringBack)->SetPosition({0, 220});
    ringBack->raycastTarget = false;
    UiImage* ring = Ui::CreateImage(offer, "adTimerImage", GameArt::Ring(), {440, 440}, ACCENT);
    Rect(ring)->SetPosition({0, 220});
    ring->fillMode = FillMode::Radial360;
    ring->raycastTarget = false;
    UiRect* glow = Ui::CreateElement(offer, "knifeGlowItem", {360, 360});
    glow->SetPosition({0, 220});
    Ui::CreateImage(glow, "Glow", GameArt::Glow(), {360, 360})->raycastTarget = false;
    UiImage* glowKnife = Ui::CreateImage(glow, "Knife", GameArt::Knife(), {72, 270});
    glowKnife->raycastTarget = false;
    Label(offer, "ScoreCaption", "SCORE", 44, Color::Hex(0xBBBBBB), {0.5f, 0.5f}, {0, -60}, {900, 60}, false);
    Text* offerScore = Label(offer, "adSocreLbl", "0", 100, Color::White(), {0.5f, 0.5f}, {0, -150}, {900, 130});
    UiRect* pointsView = Ui::CreateElement(offer, "pointsViewItem", {900, 200});
    pointsView->SetPosition({0, 220});
    Label(pointsView, "Caption", "POINTS EARNED", 44, Color::White(), {0.5f, 0.5f}, {0, 60}, {900, 70}, false);
    Text* offerPoints = Label(pointsView, "pointsItem", "0", 110, GREEN, {0.5f, 0.5f}, {0, -40}, {900, 140});
    pointsView->object().SetActive(false);
    Button* cont = MakeButton(offer, "continueButton", "CONTINUE", {0, -380}, {640, 160}, GREEN, [gpm] { gpm->OnShowAds(); });
    Button* noThanks =
        MakeButton(offer, "noThanksButton", "NO THANKS", {0, -600}, {480, 110}, Color::Hex(0x4A4F6A), [gpm] { gpm->CancleAdsShow(); });
    Button* ok = MakeButton(offer, "okButton", "OK", {0, -380}, {640, 160}, GREEN, [gpm] { gpm->AdShowSucessfully(); });
    ok->object().SetActive(false);
    offer->object().SetActive(false);

    // Game over.
    UiImage* over = Ui::CreatePanel(panels, "gameOverView", DIM);
    Text* newBest = Label(over, "newBestScore", "NEW BEST!", 80, ACCENT, {0.5f, 0.5f}, {0, 640}, {1000, 110});
    Text* overScore = Label(over, "gameOverSocreLbl", "0", 200, Color::White(), {0.5f, 0.5f}, {0, 440}, {1000, 240});
    Text* overStage = Label(over, "gameOverStageLbl", "Stage 1", 60, Color::White(), {0.5f, 0.5f}, {0, 260}, {1000, 90}, false);
    Text* best = Label(over, "BestLabel", "BEST 0", 48, Color::Hex(0xBBBBBB), {0.5f, 0.5f}, {0, 160}, {1000, 70}, false);
    best->object().AddComponent<HighScoreLabel>()->label = best;
    MakeButton(over, "RestartButton", "RESTART", {0, -160}, {640, 170}, GREEN, [gpm] { gpm->RestartGame(); });
    const struct {
        const char* name;
        const char* label;
        void (GamePlayManager::*action)();
    } side[] = {{"HomeButton", "HOME", &GamePlayManager::BackToHome},
                {"ShopButton", "SHOP", &GamePlayManager::OpenShop},
                {"SettingsButton", "SETTINGS", &GamePlayManager::SettingClick},
                {"ShareButton", "SHARE", &GamePlayManager::ShareClick}};
    for (int i = 0; i < 4; ++i) {
        auto action = side[i].action;
        Button* b = MakeButton(over, side[i].name, side[i].label, {-382.5f + 255.0f * static_cast<float>(i), -420}, {235, 120},
                               Color::Hex(0x4A90E2), [gpm, action] { (gpm->*action)(); });
        if (Object* l = b->object().FindChild("Label")) l->GetComponent<Text>()->fontSize = 36;
    }
    over->object().SetActive(false);

    // ---- the controller's scene values ----
    for (const WheelData& w : levels.circleTemplates) gpm->circleTemplates.push_back(MakeWheelTemplate(w, false));
    for (const BossData& b : levels.BossTemplates) gpm->BossTemplates.push_back({b.Bossname, MakeWheelTemplate(b.BossTemplate, true)});
    gpm->circleSpawnPoint = circleSpawn;
    gpm->knifeTemplate = MakeKnifeTemplate();
    gpm->KnifeSpawnPoint = knifeSpawn;
    gpm->knifeHeightByScreen = 0.1f;
    gpm->AppleTemplate = MakeAppleTemplate();
    gpm->lblScore = &lblScore->object();
    gpm->lblStage = &lblStage->object();
    gpm->stageIcons = stageIcons;
    gpm->stageIconActiveColor = ACCENT;
    gpm->stageIconNormalColor = Color::Hex(0xD5D8E8);
    gpm->bossFightStart = &intro->object();
    gpm->bossFightEnd = &bossEnd->object();
    gpm->nextButton = &next->object();
    gpm->bossOkButton = &bossOk->object();
    gpm->bossPointsViewItem = &bossPointsView->object();
    gpm->bossPointsItem = &bossPoints->object();
    gpm->bossFightStartSounds = {Synth::BossIntro()};
    gpm->bossFightEndSounds = {Synth::BossOutro()};
    gpm->adsShowView = &offer->object();
    gpm->adTimerImage = &ring->object();
    gpm->adSocreLbl = &offerScore->object();
    gpm->continueButton = &cont->object();
    gpm->noThanksButton = &noThanks->object();
    gpm->okButton = &ok->object();
    gpm->knifeGlowItem = &glow->object();
    gpm->pointsViewItem = &pointsView->object();
    gpm->pointsItem = &offerPoints->object();
    gpm->gameOverView = &over->object();
    gpm->gameOverSocreLbl = &overScore->object();
    gpm->gameOverStageLbl = &overStage->object();
    gpm->newBestScore = &newBest->object();
}

void BuildHomeScene(App& app) {
    EnsurePersistentServices(app);
    Object* camObj = app.CreateObject("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = BACKDROP;
    Canvas* canvas = Ui::CreateCanvas(app, "HomeCanvas", REFERENCE, 0.5f, 0);
    Label(canvas, "Title", "SKEWER DASH", 112, ACCENT, {0.5f, 0.5f}, {0, 520}, {1060, 180});
    UiImage* knife = Ui::CreateImage(canvas, "Knife", GameArt::Knife(), {96, 360});
    Rect(knife)->SetPosition({0, 170});
    Text* best = Label(canvas, "BestLabel", "BEST 0", 56, Color::White(), {0.5f, 0.5f}, {0, -120}, {1000, 80}, false);
    best->object().AddComponent<HighScoreLabel>()->label = best;
    Button* playButton = MakeButton(canvas, "PlayButton", "PLAY", {0, -360}, {600, 180}, GREEN, [&app] {
        if (SoundManager* sm = SoundManager::instance) sm->PlaybtnSfx();
        app.LoadScene(1);
    });
    (void)playButton;
}

} // namespace skewer
