/*
 * Hardens a boss in place according to its tier: more knives to throw, a faster rotation program
 * and extra knives in the layouts. Apply edits the caller's own vectors, so running it twice on
 * the same data compounds the change. Rim knives go in one at a time, each into the widest opening
 * left by those before it.
 */
#include "game/BossTier.hpp"

#include <algorithm>
#include <cmath>

namespace skewer::BossTier {
namespace {

// Shortest way round the circle: 350 and 10 are 340 apart, which becomes 20.
float Gap(float a, float b) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// The rim angle farthest from every knife and apple of the layout, in 5 degree steps.
float FreestAngle(const LevelVariation& layout) {
    float best = 0, bestGap = -1;
    for (int a = 0; a < 360; a += 5) {
        float gap = 360;
        for (float k : layout.KnifeAngles) gap = std::min(gap, Gap(static_cast<float>(a), k));
        for (float p : layout.AppleAngles) gap = std::min(gap, Gap(static_cast<float>(a), p));
        // The strict comparison keeps the lowest angle on a tie, so an empty layout gives 0.
        if (gap > bestGap) {
            bestGap = gap;
            best = static_cast<float>(a);
        }
    }
    return best;
}

} // namespace

// Integer division: stages 5 to 9 give tier 1, stage 10 gives 2, and stages below 5 are raised to
// 1.
int ForStage(int stage) { return std::clamp(stage / 5, 1, MAX_TIER); }

void Apply(int tier, int& totalKnife, std::vector<RotationVariation>& rotation, std::vector<LevelVariation>& levels) {
    const int grown = std::clamp(tier, 1, MAX_TIER) - 1;
    if (grown == 0) return;
    totalKnife += grown;
    const float faster = std::pow(SPEED_PER_TIER, static_cast<float>(grown));
    // Only the time shrinks, the turned angle stays: at tier 3 the divisor is 1.2544, so 2 s
    // becomes about 1.59 s.
    for (RotationVariation& step : rotation) step.time /= faster;
    for (LevelVariation& layout : levels)
        for (int k = 0; k < grown / 2; ++k) layout.KnifeAngles.push_back(FreestAngle(layout));
}

} // namespace skewer::BossTier
