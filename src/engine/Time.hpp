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
    // A screen whose only motion is ambient (a pulsing label, a slow spin) may be drawn at this
    // lower rate once the player has not touched it for AMBIENT_AFTER_SECONDS; 0: every frame
    // that changes is drawn. Each scene load sets it back to 0.
    static int ambientFrameRate();
    static void SetAmbientFrameRate(int fps);
    static constexpr double AMBIENT_AFTER_SECONDS = 2;
};

} // namespace skewer
