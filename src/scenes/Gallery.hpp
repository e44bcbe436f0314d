#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/App.hpp"

namespace skewer {

// Every screen and state of the game, each reached by playing the real scenes from a fresh app:
// the screenshot tests and tools/gallery.sh use the same list. The app must have the game's
// scenes registered and a preference store open; a shot loads its own scene.
namespace Gallery {

struct Shot {
    std::string name;
    // Plays the app into the state; false (with the reason) when it could not get there.
    std::function<bool(App&, std::string& why)> reach;
};

const std::vector<Shot>& Shots();
const Shot* Find(const std::string& name);

// Frames of 1/60 s until `done` holds or `seconds` have passed; whether it held.
bool RunUntil(App& app, const std::function<bool()>& done, double seconds);
void Run(App& app, double seconds);

} // namespace Gallery
} // namespace skewer
