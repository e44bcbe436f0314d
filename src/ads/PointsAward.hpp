#pragma once
#include <functional>
#include <string>

#include "types/Decimal.hpp"

namespace skewer {

// The one road by which advertisements and surveys award points: through the points controller
// that is live at the moment of the award (the home scene builds a new one each time it starts),
// looked up at each use. While the device's saves fail the award waits (SaveGate).
class PointsAward {
public:
    // As UserController.registerPoints; `onCompleted` (may be empty) hears once whether the points
    // were accepted (for a waiting award, when it has gone).
    static void registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                               std::function<void(bool)> onCompleted);
};

} // namespace skewer
