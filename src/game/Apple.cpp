#include "game/Apple.hpp"

#include "types/Math.hpp"
#include "game/GameManager.hpp"
#include "game/SoundManager.hpp"
#include "engine/App.hpp"

namespace skewer {

StaticEvent<Vec2> Apple::OnCut;

void Apple::Start() {
    rb = object().GetComponent<Rigidbody>();
    if (rb) rb->SetBodyType(BodyType::Kinematic);
}

void Apple::OnTriggerEnter(Collider& other) {
    // Both colliders of one knife may enter in the same step: an apple is cut once.
    if (cut_ || other.object().tag != "Knife") return;
    cut_ = true;
    if (SoundManager* sm = SoundManager::instance) sm->PlaySingle(appleHitSfx, 1);
    GameManager::Apple(SaturatingAdd(GameManager::Apple(), 1));
    transform().SetParent(nullptr);
    if (auto* collider = object().GetComponent<CircleCollider>()) collider->SetEnabled(false);
    if (Sprite) Sprite->SetEnabled(false);
    if (splatApple) splatApple->Play();
    app().Destroy(&object(), REMOVE_AFTER_CUT);
    OnCut.Invoke(transform().position());
}

} // namespace skewer
