#pragma once
#include <vector>

#include "game/EasingCurve.hpp"

namespace skewer {

// One step of a wheel's rotation program: turn by `z` degrees (signed, added to the current angle)
// over `time` seconds, shaped by `curve`.
struct RotationVariation {
    float time = 1;
    float z = 0;
    EasingCurve curve;
};

// One layout a wheel can start with: apples (placed with chance `applePosibility`) and knives
// already stuck in the rim, at rim angles in degrees (0 to the right of the centre, clockwise).
struct LevelVariation {
    float applePosibility = 0.5f;
    std::vector<float> AppleAngles;
    std::vector<float> KnifeAngles;
};

} // namespace skewer
