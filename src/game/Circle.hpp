#pragma once
#include <vector>

#include "game/LevelRecords.hpp"
#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/render/Render.hpp"

namespace skewer {

class Knife;
class CircleCollider;

// The wooden target of one stage: a sprite with a circle collider, tagged "Wood". It turns through
// its rotation program, carries its apples and pre-placed knives, takes the knives that hit it and,
// when full, bursts and tells the game controller to advance the stage.
class Circle : public Component {
public:
    int totalKnife = 5;
    std::vector<RotationVariation> RandomRotation;
    std::vector<LevelVariation> RandomLevels;
    Template hitParticle;
    Template splashParticle;
    bool isBoss = false;
    SpriteRef woodSprite;
    SpriteRef blueWoodSprite;
    Template WoodSplatParticle;
    Template BlueWoodSplatParticle;
    std::vector<Ref<Knife>> hitedKnife;
    ClipRef woodHitSfx;
    ClipRef LasthitSfx;
    int currentRoationIndex = 0;
    int currentLevelndex = 0;
    float circleScale = 1;

    void ApplyRotation();
    // Places `obj` on the rim of `circle` at `angle` degrees (0 to the right, clockwise), `space`
    // beyond the collider's radius, turned by `objAngelOffset` - `angle`.
    static void SetPosInCircle(Circle& circle, Object& obj, float angle, float spaceBetweenCircleAndObject,
                               float objAngelOffset);
    void SpawnApple();
    void SpawnKnife();
    void OnKnifeHit(Knife* k);
    // Raised after a knife has stuck (the scene's hit feedback listens).
    static StaticEvent<Circle&, Knife&> OnKnifeStuck;
    // A started copy of `effect` at a world position; it lives on its own.
    ParticleSystem* PlayParticle(Vec2 position, const Template& effect);
    // As PlayParticle, with a uniform scale given before it starts (a particle takes its size
    // when it is emitted).
    ParticleSystem* PlayParticle(Vec2 position, const Template& effect, float scale);
    Task RelaseAllKnife();
    void DestroyMeAndAllKnives();

    // The wheel's own angle `secondsAhead` from now, as its rotation program will turn it (for the
    // autoplay player, which aims at a clear spot on the rim).
    float PredictAngle(float secondsAhead) const;
    bool isReleasing() const { return releasing_; }

    Ref<SpriteRenderer> spriteRenderer() const { return sprite_; }
    CircleCollider* circleCollider() const;

protected:
    void Start() override;

private:
    Ref<SpriteRenderer> sprite_;
    float stepProgress_ = 0;  // of the step in progress, 0..1
    bool rotating_ = false;
    bool releasing_ = false;
};

} // namespace skewer
