#pragma once
#include <chrono>
#include <cstdint>

namespace skewer::detail {

// The clocks behind Time, advanced by the frame loop only. The running app owns them.
struct TimeState {
    double time = 0;
    double deltaTime = 0;
    double unscaledTime = 0;
    double unscaledDeltaTime = 0;
    double timeScale = 1;
    std::int64_t frameCount = 0;
    int targetFrameRate = 60;
    int vSyncCount = 1;
    int ambientFrameRate = 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

TimeState& Clocks();

} // namespace skewer::detail
