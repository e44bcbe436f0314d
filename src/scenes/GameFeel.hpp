#pragma once
#include <string>
#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

class Circle;
class Knife;

// The answers of the game scene to what happens in play, all presentation: a hit flashes the
// wheel and shakes the camera lightly; a failure flashes the screen red and shakes it harder; a cut
// apple splits in two halves and a "+1" flies to the apple counter, which pulses as it lands. It only listens to the
// game's events and changes no timing of play.
class GameFeel : public Component {
public:
    Ref<Object> cameraObject;
    Ref<UiImage> failFlash;     // a red sheet over the whole window, shown faded out
    Ref<UiRect> flyLayer;       // where the flying apple is drawn (the play canvas)

    static constexpr float HIT_SHAKE = 0.05f;  // world units
    static constexpr float FAIL_SHAKE = 0.22f;
    static constexpr float APPLE_FLIGHT_SECONDS = 0.55f;

    void Shake(float amplitude, float seconds);
    float shakeAmplitude() const { return shakeLeft_ > 0 ? shakeAmplitude_ : 0.0f; }
    // The apple counter the cut apples fly to: the one of the persistent GeneralFunction.
    static UiRect* AppleCounter();

protected:
    void OnCreate() override;
    void Start() override;
    void LateUpdate() override;

private:
    void OnHit(Circle& circle);
    void OnFail();
    void OnAppleCut(Vec2 where);
    Vec2 cameraHome_{0, 0};
    float shakeAmplitude_ = 0;
    float shakeSeconds_ = 0;
    float shakeLeft_ = 0;
};

// A knife's streak while it flies: shown from the throw until the knife sticks or fails.
class KnifeTrail : public Component {
public:
    Ref<Object> trail;

protected:
    void Update() override;
};

// Slides its object in from the left each time it is shown.
class SlideIn : public Component {
public:
    float from = -1300;  // reference units
    float seconds = 0.35f;

protected:
    void OnEnable() override;
};

// The seconds left on the continue offer, read from its countdown ring; the ring and the number
// give way to the points once the continue has been taken, or, when the advertisement paid
// nothing (no energy, no video), to what the player can still do.
class CountdownSeconds : public Component {
public:
    Ref<UiImage> ring;
    Ref<Object> ringGroup;
    Ref<Object> okButton;
    Ref<Text> label;
    Ref<Object> pointsView;
    Ref<Object> noPointsView;
    Ref<Text> noPointsText;

    // What the player can still do after a continue that paid nothing.
    static std::string NoPointsText();

protected:
    void LateUpdate() override;
    // The next offer starts with its ring.
    void OnDisable() override;
};

} // namespace skewer
