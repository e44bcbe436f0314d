#include "scenes/Autoplay.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/Time.hpp"
#include "engine/ui/Ui.hpp"
#include "scenes/GameScene.hpp"
#include "services/Ads.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

Instance<Autoplay> Autoplay::instance;

namespace {
// How long a player looks before acting, in seconds of game time.
constexpr double REACTION = 0.15;
constexpr double PANEL_DELAY = 0.6;
constexpr double GAME_OVER_DELAY = 1.2;
constexpr double PRESS_COOLDOWN = 0.4;
constexpr double GIVE_UP_WAITING = 3.0;  // a wheel with no gap in sight: throw anyway

// Kept in state_ as an int that starts at -1, which matches no value here, so the first LateUpdate
// always starts the state's clock.
enum State { NONE, HOME, PLAY, BOSS_NEXT, BOSS_OK, OFFER, OFFER_OK, OFFER_WAIT, GAME_OVER };

bool Shown(const Ref<Object>& o) { return o && o->activeInHierarchy(); }
// A stand-in advertisement covers the screen.
bool AdShowing() {
    AdsService* ads = Ads::Service();
    return ads && ads->IsShowingInWindow();
}

// Brings an angle into -180 up to but not including 180, so a difference across the seam stays
// small: -350 gives fmod(-170, 360) = -170, then 190, then 10. The added 360 is needed because
// fmod keeps the sign of its input.
float Wrap180(float degrees) {
    float a = std::fmod(degrees + 180.0f, 360.0f);
    if (a < 0) a += 360.0f;
    return a - 180.0f;
}
} // namespace

void Autoplay::OnCreate() {
    // A second player destroys its own object and returns before it can replace the instance, so
    // the counters of the first one carry on across scene loads.
    if (instance && instance != this) {
        app().Destroy(&object());
        return;
    }
    instance = this;
    app().KeepAcrossLoads(&object());
}

// True once the state has lasted long enough and the pause after the last tap is over. Both are
// needed: a state that outlives a press would otherwise be tapped again on the next frame.
bool Autoplay::Waited(double seconds) const {
    const double now = Time::timeAsDouble();
    return now - stateSince_ >= seconds && now >= nextActionAt_;
}

void Autoplay::Tap(Vec2 screen) {
    app().Inject(InputEvent::Down(screen));
    app().Inject(InputEvent::Up(screen));
}

bool Autoplay::Press(Object* button) {
    if (!button || !button->activeInHierarchy()) return false;
    // A panel that does not take presses yet is waited for, as a player waits for it.
    if (const Selectable* s = button->GetComponent<Selectable>(); s && !s->IsInteractable()) return false;
    nextActionAt_ = Time::timeAsDouble() + PRESS_COOLDOWN;
    // A tap on the button's centre as laid out in this frame, through the UI as a player's finger.
    Tap(UiRect::Of(button)->ScreenCenter());
    return true;
}

void Autoplay::Throw() {
    ++stats_.throws;
    // Low on the screen, away from every button, where a player taps to throw.
    Tap({0.5f * static_cast<float>(Device::ScreenWidth()), 0.3f * static_cast<float>(Device::ScreenHeight())});
}

// Distance from the knife's tip to the lowest point of the rim, divided by speed over mass, plus
// one step and a small margin. With 3 units to go at 30 units a second, that is 0.1 s before the
// additions. A knife already past the rim counts as no distance, and the floor on speed prevents a
// division by zero.
float Autoplay::FlightSeconds(const GamePlayManager& gpm, const Circle& circle) const {
    const Knife* knife = gpm.currentKnife.get();
    if (!knife) return 0;
    const Object& k = knife->object();
    const Rigidbody* body = k.GetComponent<Rigidbody>();
    const float mass = body ? body->mass() : 1.0f;
    const float speed = std::max(knife->speed / mass, 0.01f);
    const float top = k.transform().position().y + KnifeBody::COLLIDER_TOP * k.transform().lossyScale().y;
    const CircleCollider* collider = circle.circleCollider();
    const Object* parent = circle.transform().parent();
    const float wheelScale = circle.circleScale * (parent ? parent->transform().lossyScale().x : 1.0f);
    const float rim = circle.transform().position().y - (collider ? collider->radius : 0.0f) * wheelScale;
    // The press is seen in the next frame; the knife then flies in fixed steps.
    return std::max(0.0f, rim - top) / speed + static_cast<float>(App::HEADLESS_STEP) + 0.01f;
}

bool Autoplay::LandingClear(const GamePlayManager& gpm, const Circle& circle) const {
    const float flight = FlightSeconds(gpm, circle);
    // Tests slightly before and after the estimate too, since the real arrival may differ by a
    // step. All three moments must be clear.
    for (const float at : {flight - 0.03f, flight, flight + 0.02f}) {
        // The knife arrives at the bottom of the wheel: in the wheel's frame that is -90 degrees
        // less the wheel's own angle then.
        const float landing = -90.0f - circle.PredictAngle(std::max(at, 0.0f));
        for (const Object* child : circle.transform().children()) {
            if (child->tag != "Knife" || child->destroyRequested()) continue;
            // A stuck knife's angle comes from its position in the wheel's own frame, so it does
            // not change as the wheel turns. If the wheel is predicted at 30 degrees, the landing
            // is at -120; a knife at -110 is 10 away, under the default clearance of 16, and
            // blocks the throw.
            const Vec2 p = child->transform().localPosition;
            const float stuck = std::atan2(p.y, p.x) * RAD2DEG;
            if (std::fabs(Wrap180(landing - stuck)) < clearance) return false;
        }
    }
    return true;
}

void Autoplay::PlayGame(GamePlayManager& gpm) {
    Knife* knife = gpm.currentKnife.get();
    Circle* circle = gpm.currentCircle.get();
    if (!knife || knife->isFire || !circle || circle->isReleasing() || GameManager::isGameOver) return;
    const double now = Time::timeAsDouble();
    // The mistake is drawn once for a new knife and then kept. Drawing it on every frame would add
    // up the chances, and nearly every knife would be thrown blind.
    if (knifeSeen_.get() != knife) {
        knifeSeen_ = knife;
        knifeSeenAt_ = now;
        decidedMistake_ = std::uniform_real_distribution<double>(0, 1)(rng_) < mistakeChance;
    }
    if (now - knifeSeenAt_ < REACTION || now < nextActionAt_) return;
    // Wait until the wheel has grown to its size.
    if (std::fabs(circle->transform().localScale.x - circle->circleScale) > 0.01f) return;
    const bool clear = LandingClear(gpm, *circle);
    if (clear || decidedMistake_ || now - knifeSeenAt_ > GIVE_UP_WAITING) {
        // Counts throws made without a clear spot, including those after giving up the wait. A
        // decided mistake that happens to find a gap is not counted.
        if (!clear) ++stats_.mistakes;
        // Leaves the tap time to take effect before another throw can be considered.
        nextActionAt_ = now + 2 * App::HEADLESS_STEP;
        Throw();
    }
}

void Autoplay::LateUpdate() {
    const double now = Time::timeAsDouble();
    GamePlayManager* gpm = GamePlayManager::instance;
    if (runSeen_.get() != gpm) {
        runSeen_ = gpm;
        if (gpm) ++stats_.runs;
        offerWasShown_ = bossEndWasShown_ = gameOverWasShown_ = false;
        knifeSeen_ = nullptr;
    }

    int state = NONE;
    if (!gpm) {
        state = app().Find("PlayButton") ? HOME : NONE;
    } else if (Shown(gpm->gameOverView)) {
        state = GAME_OVER;
    } else if (Shown(gpm->adsShowView)) {
        state = AdShowing() ? OFFER_WAIT : Shown(gpm->okButton) ? OFFER_OK : OFFER;
    } else if (Shown(gpm->bossFightEnd)) {
        state = AdShowing() ? OFFER_WAIT : Shown(gpm->bossOkButton) ? BOSS_OK : BOSS_NEXT;
    } else {
        state = PLAY;
    }
    if (state != state_) {
        state_ = state;
        stateSince_ = now;
    }

    if (gpm) {
        const bool bossEnd = Shown(gpm->bossFightEnd);
        if (bossEnd && !bossEndWasShown_) ++stats_.bossesBeaten;
        bossEndWasShown_ = bossEnd;
        const bool offer = Shown(gpm->adsShowView);
        if (offer && !offerWasShown_) ++stats_.failures;
        offerWasShown_ = offer;
        const bool over = Shown(gpm->gameOverView);
        if (over && !gameOverWasShown_) {
            ++stats_.gameOvers;
            if (gpm->usedAdContinue) ++stats_.failures;  // the second failure skips the offer
        }
        gameOverWasShown_ = over;
        stats_.bestStage = std::max(stats_.bestStage, GameManager::Stage());
    }

    // A message (no energy, a skipped video) is read and closed before anything else.
    if (PopupManager* popup = PopupManager::instance; popup && popup->IsShown()) {
        if (Waited(PANEL_DELAY)) Press(popup->BUTTON_OK.get());
        return;
    }

    switch (state) {
        case HOME:
            // What may cover the menu comes first: the first launch's how-to panel, a popup.
            if (Waited(PANEL_DELAY) && !Press(app().Find("howToOkButton")) && !Press(app().Find("BUTTON_LATER")) &&
                !Press(app().Find("BUTTON_CLOSE")))
                Press(app().Find("PlayButton"));
            break;
        case PLAY:
            PlayGame(*gpm);
            break;
        case BOSS_NEXT:
            if (Waited(PANEL_DELAY)) Press(gpm->nextButton.get());
            break;
        case BOSS_OK:
            if (Waited(PANEL_DELAY / 2)) Press(gpm->bossOkButton.get());
            break;
        case OFFER:
            if (Waited(PANEL_DELAY) && Press(gpm->continueButton.get())) ++stats_.continues;
            break;
        case OFFER_OK:
            if (Waited(PANEL_DELAY / 2)) Press(gpm->okButton.get());
            break;
        case GAME_OVER:
            if (Waited(GAME_OVER_DELAY)) Press(gpm->gameOverView->FindChild("RestartButton"));
            break;
        case OFFER_WAIT:
            // Watches the advertisement to its end, as a player who wants the points does.
            if (AdsService* ads = Ads::Service(); ads && Waited(PANEL_DELAY / 2))
                Press(ads->WindowCloseButton());
            break;
        default:
            break;
    }
}

std::string Autoplay::Summary() const {
    // The ordered type writes the keys in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json j;
    j["stage"] = GameManager::Stage();
    j["score"] = GameManager::score();
    j["apples"] = GameManager::Apple();
    j["highScore"] = GameManager::HighScore();
    j["bossesBeaten"] = stats_.bossesBeaten;
    j["frames"] = Time::frameCount();
    // Rounded to milliseconds: 12.34567 becomes 12.346.
    j["gameSeconds"] = std::round(Time::timeAsDouble() * 1000) / 1000;
    j["runs"] = stats_.runs;
    j["bestStage"] = stats_.bestStage;
    j["throws"] = stats_.throws;
    j["mistakes"] = stats_.mistakes;
    j["failures"] = stats_.failures;
    j["continues"] = stats_.continues;
    j["gameOvers"] = stats_.gameOvers;
    return j.dump();
}

} // namespace skewer
