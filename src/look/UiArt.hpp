#pragma once

#include "engine/render/DrawList.hpp"

namespace skewer {

// The pictures of the game's screens, painted from code once per process and shared by every
// screen: the game's own, the popups, the account and cash-out pages and the stand-in screens.
namespace UiArt {

SpriteRef Ring();  // a thin ring, white: countdowns and the loading mark
// Sliced pictures (they carry a border; drawn at any size with their corners kept).
SpriteRef Button();         // a raised rounded button, white face over a grey lip (tinted)
SpriteRef ButtonPressed();  // the same, its face sunk onto the lip
SpriteRef Card();           // a bordered panel in the game's own colours
SpriteRef Pill();           // a fully rounded bar, white

SpriteRef VideoMark();  // a screen with a play mark, white: the button plays a video

} // namespace UiArt
} // namespace skewer
