/*
 * Draws integers and floats from one shared Mersenne Twister, created and seeded from the system's
 * random device on first use. InitState makes the sequence that follows repeatable.
 */
#include "engine/Random.hpp"

#include <random>

#include "types/Statics.hpp"

namespace skewer {
namespace {
std::mt19937_64& Generator() {
    static std::mt19937_64* gen = [] {
        static std::mt19937_64 g{std::random_device{}()};
        // Sits inside the initialiser so that it registers once, not on every draw.
        Statics::Register([] { g.seed(std::random_device{}()); });
        return &g;
    }();
    return *gen;
}
} // namespace

void Random::InitState(std::uint64_t seed) { Generator().seed(seed); }

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both ends, hence the -1: Range(0, 3) yields 0, 1 or 2.
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(Generator());
}

float Random::Range(float minInclusive, float maxInclusive) {
    if (maxInclusive <= minInclusive) return minInclusive;
    // 24 random bits over [0, 2^24] make both ends reachable.
    std::uniform_int_distribution<std::uint32_t> d(0, 1u << 24);
    const float t = static_cast<float>(d(Generator())) / static_cast<float>(1u << 24);
    return minInclusive + (maxInclusive - minInclusive) * t;
}

float Random::value() { return Range(0.0f, 1.0f); }

} // namespace skewer
