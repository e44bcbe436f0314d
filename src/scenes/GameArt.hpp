#pragma once
#include <string>
#include <vector>

#include "platform/DrawList.hpp"

namespace skewer {

// The game's pictures, painted from code once per process and shared.
namespace GameArt {

constexpr int WHEEL_PIXELS = 300;  // 3 world units across
constexpr float WHEEL_COLLIDER_RADIUS = 1.42f;  // a little inside the picture, so knives sink in

SpriteRef WoodWheel();
SpriteRef BlueWoodWheel();
// The boss looks; an unknown look falls back to a dark wood wheel.
SpriteRef BossWheel(const std::string& look);
const std::vector<std::string>& BossLooks();
bool IsBossLook(const std::string& look);

SpriteRef Knife();        // the default knife, blade up, 0.4 x 1.5 units
SpriteRef Apple();        // 0.56 units across
SpriteRef Spark();        // the hit spark
SpriteRef WoodChip();     // splash and burst pieces
SpriteRef BlueWoodChip();
SpriteRef Juice();        // the apple splat
SpriteRef CounterIcon();  // a knife silhouette, white, tinted by the counter
SpriteRef StageIcon();    // a dot, white, tinted
SpriteRef BossIcon();     // the boss stage's icon, white, tinted
SpriteRef Ring();         // the countdown ring of the continue offer, white
SpriteRef Glow();         // soft light behind the knife of the offer
SpriteRef Panel();        // rounded panel backdrop, white
SpriteRef Button();       // rounded button, white

} // namespace GameArt
} // namespace skewer
