/*
 * Runs one wheel from its first turn to its burst. Start picks a layout, fills the rim and begins
 * the rotation, where the end of each tween starts the next step. Knives that hit become children
 * of the wheel and are counted in hitedKnife; reaching totalKnife starts a task that throws the
 * children off and then asks GamePlayManager for the next level. Pre-placed knives are children
 * too, but are not counted. The tweens index RandomRotation while they run, so it must not shrink
 * during play.
 */
#include "game/Circle.hpp"

#include <cmath>
#include <string>

#include "types/Math.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "game/Knife.hpp"
#include "game/SoundManager.hpp"
#include "types/Log.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/Random.hpp"
#include "engine/Tween.hpp"

namespace skewer {
namespace {
// Brings an angle into 0 up to but not including 360. The last test matters for tiny negative
// input: adding 360 to -0.000001 rounds to exactly 360 in a float, which must become 0.
float Normalized(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0) a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

void Play(const ClipRef& clip) {
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(clip, 1);
}

// Draws a thrown-off piece in front of the wheel.
void DrawInFrontOf(Object& piece, int wheelOrder) {
    for (auto* r : piece.GetComponentsInChildren<SpriteRenderer>(true)) r->sortingOrder = wheelOrder + 1;
}
} // namespace

// Looked up on every call and null if the object has no circle collider; callers then use a radius
// of 0.
CircleCollider* Circle::circleCollider() const { return object().GetComponent<CircleCollider>(); }

void Circle::Start() {
    sprite_ = object().GetComponent<SpriteRenderer>();
    // The look changes every five stages: 1 to 4 plain, 5 to 9 blue, 10 to 14 plain again. A boss
    // keeps the sprite it came with.
    if (!isBoss && sprite_) sprite_->sprite = GameManager::Stage() % 10 < 5 ? woodSprite : blueWoodSprite;
    if (!RandomRotation.empty()) ApplyRotation();
    if (RandomLevels.empty()) {
        Log::Error("a wheel without layouts started; it places no apples or knives");
        return;
    }
    // Must be chosen before the spawners run, since both index RandomLevels with it.
    currentLevelndex = Random::Range(0, static_cast<int>(RandomLevels.size()));
    Log::Debug("Current Level" + std::to_string(currentLevelndex));
    // One roll decides for the whole layout: either all its apples are placed or none.
    if (RandomLevels[static_cast<std::size_t>(currentLevelndex)].applePosibility > Random::value()) SpawnApple();
    SpawnKnife();
}

void Circle::ApplyRotation() {
    if (RandomRotation.empty()) return;
    // The index moves on before it is used, so from its initial 0 a program of three steps runs 1,
    // 2, 0, 1.
    currentRoationIndex = (currentRoationIndex + 1) % static_cast<int>(RandomRotation.size());
    const int index = currentRoationIndex;
    // Dropping whole turns looks the same on screen and keeps the angle small, so a long stage
    // doesn't lose float precision.
    const float from = Normalized(transform().localAngle);
    transform().localAngle = from;
    stepProgress_ = 0;
    rotating_ = true;
    // The angle follows the step's curve over normalised time; the progress is kept so that the
    // program can be looked ahead. The setter holds the step's index, not a copy of its curve, so
    // that starting a step allocates nothing.
    Tween::Value(&object(), 0, 1, RandomRotation[static_cast<std::size_t>(index)].time,
                 [this, from, index](float t) {
                     stepProgress_ = t;
                     const RotationVariation& step = RandomRotation[static_cast<std::size_t>(index)];
                     transform().localAngle = from + step.z * step.curve.Evaluate(t);
                 })
        .OnComplete([this] { ApplyRotation(); });
}

// Recovers the angle at which the current step began, then walks forward through the program. With
// linear steps of 2 s and 90 degrees, half done at 45, the start is 0; looking 1.5 s ahead gives
// 2.5 s elapsed, so the answer lies 0.5 s into the next step, counted from 90. Finished steps add
// their full z, which presumes curves that end at 1.
float Circle::PredictAngle(float secondsAhead) const {
    const float now = transform().localAngle;
    if (!rotating_ || RandomRotation.empty()) return now;
    int index = currentRoationIndex;
    const RotationVariation& current = RandomRotation[static_cast<std::size_t>(index)];
    double elapsed = static_cast<double>(stepProgress_) * current.time + secondsAhead;
    float from = now - current.z * current.curve.Evaluate(stepProgress_);
    // The bound ends the walk even if the steps have no duration to use up; the present angle is
    // then returned.
    for (int guard = 0; guard < 10000; ++guard) {
        const RotationVariation& step = RandomRotation[static_cast<std::size_t>(index)];
        if (elapsed <= step.time) return from + step.z * step.curve.Evaluate(static_cast<float>(elapsed / step.time));
        elapsed -= step.time;
        from = Normalized(from + step.z);
        index = (index + 1) % static_cast<int>(RandomRotation.size());
    }
    return now;
}

// The 90 degree shift with sine for x and cosine for y gives the clockwise layout: angle 0 lands
// at (radius, 0) and angle 90 at (0, -radius), the bottom of the rim.
void Circle::SetPosInCircle(Circle& circle, Object& obj, float angle, float spaceBetweenCircleAndObject,
                            float objAngelOffset) {
    const CircleCollider* collider = circle.circleCollider();
    const float radius = (collider ? collider->radius : 0.0f) + spaceBetweenCircleAndObject;
    const float t = (angle + 90.0f) * DEG2RAD;
    obj.transform().localPosition = circle.transform().localPosition + Vec2{radius * std::sin(t), radius * std::cos(t)};
    obj.transform().localAngle = objAngelOffset - angle;
}

void Circle::SpawnApple() {
    GamePlayManager* gpm = GamePlayManager::instance;
    if (!gpm || !gpm->AppleTemplate) return;
    for (float angle : RandomLevels[static_cast<std::size_t>(currentLevelndex)].AppleAngles) {
        Object* apple = app().Instantiate(gpm->AppleTemplate, transform().position(), 0, &object());
        if (!apple) continue;
        SetPosInCircle(*this, *apple, angle, 0.28f, -90.0f);
        apple->transform().localScale = {1, 1};
    }
}

void Circle::SpawnKnife() {
    GamePlayManager* gpm = GamePlayManager::instance;
    if (!gpm || !gpm->knifeTemplate) return;
    // A child's scale is multiplied by its parent's, so dividing by circleScale cancels the
    // wheel's: knifeScale 0.6 on a wheel of 2 gives 0.3. A circleScale of 0 skips the division.
    const float scale = circleScale != 0 ? gpm->knifeScale / circleScale : gpm->knifeScale;
    for (float angle : RandomLevels[static_cast<std::size_t>(currentLevelndex)].KnifeAngles) {
        Object* obj = app().Instantiate(gpm->knifeTemplate, transform().position(), 0, &object());
        if (!obj) continue;
        if (Knife* knife = obj->GetComponent<Knife>()) {
            // These knives never pass through OnKnifeHit, so their state is set by hand; they also
            // stay out of hitedKnife and don't count towards totalKnife.
            knife->isHitted = true;
            knife->isFire = true;
            knife->SetCollidersEnabled(true);
        }
        SetPosInCircle(*this, *obj, angle, 0.0f, 90.0f);
        obj->transform().localScale = {scale, scale};
    }
}

StaticEvent<Circle&, Knife&> Circle::OnKnifeStuck;

void Circle::OnKnifeHit(Knife* k) {
    if (!k) return;
    Rigidbody* body = k->rb ? k->rb.get() : k->object().GetComponent<Rigidbody>();
    if (body) {
        // The body stops being driven by physics before it is attached, so that the knife turns
        // with the wheel instead of flying on.
        body->SetBodyType(BodyType::Kinematic);
        body->SetVelocity({0, 0});
    }
    // Besides carrying the knife round, this is how RelaseAllKnife finds it later, as it goes
    // through the children.
    k->transform().SetParent(&object());
    k->isHitted = true;
    hitedKnife.emplace_back(k);
    PlayParticle(k->transform().position(), hitParticle);
    // Two ping-pong loops make one bump out and back, leaving the wheel where it was.
    Tween::LocalMoveY(&object(), 0.1f, 0.05f).SetLoops(2, LoopType::PingPong);
    // The new knife is already in the list: with totalKnife at 5, the first four splash and the
    // fifth starts the release. Once the game is over, a full wheel doesn't burst.
    if (static_cast<int>(hitedKnife.size()) < totalKnife) {
        GamePlayManager* gpm = GamePlayManager::instance;
        if (gpm && gpm->circleSpawnPoint) {
            const CircleCollider* collider = circleCollider();
            // The wheel's scaled diameter over 10: radius 1.5 at scale 1 gives 0.3.
            const float s = 2 * (collider ? collider->radius : 0.0f) * transform().localScale.x / 10.0f;
            PlayParticle(gpm->circleSpawnPoint->transform().position(), splashParticle, s);
        }
        Play(woodHitSfx);
    } else if (!GameManager::isGameOver) {
        StartTask(RelaseAllKnife());
        Play(LasthitSfx);
    }
    GameManager::score(SaturatingAdd(GameManager::score(), 1));
    // Raised last, so listeners see the new score and the knife already attached.
    OnKnifeStuck.Invoke(*this, *k);
}

ParticleSystem* Circle::PlayParticle(Vec2 position, const Template& effect) { return PlayParticle(position, effect, 1); }

// Returns null for an empty template, a failed copy or a copy without a ParticleSystem; in the
// last case the copy still stays in the scene.
ParticleSystem* Circle::PlayParticle(Vec2 position, const Template& effect, float scale) {
    if (!effect) return nullptr;
    Object* obj = app().Instantiate(effect, position, 0);
    if (!obj) return nullptr;
    obj->transform().localScale = {scale, scale};
    ParticleSystem* ps = obj->GetComponent<ParticleSystem>();
    if (ps) ps->Play();
    return ps;
}

Task Circle::RelaseAllKnife() {
    releasing_ = true;
    // From here on PredictAngle reports the present angle instead of looking through the program.
    rotating_ = false;
    // Covers both the rotation tween and the bump started in OnKnifeHit, as each was created on
    // this object.
    Tween::CancelAll(&object());
    const bool blue = !isBoss && GameManager::Stage() % 10 >= 5;
    PlayParticle(transform().position(), blue ? BlueWoodSplatParticle : WoodSplatParticle);
    const int wheelOrder = sprite_ ? sprite_->sortingOrder : 0;
    if (sprite_) sprite_->SetEnabled(false);
    co_await Seconds(0.02);
    // A copy of the list, so the loop isn't disturbed if children leave the wheel while it runs.
    const std::vector<Object*> children = transform().children();
    for (Object* child : children) {
        if (child->destroyRequested()) continue;
        if (child->tag == "Knife") {
            Knife* knife = child->GetComponent<Knife>();
            // Colliders go off before the body turns dynamic, so the flying knives don't knock
            // against each other or the wheel.
            if (knife) knife->SetCollidersEnabled(false);
            if (Rigidbody* body = child->GetComponent<Rigidbody>()) {
                body->SetBodyType(BodyType::Dynamic);
                body->SetGravityScale(2.5f);
                body->SetFreezeRotation(false);
                // Spins at up to 700 either way.
                body->SetAngularVelocity(Random::Range(-20.0f, 20.0f) * 35.0f);
                // The vertical part is always upwards, so each piece hops before gravity takes it
                // down.
                body->AddImpulse({Random::Range(-10.0f, 10.0f), Random::Range(3.0f, 10.0f)});
            }
            DrawInFrontOf(*child, wheelOrder);
            if (knife) knife->DestroyMe();
        } else if (child->tag == "Apple") {
            if (Rigidbody* body = child->GetComponent<Rigidbody>()) {
                body->SetBodyType(BodyType::Dynamic);
                body->SetGravityScale(2.5f);
                body->SetFreezeRotation(false);
                body->SetAngularVelocity(Random::Range(-20.0f, 20.0f) * 35.0f);
                // Apples are thrown less far sideways than knives, 6 at most against 10.
                body->AddImpulse({Random::Range(-6.0f, 6.0f), Random::Range(3.0f, 10.0f)});
            }
            if (auto* collider = child->GetComponent<CircleCollider>()) collider->SetEnabled(false);
            DrawInFrontOf(*child, wheelOrder);
        }
    }
    if (CircleCollider* collider = circleCollider()) collider->SetEnabled(false);
    // Leaves time for the pieces to fly off before the stage advances.
    co_await Seconds(1.5);
    if (GamePlayManager* gpm = GamePlayManager::instance) gpm->NextLevel();
}

void Circle::DestroyMeAndAllKnives() {
    // The references may outlive their knives, hence the null test before each destroy.
    for (auto& k : hitedKnife)
        if (Knife* knife = k.get()) app().Destroy(&knife->object());
    app().Destroy(&object());
}

} // namespace skewer
