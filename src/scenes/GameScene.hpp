#pragma once
#include "game/LevelFile.hpp"
#include "engine/App.hpp"

namespace skewer {

// Sorting orders of the world: stuck knives hide their blades behind the wheel; what the burst
// throws off is drawn one step above the wheel.
namespace GameSceneOrder {
constexpr int BACKGROUND = -10;
constexpr int SPLASH = 4;
constexpr int KNIFE = 3;
constexpr int WHEEL = 5;
constexpr int APPLE = 6;
constexpr int BURST = 8;
constexpr int SPARK = 20;
} // namespace GameSceneOrder

// The stage of the game scene: a 9:16 portrait in any window, the wheel's centre, and where the
// play labels sit (reference units below the stage's top edge, of 1920). Knives and apples on the
// wheel stay below the stage icons, whose lower edge is 200 units down.
constexpr float STAGE_ASPECT = 9.0f / 16.0f;
constexpr float WHEEL_Y = 1.5f;
// Where the knife in hand waits. The result panels keep their buttons clear of it, so that a tap
// meant as a throw lands on no button.
constexpr float KNIFE_Y = -3.3f;
constexpr float HUD_STAGE_LABEL = 80;
constexpr float HUD_STAGE_ICONS = 165;
constexpr float PATTERN_PERIOD = 3;  // world units between the backdrop's marks

// Knife body settings the game scene uses.
namespace KnifeBody {
constexpr float MASS = 2.0f;
constexpr float SPEED = 56.0f;  // launch impulse: 28 world units per second
// The collider top sits at this local height: a stick leaves the blade above it in the wood.
constexpr float COLLIDER_TOP = 0.05f;
} // namespace KnifeBody

// Templates of the game scene, built from the level data.
Template MakeWheelTemplate(const WheelData& data, bool boss);
Template MakeKnifeTemplate();
Template MakeAppleTemplate();

// Builds "GameScene": camera, spawn points, the controller with its wheels, the play labels, stage
// icons and knife counter, the boss, continue and game-over panels, and the persistent sound
// player and ads controller when they do not exist yet.
void BuildGameScene(App& app, const LevelSet& levels);

// The sound player and the ads controller, kept across scene loads; made once.
void EnsurePersistentServices(App& app);

} // namespace skewer
