#pragma once
#include "types/DateTime.hpp"

namespace skewer {

// Clock helpers over the platform wall clock (so a manual clock in tests drives them too).
class TimeUtils {
public:
    // The current UTC time.
    static DateTime GetCurrentTime();
    // True when now is later than `toCheck` plus `minutes` minutes.
    static bool isMinutesAgo(DateTime toCheck, int minutes);
    // Whole seconds from now until `toCheck`, rounded toward zero, or -1 once `toCheck` has passed.
    static int secondsUntil(DateTime toCheck);
};

} // namespace skewer
