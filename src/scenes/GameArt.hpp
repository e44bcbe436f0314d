#pragma once
#include <string>
#include <vector>

#include "engine/render/DrawList.hpp"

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
SpriteRef Glow();         // soft light behind the knife of the offer
SpriteRef AppleHalf(bool left);

// The game's icon (a wheel with knives in it on a blue tile), `size` pixels square: the desktop
// icons and the window's own.
Image AppIcon(int size);
SpriteRef WheelFlash();     // a white disc the size of a wheel, for the hit flash
SpriteRef Trail();          // a streak fading downwards, pivot at its top
// Pieces of a wheel's own material: wood, or crumbs, rubber, juice, cookie bits for the bosses.
SpriteRef MaterialChip(const std::string& look);

// The backdrop: a stage-shaped glow darkening to the colour of the bars, and the soft marks of a
// drifting pattern (each its own small sprite: a large mostly clear picture costs the software
// renderer more than all the rest of a frame).
const Color BACKDROP_COLOR = Color::Hex(0x141829);
SpriteRef Background();   // 5.625 x 10 world units
SpriteRef PatternMark();  // a faint diamond, 0.48 units across

} // namespace GameArt
} // namespace skewer
