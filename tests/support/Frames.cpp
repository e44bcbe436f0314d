/*
 * Steps the engine one frame at a time until a condition holds or a limit of real time has passed.
 */
#include "support/Frames.hpp"

#include <chrono>
#include <thread>

#include "engine/App.hpp"

namespace skewer::testing {

bool RunFramesUntil(App& app, const std::function<bool()>& done, double maxRealSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxRealSeconds);
    while (!done()) {
        // The condition may have come true since the loop tested it, so it is asked once more.
        if (std::chrono::steady_clock::now() > deadline) return done();
        app.AdvanceFrames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void RunFramesFor(App& app, double realSeconds) {
    RunFramesUntil(app, [] { return false; }, realSeconds);
}

} // namespace skewer::testing
