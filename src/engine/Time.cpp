/*
 * Forwards the static clock getters and setters, and the readings that waiting tasks record, to
 * the TimeState of the current app. Clocks looks that state up on each call, so no reference is
 * held between calls.
 */
#include "engine/Time.hpp"

#include "engine/App.hpp"
#include "engine/Tasks.hpp"
#include "engine/TimeState.hpp"

namespace skewer {
namespace detail {
TimeState& Clocks() {
    if (App* app = App::current()) return app->clocks();
    // No app runs: zero clocks, and settings made now are dropped with them.
    static TimeState idle;
    // Resetting on each call means a time scale set without an app is gone before the next getter
    // reads it.
    idle = TimeState{};
    return idle;
}
double ScaledClock() { return Clocks().time; }
double RealClock() { return Clocks().unscaledTime; }
std::int64_t FrameCount() { return Clocks().frameCount; }
} // namespace detail

using detail::Clocks;

float Time::time() { return static_cast<float>(Clocks().time); }
double Time::timeAsDouble() { return Clocks().time; }
float Time::deltaTime() { return static_cast<float>(Clocks().deltaTime); }
float Time::unscaledTime() { return static_cast<float>(Clocks().unscaledTime); }
double Time::unscaledTimeAsDouble() { return Clocks().unscaledTime; }
float Time::unscaledDeltaTime() { return static_cast<float>(Clocks().unscaledDeltaTime); }
float Time::timeScale() { return static_cast<float>(Clocks().timeScale); }
// Negative scales become 0, so scaled time can stop but not run backwards.
void Time::SetTimeScale(float scale) { Clocks().timeScale = scale < 0 ? 0 : scale; }
std::int64_t Time::frameCount() { return Clocks().frameCount; }
int Time::targetFrameRate() { return Clocks().targetFrameRate; }
void Time::SetTargetFrameRate(int fps) { Clocks().targetFrameRate = fps; }
int Time::vSyncCount() { return Clocks().vSyncCount; }
void Time::SetVSyncCount(int count) { Clocks().vSyncCount = count; }
int Time::ambientFrameRate() { return Clocks().ambientFrameRate; }
// Negative rates become 0, unlike the target rate, where -1 has a meaning and is stored as given.
void Time::SetAmbientFrameRate(int fps) { Clocks().ambientFrameRate = fps > 0 ? fps : 0; }

} // namespace skewer
