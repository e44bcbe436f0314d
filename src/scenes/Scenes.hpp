#pragma once
#include <cstdint>
#include <string>

namespace skewer {

class App;

// Registers every scene of the game by name and build index.
void RegisterScenes(App& app);
// The scene the play command opens.
std::string FirstScene();

// The built-in autoplay player: after EnableAutoplay the game plays itself (throwing, pressing the
// panels' buttons) with the given seed. AutoplaySummary gives the one-line JSON report of the run.
void EnableAutoplay(App& app, std::uint64_t seed);
std::string AutoplaySummary(App& app);

} // namespace skewer
