#pragma once
// Conversions between the engine's types and Box2D's, for the physics sources only.
#include <box2d/box2d.h>

#include "types/Math.hpp"

namespace skewer::b2 {

inline b2Vec2 ToB2(Vec2 v) { return {v.x, v.y}; }
inline Vec2 FromB2(const b2Vec2& v) { return {v.x, v.y}; }

} // namespace skewer::b2
