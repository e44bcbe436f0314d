#pragma once
#include <cstdint>

namespace skewer {

// The one seedable generator of the game.
class Random {
public:
    static void InitState(std::uint64_t seed);
    // [minInclusive, maxExclusive); returns min when the range is empty.
    static int Range(int minInclusive, int maxExclusive);
    // [min, max], both ends included.
    static float Range(float minInclusive, float maxInclusive);
    // [0, 1], both ends included.
    static float value();
};

} // namespace skewer
