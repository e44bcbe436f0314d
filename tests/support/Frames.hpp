#pragma once
#include <functional>

namespace skewer {
class App;
}

namespace skewer::testing {

// Runs engine frames (1/60 s of game time each) until `done` holds, pausing a millisecond of real
// time between frames so that network replies and real timeouts can arrive. Gives up after
// `maxRealSeconds` of real time. Returns done().
bool RunFramesUntil(App& app, const std::function<bool()>& done, double maxRealSeconds = 15);

// Runs frames for `realSeconds` of real time, whatever happens (to show that something does not).
void RunFramesFor(App& app, double realSeconds);

} // namespace skewer::testing
