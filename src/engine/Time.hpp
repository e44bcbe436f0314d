#pragma once
#include <cstdint>

namespace skewer {

// The game clocks of the current frame. Scaled time stands still at time scale 0; unscaled time
// does not. Values are those at the start of the frame.
class Time {
public:
    static float time();
    static double timeAsDouble();
    static float deltaTime();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static float unscaledDeltaTime();
    static float timeScale();
    static void SetTimeScale(float scale);
    static std::int64_t frameCount();

    // Window backends honour these; the headless one always runs at its fixed step.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);  // -1: as fast as the display allows
    static int vSyncCount();
    static void SetVSyncCount(int count);  // 0: off, 1: every refresh
};

} // namespace skewer
