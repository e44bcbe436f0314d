#pragma once
#include <vector>

#include "game/KnifeShop.hpp"

namespace skewer {

// The knife designs of the shop, in shop order: the default knife first, then eleven more that
// differ in the shape of blade, guard and handle. The first has no template (the game throws its
// own knife); the others are the game's knife template with their own picture (same size and
// colliders, so every design flies and sticks alike).
const std::vector<ShopKnife>& KnifeDesigns();

} // namespace skewer
