#pragma once
#include "types/Decimal.hpp"

namespace skewer {

// What one watched advertisement pays: the points, and the eCPM they were computed from (it
// travels to the server with them).
struct RewardData {
    int points = 0;
    Decimal eCPM;
};

} // namespace skewer
