#pragma once
#include <vector>

#include "game/LevelRecords.hpp"

namespace skewer {

// A boss returns harder each time: tier 1 at stage 5, tier 2 at stage 10, and so on up to
// MAX_TIER, past which every boss stays at the top tier (the stages above 50 are drawn from the
// middle of the list and stay below it). Each tier adds a knife to throw, every second tier a
// knife stuck in the rim, and the program turns 12% faster per tier.
namespace BossTier {
constexpr int MAX_TIER = 10;
constexpr float SPEED_PER_TIER = 1.12f;

int ForStage(int stage);
// Makes a boss's program and layouts those of `tier`; tier 1 leaves them as authored.
void Apply(int tier, int& totalKnife, std::vector<RotationVariation>& rotation, std::vector<LevelVariation>& levels);
} // namespace BossTier

} // namespace skewer
