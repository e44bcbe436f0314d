#pragma once
#include <optional>

#include "types/DateTime.hpp"

namespace skewer {

// The one wall clock of the program: every "now" in the system is read here. It runs on the
// system clock, or on a manual clock that tests and the headless backend set and advance. The
// local time zone is the C library's, unless a UTC offset is pinned (for tests). Between apps it
// returns to the system clock with no pinned offset.
class WallClock {
public:
    static DateTime UtcNow();  // kind Utc
    static DateTime Now();     // kind Local

    // Switches to the manual clock, standing at `utcNow` (a Local value is converted to UTC, an
    // Unspecified one is taken as UTC).
    static void SetUtcNow(DateTime utcNow);
    // Moves the manual clock on by `seconds` (negative moves it back). No effect on the system
    // clock.
    static void Advance(double seconds);
    static bool IsManual();

    // Local time becomes UTC plus `offset`, with no daylight-saving changes.
    static void PinUtcOffset(TimeSpan offset);
    static std::optional<TimeSpan> PinnedUtcOffset();
};

} // namespace skewer
