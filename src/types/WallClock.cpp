/*
 * Serves the time from one shared ClockState, which either holds a manual tick count or leaves
 * reading to the system clock. SetUtcNow has to come before Advance, which does nothing until
 * then. Statics::ResetAll puts the whole state back to its defaults.
 */
#include "types/WallClock.hpp"

#include <chrono>

#include "types/Statics.hpp"

namespace skewer {
namespace {

struct ClockState {
    bool manual = false;
    std::int64_t manualUtcTicks = 0;
    std::optional<TimeSpan> pinnedOffset;
};

ClockState& State() {
    static ClockState state;
    return state;
}

// Exists for the side effect of its initializer, which registers the reset during static
// initialization. State and the registry are function-local statics, created on first use, so the
// order in which source files initialize does not matter.
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] { State() = ClockState{}; });
    return true;
}();

std::int64_t SystemUtcTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Whole ticks of 100 nanoseconds, rounded down.
    auto sinceEpoch = std::chrono::floor<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return DateTime::UNIX_EPOCH_TICKS + sinceEpoch.count();
}

} // namespace

DateTime WallClock::UtcNow() {
    const ClockState& s = State();
    return DateTime(s.manual ? s.manualUtcTicks : SystemUtcTicks(), DateTimeKind::Utc);
}

DateTime WallClock::Now() { return UtcNow().ToLocalTime(); }

void WallClock::SetUtcNow(DateTime utcNow) {
    ClockState& s = State();
    s.manual = true;
    s.manualUtcTicks = utcNow.Kind() == DateTimeKind::Local ? utcNow.ToUniversalTime().Ticks()
                                                            : utcNow.Ticks();
}

void WallClock::Advance(double seconds) {
    ClockState& s = State();
    if (!s.manual) return;
    s.manualUtcTicks = DateTime(s.manualUtcTicks).AddSeconds(seconds).Ticks();
}

bool WallClock::IsManual() { return State().manual; }

void WallClock::PinUtcOffset(TimeSpan offset) { State().pinnedOffset = offset; }
std::optional<TimeSpan> WallClock::PinnedUtcOffset() { return State().pinnedOffset; }

} // namespace skewer
