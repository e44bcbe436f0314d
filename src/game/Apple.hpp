#pragma once
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/render/Render.hpp"

namespace skewer {

// An apple on a wheel's rim: a kinematic trigger, tagged "Apple", cut by any knife that passes
// through it (one apple to the player, stored at once).
class Apple : public Component {
public:
    Ref<ParticleSystem> splatApple;
    Ref<SpriteRenderer> Sprite;
    ClipRef appleHitSfx;
    Ref<Rigidbody> rb;

    static constexpr float REMOVE_AFTER_CUT = 3.0f;
    // Raised when a knife has cut an apple, with where it was (the cut feedback).
    static StaticEvent<Vec2> OnCut;
    bool isCut() const { return cut_; }

protected:
    void Start() override;
    void OnTriggerEnter(Collider& other) override;

private:
    bool cut_ = false;
};

} // namespace skewer
