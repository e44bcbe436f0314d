#pragma once
#include "engine/App.hpp"

namespace skewer {

// Builds "HomeScene": the home menu with the daily gift, the shop, the settings, the rating
// prompt, the version gate, the connectivity watch, more games, sharing, links and the app-open
// prompts, and the start-up sequence.
void BuildHomeMenuScene(App& app);

} // namespace skewer
