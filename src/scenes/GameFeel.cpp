/*
 * Adds the visual reactions to play: screen shake, flashes, the cut apple, the knife's trail, a
 * sliding panel and the continue countdown. GameFeel listens to events of the circle, knife and
 * apple; its handlers start tweens and record a shake, which LateUpdate turns into a camera offset
 * frame by frame. The other components work by themselves and read the state of their own object
 * or of linked views. Linked objects are checked for null before use, so a scene without one of
 * them loses just that effect.
 */
#include "scenes/GameFeel.hpp"

#include <cmath>
#include <string>

#include "economy/AccountManager.hpp"
#include "economy/EnergyUIController.hpp"
#include "game/Apple.hpp"
#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/GeneralFunction.hpp"
#include "game/Knife.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/Random.hpp"
#include "engine/render/Render.hpp"
#include "engine/Time.hpp"
#include "engine/Tween.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameScene.hpp"
#include "look/GameUi.hpp"

namespace skewer {

void GameFeel::OnCreate() {
    Subscribe(Circle::OnKnifeStuck, [this](Circle& circle, Knife&) { OnHit(circle); });
    Subscribe(Knife::OnFailed, [this](Knife&) { OnFail(); });
    Subscribe(Apple::OnCut, [this](Vec2 where) { OnAppleCut(where); });
}

void GameFeel::Start() {
    // The resting place is read once here. LateUpdate writes the camera's position from it in
    // every frame, so a move made elsewhere does not last.
    if (Object* cam = cameraObject.get()) cameraHome_ = cam->transform().localPosition;
}

// Finds the counter as the parent of the apple label, so the icon and number pulse together. Gives
// null when the holder is missing or hidden, and then no token flies.
UiRect* GameFeel::AppleCounter() {
    const GeneralFunction* general = GeneralFunction::intance;
    const Text* label = general ? general->appleLbl.get() : nullptr;
    Object* holder = label ? label->object().transform().parent() : nullptr;
    return holder && holder->activeInHierarchy() ? UiRect::Of(holder) : nullptr;
}

// The running shake is judged by amplitude times its remaining share: 0.2 with half its time left
// counts as 0.1, so a new 0.08 is ignored and 0.12 takes over. The seconds are a divisor and must
// be above zero.
void GameFeel::Shake(float amplitude, float seconds) {
    // A stronger shake takes over a weaker one still running.
    if (shakeLeft_ > 0 && shakeAmplitude_ * shakeLeft_ / shakeSeconds_ > amplitude) return;
    shakeAmplitude_ = amplitude;
    shakeSeconds_ = seconds;
    shakeLeft_ = seconds;
}

void GameFeel::LateUpdate() {
    Object* cam = cameraObject.get();
    if (!cam) return;
    if (shakeLeft_ <= 0) {
        cam->transform().localPosition = cameraHome_;
        return;
    }
    shakeLeft_ -= Time::deltaTime();
    // The last step can take the time left below zero; the clamp turns that into no offset.
    const float k = std::max(shakeLeft_, 0.0f) / shakeSeconds_;
    // Squaring makes the shake die down quickly: at half time a quarter of the amplitude is left.
    const float a = shakeAmplitude_ * k * k;
    cam->transform().localPosition = cameraHome_ + Vec2{Random::Range(-a, a), Random::Range(-a, a)};
}

void GameFeel::OnHit(Circle& circle) {
    if (Object* flash = circle.object().FindChild("Flash")) {
        // An earlier fade still running would go on pulling the opacity down against the new one.
        Tween::CancelAll(flash);
        flash->opacity = 0.55f;
        Tween::Fade(flash, 0, 0.14f);
    }
    Shake(HIT_SHAKE, 0.12f);
}

void GameFeel::OnFail() {
    if (UiImage* sheet = failFlash.get()) {
        Object* o = &sheet->object();
        Tween::CancelAll(o);
        o->opacity = 1;
        // InQuad starts slowly, so the sheet stays strong for a moment before it clears.
        Tween::Fade(o, 0, 0.45f).SetEase(Ease::InQuad);
    }
    Shake(FAIL_SHAKE, 0.35f);
}

void GameFeel::OnAppleCut(Vec2 where) {
    const GamePlayManager* gpm = GamePlayManager::instance;
    // The halves take the circle's scale to match the apple that was cut. The floor of 0.1 keeps
    // them visible on a tiny circle, and without a circle they have full size.
    const float scale = gpm && gpm->currentCircle ? std::max(gpm->currentCircle->circleScale, 0.1f) : 1.0f;
    // The halves fall apart.
    for (int side = 0; side < 2; ++side) {
        Object* half = app().CreateObject(side == 0 ? "AppleHalfLeft" : "AppleHalfRight");
        half->transform().localPosition = where + Vec2{side == 0 ? -0.06f : 0.06f, 0};
        half->transform().localScale = {scale, scale};
        auto* r = half->AddComponent<SpriteRenderer>();
        r->sprite = GameArt::AppleHalf(side == 0);
        r->sortingOrder = GameSceneOrder::BURST;
        auto* body = half->AddComponent<Rigidbody>();
        body->SetGravityScale(2);
        body->AddImpulse({(side == 0 ? -1.0f : 1.0f) * Random::Range(1.8f, 2.8f), Random::Range(2.0f, 3.5f)});
        body->SetAngularVelocity((side == 0 ? 1.0f : -1.0f) * Random::Range(200.0f, 420.0f));
        // A half falls for 0.5 s, fades for 0.4 s and is then destroyed, 0.9 s after the cut.
        Tween::Fade(half, 0, 0.4f).SetDelay(0.5f).OnComplete([half] { half->app().Destroy(half); });
    }
    // A "+1" flies to the counter (which already shows the stored count) and makes it pulse.
    UiRect* layer = flyLayer.get();
    UiRect* target = AppleCounter();
    const Camera* cam = Camera::main();
    // Without a counter, camera or usable layer scale the token is skipped; the halves are already
    // falling by then.
    if (!layer || !target || !cam || layer->scale().y <= 0) return;
    const Vec2 unit = layer->scale();
    const Vec2 centre = layer->rect().center();
    const Vec2 screen = cam->WorldToScreenPoint(where);
    // Converts screen pixels into the layer's own units around its centre. With the centre at
    // (540, 960) and a scale of 0.5, the screen point (640, 960) becomes (200, 0).
    const Vec2 from{(screen.x - centre.x) / unit.x, (screen.y - centre.y) / unit.y};
    const Vec2 to{(target->rect().center().x - centre.x) / unit.x, (target->rect().center().y - centre.y) / unit.y};
    UiRect* token = Ui::CreateElement(layer, "FlyingApple", {200, 90});
    token->SetPosition(from);
    Ui::CreateImage(token, "Apple", GameArt::Apple(), {76, 76})->raycastTarget = false;
    UiRect::Of(token->object().FindChild("Apple"))->SetPosition({45, 0});
    Text* plus = GameUi::Title(token, "Plus", "+1", 60, GameUi::ACCENT, {0.5f, 0.5f}, {-45, 0}, {110, 90});
    plus->alignment = TextAlign::Right;
    Object* o = &token->object();
    // The counter may be gone before the token lands, so the callback holds a Ref and checks it
    // again.
    const Ref<UiRect> counter(target);
    // The local position is an offset on top of the place given to SetPosition, hence the
    // difference: from (200, 0) to (-300, 700) is a move of (-500, 700).
    Tween::LocalMove(o, to - from, APPLE_FLIGHT_SECONDS).SetEase(Ease::InQuad).OnComplete([o, counter] {
        o->app().Destroy(o);
        if (UiRect* c = counter.get()) {
            Object* co = &c->object();
            Tween::CancelAll(co);
            // Two apples cut in quick succession can land during a pulse. Going back to scale 1
            // first keeps the counter from settling at a size in between.
            co->transform().localScale = {1, 1};
            Tween::Scale(co, {1.2f, 1.2f}, 0.08f).SetLoops(2, LoopType::PingPong);
        }
    });
}

void KnifeTrail::Update() {
    Object* t = trail.get();
    const Knife* knife = object().GetComponent<Knife>();
    if (!t || !knife) return;
    // The trail shows from the throw until the hit. Afterwards opacity drops by 10 per second, so
    // it is gone in 0.1 s.
    const bool flying = knife->isFire && !knife->isHitted;
    const float target = flying ? 1.0f : 0.0f;
    // In at once, out over a few frames.
    t->opacity = flying ? target : std::max(0.0f, t->opacity - Time::deltaTime() * 10);
}

// Replays the slide whenever the object is enabled, from the offset to 0; OutBack overshoots
// slightly before settling.
void SlideIn::OnEnable() {
    Object* o = &object();
    Tween::CancelAll(o);
    o->transform().localPosition = {from, 0};
    Tween::LocalMoveX(o, 0, seconds).SetEase(Ease::OutBack);
}

std::string CountdownSeconds::NoPointsText() {
    const std::string play = "Your continue is free: tap OK to play on.";
    if (AccountManager::HasEnergy()) return "No points this time.\n" + play;
    return "Points come back when your energy refills in " +
           EnergyUIController::CountdownText(std::max(0, AccountManager::GetEnergySecondsToRecharge())) + ".\n" + play;
}

// Hiding the view here also makes LateUpdate read a fresh text next time, since it does so just on
// the change from hidden to shown.
void CountdownSeconds::OnDisable() {
    if (Object* none = noPointsView.get()) none->SetActive(false);
}

// An active OK button means the continue is taken: the ring hides, and the no-points view appears
// unless the points view is showing.
void CountdownSeconds::LateUpdate() {
    const Object* ok = okButton.get();
    const bool taken = ok && ok->activeSelf();
    if (Object* g = ringGroup.get()) g->SetActive(!taken);
    const bool paid = pointsView && pointsView->activeSelf();
    if (Object* none = noPointsView.get()) {
        const bool show = taken && !paid;
        // The text is read as it shows: the energy and its refill time of that moment.
        if (show && !none->activeSelf())
            if (Text* t = noPointsText.get()) t->SetText(NoPointsText());
        none->SetActive(show);
    }
    const UiImage* r = ring.get();
    Text* l = label.get();
    if (!r || !l || taken) return;
    // Turns the ring's fill into whole seconds out of 10, rounded up: 0.65 shows 7. The small
    // subtraction stops a rounding error at 0.7 from showing 8, and the floor keeps an empty ring
    // at 1.
    const int seconds = std::max(1, static_cast<int>(std::ceil(r->fillAmount * 10 - 1e-3f)));
    l->text = std::to_string(seconds);
}

} // namespace skewer
