#include "shell/TimeUtils.hpp"

#include <climits>

#include "types/WallClock.hpp"

namespace skewer {
namespace {

// Moments are compared as instants: a local one is taken to UTC first.
DateTime AsUtc(DateTime t) { return t.Kind() == DateTimeKind::Local ? t.ToUniversalTime() : t; }

} // namespace

DateTime TimeUtils::GetCurrentTime() { return WallClock::UtcNow(); }

bool TimeUtils::isMinutesAgo(DateTime toCheck, int minutes) {
    return GetCurrentTime() > AsUtc(toCheck).AddMinutes(minutes);
}

int TimeUtils::secondsUntil(DateTime toCheck) {
    DateTime now = GetCurrentTime();
    DateTime target = AsUtc(toCheck);
    if (target < now) return -1;
    std::int64_t seconds = (target - now).Ticks() / TimeSpan::TICKS_PER_SECOND;
    return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds);
}

} // namespace skewer
