/*
 * Builds the whole game scene in code. BuildGameScene makes the services, the camera, the
 * backdrop, the spawn points and the play canvas, then a panel canvas on which each builder lays
 * out a hidden panel and hands its objects to the one GamePlayManager. Wheels, knives and apples
 * are not created here: the controller gets templates, functions that make a new object when
 * called with the App. The controller must exist before the panel builders run, because their
 * buttons capture its pointer, and WireController runs last, taking the stage icons out of
 * PlayScreen.
 */
#include "scenes/GameScene.hpp"

#include <string>
#include <vector>

#include "ads/AdsController.hpp"
#include "game/Apple.hpp"
#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "game/KnifeCounter.hpp"
#include "game/SoundManager.hpp"
#include "services/Ads.hpp"
#include "engine/render/Art.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/render/Render.hpp"
#include "engine/ui/Ui.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameFeel.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"
#include "scenes/HighScoreLabel.hpp"

namespace skewer {
namespace {

namespace Order = GameSceneOrder;

const Color BACKDROP = GameArt::BACKDROP_COLOR;
using GameUi::ACCENT;
using GameUi::GREEN;
using GameUi::REFERENCE;

// ---- effects (particle templates) ----

Template Effect(const char* name, std::function<void(ParticleSystem&)> setup) {
    // Nothing is created until the template is called: setup runs inside the returned function, so
    // art and settings are fetched anew for each effect. The name is held as a bare pointer, so it
    // has to outlive the template; the callers here pass string literals.
    return [name, setup](App& app) {
        Object* o = app.CreateObject(name);
        auto* ps = o->AddComponent<ParticleSystem>();
        // Set before setup runs, so that an effect could still override it.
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

// Authored for a wheel ten units across; the wheel scales it to its own size. Chips of the wheel's
// own material: a boss's look, or the wood of the stage (blue on the stages that use blue wood).
Template WoodSplash(std::string look) {
    return Effect("WoodSplash", [look](ParticleSystem& p) {
        // The stage is read when the chips are created, not when the wheel's template is made, so
        // one template suits whatever stage it is used on. Only the last digit counts: stage 14
        // gives 4 and plain wood, stage 15 gives 5 and blue wood, stage 20 gives 0 and plain wood
        // again.
        if (!look.empty())
            p.sprite = GameArt::MaterialChip(look);
        else
            p.sprite = GameManager::Stage() % 10 >= 5 ? GameArt::BlueWoodChip() : GameArt::WoodChip();
        p.burstCount = 10;
        p.lifetime = 0.45f;
        p.startSpeed = {8, 18};
        p.startSize = {0.7f, 1.3f};
        // Just inside the rim of the ten-unit wheel, whose radius is 5. The sizes and speeds here
        // are in that same scale, so they look far larger than those of the other effects.
        p.shapeRadius = 4.6f;
        p.gravityModifier = 1.2f;
        p.startRotation = {0, 360};
        p.angularVelocity = {-540, 540};
        p.sortingOrder = Order::SPLASH;
    });
}

// The colour is fixed when the template is made, unlike WoodSplash, which asks for the stage when
// it is called. A wheel therefore carries both versions.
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

// ---- the persistent services ----

void MakeSoundManager(App& app) {
    // A sound manager that already exists is kept, so building the scene again does not add a
    // second one.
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
    // The wheel data is copied into the template, so the template may outlive the LevelSet it came
    // from. Each call makes a separate wheel with its own flash and its own Circle.
    return [data, boss](App& app) {
        Object* o = app.CreateObject("Circle");
        o->tag = "Wood";
        auto* sprite = o->AddComponent<SpriteRenderer>();
        sprite->sprite = boss ? GameArt::BossWheel(data.look) : GameArt::WoodWheel();
        sprite->sortingOrder = Order::WHEEL;
        o->AddComponent<CircleCollider>()->radius = GameArt::WHEEL_COLLIDER_RADIUS;
        // The hit flash: a white disc over the wheel, turning with it, shown faded out.
        Object* flash = app.CreateObject("Flash", o);
        auto* flashSprite = flash->AddComponent<SpriteRenderer>();
        flashSprite->sprite = GameArt::WheelFlash();
        flashSprite->sortingOrder = Order::WHEEL;
        // Hidden through opacity and not by switching the object off, so a flash only has to raise
        // the opacity.
        flash->opacity = 0;
        auto* c = o->AddComponent<Circle>();
        c->totalKnife = data.totalKnife;
        c->RandomRotation = data.RandomRotation;
        c->RandomLevels = data.RandomLevels;
        c->isBoss = boss;
        c->woodSprite = GameArt::WoodWheel();
        c->blueWoodSprite = GameArt::BlueWoodWheel();
        c->hitParticle = HitSpark();
        // The look counts for bosses only. A plain wheel passes an empty string, which sends
        // WoodSplash to the chips chosen by stage.
        c->splashParticle = WoodSplash(boss ? data.look : std::string());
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
        // The box reaches from -0.75 to -0.09 in the knife's own units: 0.33 either side of its
        // centre at -0.42.
        handle->size = {0.22f, 0.66f};
        handle->offset = {0, -0.42f};
        auto* blade = o->AddComponent<BoxCollider>();
        blade->size = {0.3f, 0.14f};
        // The offset is the centre of a box 0.14 high, so taking off half of that, 0.07, puts its
        // upper edge exactly at COLLIDER_TOP. Change the height and the 0.07 has to change with
        // it.
        blade->offset = {0, KnifeBody::COLLIDER_TOP - 0.07f};
        // Both colliders start switched off, so a new knife touches nothing until they are
        // enabled.
        handle->SetEnabled(false);
        blade->SetEnabled(false);
        auto* knife = o->AddComponent<Knife>();
        // The streak behind a flying knife, from its handle's end downwards.
        Object* trail = app.CreateObject("Trail", o);
        trail->transform().localPosition = {0, -0.72f};
        auto* trailSprite = trail->AddComponent<SpriteRenderer>();
        trailSprite->sprite = GameArt::Trail();
        trailSprite->sortingOrder = Order::KNIFE;
        trailSprite->color = Color{1, 1, 1, 0.5f};
        trail->opacity = 0;
        // KnifeTrail gets the child object itself, because showing and hiding the streak works on
        // that object and not on the knife.
        o->AddComponent<KnifeTrail>()->trail = trail;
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
        // A trigger reports an overlap without pushing back, so a knife can cut the apple without
        // being stopped by it.
        trigger->isTrigger = true;
        // Two calls in one: AppleSplat returns the template, and the second pair of brackets runs
        // it at once. The splat is thus made together with its apple and hangs under it, ready for
        // Apple to play through splatApple.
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

namespace {

Object* BuildCamera(App& app) {
    Object* camObj = app.CreateObject("Main Camera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->orthographicSize = 5;
    cam->backgroundColor = BACKDROP;
    cam->stageAspect = STAGE_ASPECT;
    return camObj;
}

// The backdrop: a glow behind the wheel fading to dark edges, and a slowly drifting pattern.
void BuildBackdrop(App& app) {
    Object* bg = app.CreateObject("Background");
    auto* r = bg->AddComponent<SpriteRenderer>();
    r->sprite = GameArt::Background();
    r->sortingOrder = Order::BACKGROUND;
    // Marks on a staggered grid wide and tall enough for any window shape; the grid drifts one
    // period in 12 s, over and over, so the layer seems to drift for ever.
    Object* pattern = app.CreateObject("BackgroundPattern");
    // The grid has 11 rows of 9 marks, 99 in all, and every one is a child of the pattern object,
    // so a single tween moves them together.
    for (int row = -5; row <= 5; ++row)
        for (int col = -4; col <= 4; ++col) {
            Object* mark = app.CreateObject("Mark", pattern);
            // Odd rows are set half a period to the right. The test is "not 0" because in C++ a
            // negative odd number leaves -1: row -5 gives -1, and comparing with 1 would miss the
            // odd rows below the middle.
            const float shift = (row % 2 != 0) ? PATTERN_PERIOD * 0.5f : 0.0f;
            mark->transform().localPosition = {static_cast<float>(col) * PATTERN_PERIOD + shift, static_cast<float>(row) * PATTERN_PERIOD};
            mark->transform().localScale = {2, 2};
            auto* p = mark->AddComponent<SpriteRenderer>();
            p->sprite = GameArt::PatternMark();
            p->sortingOrder = Order::BACKGROUND + 1;
        }
    // The start and the end of the drift have to match the grid, or the restart would show as a
    // jump. The layer moves up one period and right by half of one, which puts each row where the
    // row above it began: the mark of row 0, column 0 ends at half a period across and 0 up, just
    // where row 1, column 0 started. Changing the stagger or either end of the move breaks this.
    pattern->transform().localPosition = {0, -PATTERN_PERIOD};
    Tween::LocalMove(pattern, {PATTERN_PERIOD * 0.5f, 0}, 12).SetLoops(-1, LoopType::Restart);
}

// The play screen's labels and marks, handed to the controller once it exists.
struct PlayScreen {
    Canvas* canvas = nullptr;
    Text* score = nullptr;
    Text* stage = nullptr;
    // WireController moves this list into the controller, so it must not be read after that.
    std::vector<Ref<Object>> stageIcons;
    UiImage* failFlash = nullptr;
};

// Makes four stage icons and, at index 4, the larger boss icon, in one centred row. The icons need
// 328 of the row's 420 units: 4 x 40, plus 64, plus 4 gaps of 26. The returned order is the order
// on screen, and the controller receives the list as it is.
std::vector<Ref<Object>> BuildStageIcons(Canvas* play) {
    UiRect* icons = Ui::CreateElement(play, "StageIcons", {420, 64});
    icons->Place({0.5f, 1}, {0, -HUD_STAGE_ICONS}, {420, 64});
    auto* row = icons->object().AddComponent<HorizontalLayout>();
    row->spacing = 26;
    row->childForceExpandHeight = false;
    row->childAlignment = ChildAlignment::MiddleCenter;
    std::vector<Ref<Object>> stageIcons;
    for (int i = 0; i < 5; ++i) {
        const bool boss = i == 4;
        UiImage* icon = Ui::CreateImage(icons, boss ? "BossIcon" : "StageIcon" + std::to_string(i),
                                        boss ? GameArt::BossIcon() : GameArt::StageIcon(), boss ? Vec2{64, 64} : Vec2{40, 40});
        // A mark that is not a button lets presses through to what lies under it. The other plain
        // pictures of this scene are set the same way.
        icon->raycastTarget = false;
        stageIcons.emplace_back(&icon->object());
    }
    return stageIcons;
}

// The column is filled from its lower end with icons that KnifeCounter makes from the template
// given here. Eight icons take 870 of the 900 units of height, 8 x 100 plus 7 gaps of 10; a ninth
// would need 980.
void BuildKnifeCounter(Canvas* play) {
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
}

PlayScreen BuildPlayScreen(App& app) {
    PlayScreen screen;
    Canvas* play = Ui::CreateCanvas(app, "PlayCanvas", REFERENCE, 0.5f, 0);
    play->fitStage = true;
    play->reachWindowEdges = true;  // the score and the stage at the window's top in a tall window
    screen.canvas = play;
    screen.score = GameUi::Title(play, "lblScore", "0", 104, Color::White(), {0, 1}, {60, -40}, {420, 130});
    screen.score->alignment = TextAlign::Left;
    screen.stage = GameUi::Title(play, "lblStage", "STAGE 1", 50, Color::White(), {0.5f, 1}, {0, -HUD_STAGE_LABEL}, {640, 70});
    screen.stageIcons = BuildStageIcons(play);
    BuildKnifeCounter(play);

    // The red sheet of a failed throw, over the whole window and faded out until then.
    UiImage* failFlash = Ui::CreateImage(play, "FailFlash", nullptr, {100, 100}, Color::Hex(0xE53935, 0.42f));
    // The negative margin carries the sheet 4000 units past the canvas on every side, so that it
    // also covers the parts of the window outside the stage. The 100 by 100 size given at creation
    // no longer matters after this.
    Rect(failFlash)->Stretch(-4000);
    failFlash->raycastTarget = false;
    // The sheet stays active and is hidden by opacity alone. Its colour has an alpha of 0.42 of
    // its own, so even at full opacity play shows through the red.
    failFlash->object().opacity = 0;
    screen.failFlash = failFlash;
    return screen;
}

// Boss intro banner: it slides in over play, names the boss and takes no presses.
void BuildBossIntro(Canvas* panels, GamePlayManager* gpm) {
    UiRect* intro = Ui::CreateElement(panels, "bossFightStart", {1080, 360});
    intro->Place({0.5f, 0.5f}, {0, 300}, {1080, 360});
    // Two layers: the controller switches the outer element on and off, and the inner one carries
    // SlideIn, which starts the slide whenever it is enabled. The slide moves only the inner
    // banner, so the outer element keeps its place.
    UiRect* slide = Ui::CreateElement(intro, "Banner", {1080, 360});
    slide->Stretch();
    slide->object().AddComponent<SlideIn>();
    auto* introBg = Ui::CreateImage(slide, "Ribbon", UiArt::Button(), {1180, 330}, Color::Hex(0xD93A32));
    introBg->raycastTarget = false;
    GameUi::Title(slide, "Title", "BOSS FIGHT!", 120, ACCENT, {0.5f, 0.5f}, {0, 50}, {1000, 150});
    // Empty until a boss is met; the name is written through bossIntroName.
    Text* bossName = GameUi::Title(slide, "BossName", "", 76, Color::White(), {0.5f, 0.5f}, {0, -75}, {1000, 100});
    intro->object().SetActive(false);
    gpm->bossFightStart = &intro->object();
    gpm->bossIntroName = &bossName->object();
}

// NEXT and OK lie on the same spot, {0, -250}, so only one of them may be active at a time. The
// panel starts with NEXT shown and with OK and the earned points hidden, and the controller gets
// all three objects to swap them.
void BuildBossDefeated(Canvas* panels, GamePlayManager* gpm) {
    UiRect* bossEnd = GameUi::ModalPanel(panels, "bossFightEnd");
    bossEnd->object().AddComponent<GameUi::PressGuard>();
    GameUi::Card(bossEnd, "Card", {0, 60}, {900, 900});
    GameUi::Title(bossEnd, "Title", "BOSS DEFEATED!", 96, ACCENT, {0.5f, 0.5f}, {0, 400}, {1000, 140});
    UiImage* trophy = Ui::CreateImage(bossEnd, "BossIcon", GameArt::BossIcon(), {200, 200}, Color::Hex(0xFFFFFF, 0.9f));
    trophy->raycastTarget = false;
    Rect(trophy)->SetPosition({0, 190});
    UiRect* bossPointsView = Ui::CreateElement(bossEnd, "bossPointsViewItem", {900, 220});
    bossPointsView->SetPosition({0, -10});
    GameUi::Body(bossPointsView, "Caption", "POINTS EARNED", 44, Color::Hex(0xD5D8E8), {0.5f, 0.5f}, {0, 60}, {900, 70}, true);
    Text* bossPoints = GameUi::Title(bossPointsView, "bossPointsItem", "0", 120, GREEN, {0.5f, 0.5f}, {0, -40}, {900, 150});
    bossPointsView->object().SetActive(false);
    Button* next = GameUi::MakeButton(bossEnd, "nextButton", "NEXT", {0, -250}, {560, 150}, GREEN, [gpm] { gpm->BossFightEndNextClicked(); });
    GameUi::AddVideoMark(next);  // NEXT plays a points video
    Button* bossOk = GameUi::MakeButton(bossEnd, "bossOkButton", "OK", {0, -250}, {560, 150}, GREEN, [gpm] { gpm->BossFightOkClicked(); });
    bossOk->object().SetActive(false);
    bossEnd->object().SetActive(false);
    gpm->bossFightEnd = &bossEnd->object();
    gpm->nextButton = &next->object();
    gpm->bossOkButton = &bossOk->object();
    gpm->bossPointsViewItem = &bossPointsView->object();
    gpm->bossPointsItem = &bossPoints->object();
}

// The countdown ring of the continue offer, with the faint knife behind its seconds.
struct OfferRing {
    // Holds everything of the countdown, so that the ring, the glow and the number can be hidden
    // in one step when another view takes their place.
    UiRect* group;
    UiImage* ring;
    UiRect* glow;
    Text* seconds;
};

OfferRing BuildOfferRing(UiRect* offer) {
    UiRect* ringGroup = Ui::CreateElement(offer, "Countdown", {440, 440});
    ringGroup->SetPosition({0, 330});
    // The same ring art at the same size, but faint, so the full circle stays visible where the
    // coloured ring above it is no longer filled.
    UiImage* ringBack = Ui::CreateImage(ringGroup, "RingBack", UiArt::Ring(), {440, 440}, Color::Hex(0xFFFFFF, 0.15f));
    ringBack->raycastTarget = false;
    UiImage* ring = Ui::CreateImage(ringGroup, "adTimerImage", UiArt::Ring(), {440, 440}, ACCENT);
    // This one image has two users: the controller gets it as adTimerImage, and CountdownSeconds
    // reads the time left from it. The number therefore follows the ring and keeps no clock of its
    // own.
    ring->fillMode = FillMode::Radial360;
    ring->raycastTarget = false;
    UiRect* glow = Ui::CreateElement(ringGroup, "knifeGlowItem", {360, 360});
    Ui::CreateImage(glow, "Glow", GameArt::Glow(), {360, 360})->raycastTarget = false;
    UiImage* glowKnife = Ui::CreateImage(glow, "Knife", GameArt::Knife(), {60, 225}, Color::Hex(0xFFFFFF, 0.35f));
    glowKnife->raycastTarget = false;
    Text* seconds = GameUi::Title(ringGroup, "SecondsLeft", "10", 170, Color::White(), {0.5f, 0.5f}, {0, 0}, {360, 200});
    seconds->fixedDigits = true;
    return {ringGroup, ring, glow, seconds};
}

// Several parts share a place and take turns. The ring, the points earned and the no-points text
// all sit at {0, 330}, and CONTINUE and OK both sit at {0, -190}. The offer starts with the ring,
// CONTINUE and NO THANKS showing and the others switched off; whoever shows one of a group must
// hide the rest of it.
void BuildContinueOffer(Canvas* panels, GamePlayManager* gpm) {
    UiRect* offer = GameUi::ModalPanel(panels, "adsShowView");
    offer->object().AddComponent<GameUi::PressGuard>();
    GameUi::Card(offer, "Card", {0, 140}, {900, 1130});
    GameUi::Title(offer, "Title", "CONTINUE?", 110, Color::White(), {0.5f, 0.5f}, {0, 630}, {1000, 150});
    const OfferRing ring = BuildOfferRing(offer);
    GameUi::Body(offer, "ScoreCaption", "SCORE", 44, Color::Hex(0xBBBFD6), {0.5f, 0.5f}, {0, 60}, {900, 60}, true);
    Text* offerScore = GameUi::Title(offer, "adSocreLbl", "0", 100, Color::White(), {0.5f, 0.5f}, {0, -25}, {900, 130});
    UiRect* pointsView = Ui::CreateElement(offer, "pointsViewItem", {900, 200});
    pointsView->SetPosition({0, 330});
    GameUi::Body(pointsView, "Caption", "POINTS EARNED", 44, Color::Hex(0xD5D8E8), {0.5f, 0.5f}, {0, 60}, {900, 70}, true);
    Text* offerPoints = GameUi::Title(pointsView, "pointsItem", "0", 120, GREEN, {0.5f, 0.5f}, {0, -40}, {900, 150});
    pointsView->object().SetActive(false);
    // In the ring's place once a continue paid nothing.
    UiRect* noPointsView = Ui::CreateElement(offer, "noPointsView", {820, 400});
    noPointsView->SetPosition({0, 330});
    GameUi::Title(noPointsView, "Caption", "NO POINTS THIS TIME", 64, GameUi::ACCENT, {0.5f, 1}, {0, 0}, {820, 90});
    Text* noPointsText = GameUi::Body(noPointsView, "Text", "", 44, Color::White(), {0.5f, 1}, {0, -110}, {780, 280});
    noPointsText->wrap = true;
    noPointsText->verticalAlignment = TextVAlign::Top;
    noPointsView->object().SetActive(false);
    Button* cont = GameUi::MakeButton(offer, "continueButton", "CONTINUE", {0, -190}, {640, 160}, GREEN, [gpm] { gpm->OnShowAds(); });
    GameUi::AddVideoMark(cont);
    Button* noThanks =
        GameUi::MakeButton(offer, "noThanksButton", "NO THANKS", {0, -350}, {460, 110}, GameUi::MUTED, [gpm] { gpm->CancleAdsShow(); });
    Button* ok = GameUi::MakeButton(offer, "okButton", "OK", {0, -190}, {640, 160}, GREEN, [gpm] { gpm->AdShowSucessfully(); });
    ok->object().SetActive(false);
    // It sits on the offer itself, so it runs only while the offer is shown. Its references are
    // filled in before the offer is switched off below, as its OnDisable restores the ring and may
    // be called by that switch.
    auto* countdown = offer->object().AddComponent<CountdownSeconds>();
    countdown->ring = ring.ring;
    countdown->ringGroup = &ring.group->object();
    countdown->okButton = &ok->object();
    countdown->label = ring.seconds;
    countdown->pointsView = &pointsView->object();
    countdown->noPointsView = &noPointsView->object();
    countdown->noPointsText = noPointsText;
    offer->object().SetActive(false);
    gpm->adsShowView = &offer->object();
    gpm->adTimerImage = &ring.ring->object();
    gpm->adSocreLbl = &offerScore->object();
    gpm->continueButton = &cont->object();
    gpm->noThanksButton = &noThanks->object();
    // The OK button is known to both the controller and CountdownSeconds, so a change to how it is
    // shown has to be checked in both.
    gpm->okButton = &ok->object();
    gpm->knifeGlowItem = &ring.glow->object();
    gpm->pointsViewItem = &pointsView->object();
    gpm->pointsItem = &offerPoints->object();
}

void BuildGameOver(Canvas* panels, GamePlayManager* gpm) {
    UiRect* over = GameUi::ModalPanel(panels, "gameOverView");
    over->object().AddComponent<GameUi::PressGuard>();
    GameUi::Card(over, "Card", {0, 330}, {900, 760});
    // Active from the start and hidden only by its panel, so the controller has to switch it on or
    // off through newBestScore to suit each result.
    Text* newBest = GameUi::Title(over, "newBestScore", "NEW BEST!", 80, ACCENT, {0.5f, 0.5f}, {0, 630}, {1000, 110});
    GameUi::Body(over, "ScoreCaption", "SCORE", 44, Color::Hex(0xBBBFD6), {0.5f, 0.5f}, {0, 530}, {900, 60}, true);
    Text* overScore = GameUi::Title(over, "gameOverSocreLbl", "0", 200, Color::White(), {0.5f, 0.5f}, {0, 400}, {1000, 230});
    Text* overStage = GameUi::Title(over, "gameOverStageLbl", "Stage 1", 64, Color::White(), {0.5f, 0.5f}, {0, 240}, {1000, 90});
    Text* best = GameUi::Body(over, "BestLabel", "BEST 0", 46, Color::Hex(0xBBBFD6), {0.5f, 0.5f}, {0, 150}, {1000, 70}, true);
    // The best score does not pass through the controller: HighScoreLabel sits on the text and is
    // given that same text to fill.
    best->object().AddComponent<HighScoreLabel>()->label = best;
    GameUi::MakeButton(over, "RestartButton", "RESTART", {0, -150}, {640, 170}, GREEN, [gpm] { gpm->RestartGame(); });
    // Each row pairs a button's name and label with the controller method it calls. The loop below
    // counts to a fixed 4, so a fifth row would need a new bound and new spacing.
    const struct {
        const char* name;
        const char* label;
        void (GamePlayManager::*action)();
    } side[] = {{"HomeButton", "HOME", &GamePlayManager::BackToHome},
                {"ShopButton", "SHOP", &GamePlayManager::OpenShop},
                {"SettingsButton", "SETTINGS", &GamePlayManager::SettingClick},
                {"ShareButton", "SHARE", &GamePlayManager::ShareClick}};
    for (int i = 0; i < 4; ++i) {
        // Copied out of the table because the table is a local that is gone by the time the button
        // is pressed; the button keeps the copy.
        auto action = side[i].action;
        // The centres fall at -382.5, -127.5, 127.5 and 382.5. With buttons 235 wide, steps of 255
        // leave gaps of 20, and the row spans -500 to 500, centred on the panel.
        Button* b = GameUi::MakeButton(over, side[i].name, side[i].label, {-382.5f + 255.0f * static_cast<float>(i), -330},
                                       {235, 120}, GameUi::BLUE, [gpm, action] { (gpm->*action)(); });
        // If the button has no child of that name, its text simply keeps the size MakeButton gave
        // it.
        if (Object* l = b->object().FindChild("Label")) l->GetComponent<Text>()->fontSize = 38;
    }
    over->object().SetActive(false);
    gpm->gameOverView = &over->object();
    gpm->gameOverSocreLbl = &overScore->object();
    gpm->gameOverStageLbl = &overStage->object();
    gpm->newBestScore = &newBest->object();
}

// The pause button at the play screen's top right, and the pause panel it opens.
void BuildPause(Canvas* play, Canvas* panels, GamePlayManager* gpm) {
    // The button belongs to the play canvas and its panel to the panel canvas, which is why this
    // builder takes both. The position given here is only a placeholder, since Place below anchors
    // the button to the top right corner.
    Button* button = GameUi::MakeButton(play, "pauseButton", "", {0, 0}, {110, 110}, GameUi::MUTED, [gpm] { gpm->Pause(); });
    Rect(button)->Place({1, 1}, {-80, -190}, {110, 110});  // under the apple count
    // The button has no text; two bars draw the pause sign. Each is 18 wide, so they cover -26 to
    // -8 and 8 to 26, with a gap of 16 between them.
    for (float x : {-17.0f, 17.0f}) {
        UiImage* bar = Ui::CreateImage(button, "Bar", nullptr, {18, 54}, Color::White());
        bar->raycastTarget = false;
        Rect(bar)->SetPosition({x, 6});
    }
    UiRect* view = GameUi::ModalPanel(panels, "pauseView");
    GameUi::Card(view, "Card", {0, 160}, {900, 820});
    GameUi::Title(view, "Title", "PAUSED", 110, Color::White(), {0.5f, 0.5f}, {0, 450}, {1000, 150});
    GameUi::MakeButton(view, "resumeButton", "RESUME", {0, 250}, {600, 160}, GREEN, [gpm] { gpm->Resume(); });
    // HOME and SETTINGS call the same controller methods as on the game over panel, so a change to
    // either method reaches both places.
    GameUi::MakeButton(view, "pauseHomeButton", "HOME", {0, 70}, {600, 130}, GameUi::BLUE, [gpm] { gpm->BackToHome(); });
    GameUi::MakeButton(view, "pauseSettingsButton", "SETTINGS", {0, -90}, {600, 130}, GameUi::BLUE, [gpm] { gpm->SettingClick(); });
    view->object().SetActive(false);
    gpm->pauseButton = &button->object();
    gpm->pauseView = &view->object();
}

// The controller's wheels, knives and apples, where they spawn, and the play screen it drives.
void WireController(GamePlayManager* gpm, const LevelSet& levels, Object* circleSpawn, Object* knifeSpawn, PlayScreen& play) {
    // The templates are appended in the order of the level data, so an index means the same wheel
    // in both lists. This expects a new controller: a second call on the same one would add every
    // wheel and boss twice.
    for (const WheelData& w : levels.circleTemplates) gpm->circleTemplates.push_back(MakeWheelTemplate(w, false));
    // The boss's name travels beside its template, as the wheel object itself does not carry it.
    for (const BossData& b : levels.BossTemplates) gpm->BossTemplates.push_back({b.Bossname, MakeWheelTemplate(b.BossTemplate, true)});
    gpm->circleSpawnPoint = circleSpawn;
    gpm->knifeTemplate = MakeKnifeTemplate();
    gpm->KnifeSpawnPoint = knifeSpawn;
    gpm->knifeHeightByScreen = 0.1f;
    gpm->AppleTemplate = MakeAppleTemplate();
    gpm->lblScore = &play.score->object();
    gpm->lblStage = &play.stage->object();
    gpm->stageIcons = std::move(play.stageIcons);
    gpm->stageIconActiveColor = ACCENT;
    gpm->stageIconNormalColor = Color::Hex(0xD5D8E8);
    gpm->bossFightStartSounds = {Synth::BossIntro()};
    gpm->bossFightEndSounds = {Synth::BossOutro()};
}

} // namespace

// The level data is needed only during this call, because the wheel templates hold copies of what
// they use.
void BuildGameScene(App& app, const LevelSet& levels) {
    EnsurePersistentServices(app);
    Object* camObj = BuildCamera(app);
    BuildBackdrop(app);

    // The spawn points are empty objects that only mark a position; the controller is given the
    // objects, not their coordinates.
    Object* circleSpawn = app.CreateObject("CircleSpawnPoint");
    circleSpawn->transform().localPosition = {0, WHEEL_Y};
    Object* knifeSpawn = app.CreateObject("KnifeSpawnPoint");
    knifeSpawn->transform().localPosition = {0, KNIFE_Y};

    PlayScreen play = BuildPlayScreen(app);

    // The panels over play, and the controller that shows them.
    Canvas* panels = Ui::CreateCanvas(app, "PanelCanvas", REFERENCE, 0.5f, 10);
    // Unlike the play canvas, this one does not set reachWindowEdges, so the panels keep to the
    // stage in a tall window.
    panels->fitStage = true;
    auto* gpmObj = app.CreateObject("GamePlayManager");
    auto* gpm = gpmObj->AddComponent<GamePlayManager>();

    auto* feel = gpmObj->AddComponent<GameFeel>();
    feel->cameraObject = camObj;
    feel->failFlash = play.failFlash;
    // The apple flies on the play canvas, where the score is too, and so passes beneath any open
    // panel.
    feel->flyLayer = UiRect::Of(&play.canvas->object());

    BuildBossIntro(panels, gpm);
    BuildBossDefeated(panels, gpm);
    BuildContinueOffer(panels, gpm);
    BuildGameOver(panels, gpm);
    BuildPause(play.canvas, panels, gpm);
    WireController(gpm, levels, circleSpawn, knifeSpawn, play);
}

} // namespace skewer
