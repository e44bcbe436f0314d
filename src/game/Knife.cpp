/*
 * Takes a knife from the hand to its end in the wheel or in a failure. ThrowKnife launches it, and
 * the contact callback then either fails it against another thrown knife or remembers the wheel it
 * touched. The remembered hit is carried out in the next update, so a knife contact from the same
 * step can still turn it into a failure. A failure ends the run at once, but GamePlayManager hears
 * of it only after a delay.
 */
#include "game/Knife.hpp"

#include "game/Circle.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/SoundManager.hpp"
#include "engine/App.hpp"
#include "engine/Device.hpp"
#include "types/Log.hpp"
#include "engine/Random.hpp"
#include "engine/Tween.hpp"

namespace skewer {

void Knife::Start() {
    rb = object().GetComponent<Rigidbody>();
    if (rb) rb->SetBodyType(BodyType::Kinematic);
}

void Knife::SetCollidersEnabled(bool enabled) {
    for (auto& c : object().components())
        if (auto* box = dynamic_cast<BoxCollider*>(c.get())) box->SetEnabled(enabled);
}

void Knife::ThrowKnife() {
    if (isFire || GameManager::isGameOver) return;
    isFire = true;
    SetCollidersEnabled(true);
    // A throw can come before Start has looked up the body. It must be dynamic before the impulse,
    // since a kinematic body does not respond to one.
    if (!rb) rb = object().GetComponent<Rigidbody>();
    if (rb) {
        rb->SetBodyType(BodyType::Dynamic);
        rb->AddImpulse({0, speed});
    }
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(ThrowKnifeSfx, 1);
}

void Knife::OnContactBegin(const Contact& contact) {
    Object* other = contact.otherObject;
    if (!other) return;
    if (other->tag == "Knife") {
        const Knife* otherKnife = other->GetComponent<Knife>();
        // Both knives must have been thrown, so touching the one waiting in the hand is harmless.
        // Once one knife has failed, the game-over flag keeps the other from failing too.
        if (!isHitted && otherKnife && otherKnife->isFire && isFire && !GameManager::isGameOver) Fail();
        return;
    }
    if (other->tag == "Wood" && !isHitted && !GameManager::isGameOver)
        if (Circle* circle = other->GetComponent<Circle>()) pendingStick_ = circle;
}

void Knife::StickIfPending() {
    if (!pendingStick_) return;
    Circle* circle = pendingStick_.get();
    // Cleared before the call, so one contact sticks the knife at most once.
    pendingStick_ = nullptr;
    if (!isHitted && !GameManager::isGameOver) circle->OnKnifeHit(this);
}

// After the contacts of a step and before the next step, or after the frame's last step.
void Knife::FixedUpdate() { StickIfPending(); }
void Knife::Update() { StickIfPending(); }

StaticEvent<Knife&> Knife::OnFailed;

void Knife::Fail() {
    isHitted = true;
    GameManager::isGameOver = true;
    // With its colliders off, the failed knife drops without touching anything else.
    SetCollidersEnabled(false);
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(knifeHitsfx, 1);
    if (GameManager::Vibration()) Device::Vibrate();
    if (rb) {
        rb->SetFreezeRotation(false);
        rb->SetVelocity({0, 0});
        // The spin comes to between 500 and 1250, from a draw of 20 to 50 times 25.
        rb->SetAngularVelocity(Random::Range(20.0f, 50.0f) * 25.0f);
        rb->AddImpulse({Random::Range(-5.0f, 5.0f), -30.0f});
    }
    DestroyMe();
    Invoke([this] { gameOver(); }, GAME_OVER_DELAY);
    Log::Debug("Game  Over from Knife");
    OnFailed.Invoke(*this);
}

void Knife::gameOver() {
    if (GamePlayManager* gpm = GamePlayManager::instance) gpm->GameOver();
}

void Knife::DestroyMe() {
    // A second call would start another fade and destroy the object twice.
    if (fading_) return;
    fading_ = true;
    Object* self = &object();
    Tween::Fade(self, 0, FADE_SECONDS).OnComplete([self] { self->app().Destroy(self); });
}

} // namespace skewer
