#include "ads/PointsAward.hpp"

#include "economy/UserController.hpp"
#include "platform/App.hpp"
#include "platform/types/Log.hpp"

namespace skewer {

void PointsAward::registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                                 std::function<void(bool)> onCompleted) {
    if (App* app = App::current())
        if (UserController* controller = app->FindComponent<UserController>()) {
            controller->registerPoints(points, adsProvider, eCPM, isSurvey, std::move(onCompleted));
            return;
        }
    Log::Error("no points controller is live: " + std::to_string(points) + " points from \"" + adsProvider +
               "\" at eCPM " + eCPM.ToString() + (isSurvey ? " (survey)" : "") + " are refused");
    if (onCompleted) onCompleted(false);
}

} // namespace skewer
