#include "ads/PointsAward.hpp"

#include "platform/types/Log.hpp"

namespace skewer {

void PointsAward::registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                                 std::function<void(bool)> onCompleted) {
    // Points registration is joining the points controller; until then no award is accepted.
    Log::Error("points registration is not available yet: " + std::to_string(points) + " points from \"" +
               adsProvider + "\" at eCPM " + eCPM.ToString() + (isSurvey ? " (survey)" : "") + " are refused");
    if (onCompleted) onCompleted(false);
}

} // namespace skewer
