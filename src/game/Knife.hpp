#pragma once
#include "engine/audio/Audio.hpp"
#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "engine/physics/Physics.hpp"

namespace skewer {

class Circle;

// The thrown object. In hand it is a kinematic body with its colliders off; thrown, a dynamic
// body on an upward impulse; stuck, a kinematic child of the wheel; failed, a spinning body that
// falls and fades. Tagged "Knife".
class Knife : public Component {
public:
    float speed = 1.0f;     // size of the launch impulse
    bool isFire = false;    // thrown, or pre-placed in a wheel
    bool isHitted = false;  // stuck in a wheel, or already failed
    Ref<Rigidbody> rb;
    ClipRef knifeHitsfx;
    ClipRef ThrowKnifeSfx;

    // Launches the knife straight up; nothing when it was already thrown or the run is over.
    void ThrowKnife();
    void gameOver();
    // Fades the knife out over 2 s, then destroys it.
    void DestroyMe();
    // Raised when a thrown knife has struck a knife and ends the run (the failure feedback).
    static StaticEvent<Knife&> OnFailed;
    // Both box colliders on or off.
    void SetCollidersEnabled(bool enabled);

    static constexpr float FADE_SECONDS = 2.0f;
    static constexpr float GAME_OVER_DELAY = 0.5f;

protected:
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnContactBegin(const Contact& contact) override;

private:
    void Fail();
    void StickIfPending();
    bool fading_ = false;
    // A fast knife can touch a stuck knife's handle and the wood in the same physics step; the
    // stick waits until every contact of that step is in, so that touching a knife always fails.
    Ref<Circle> pendingStick_;
};

} // namespace skewer
