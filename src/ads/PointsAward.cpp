#include "ads/PointsAward.hpp"

#include "economy/UserController.hpp"
#include "engine/App.hpp"
#include "storage/SaveGate.hpp"
#include "types/Log.hpp"
#include "api_client/UserHTTPService.hpp"

namespace skewer {

namespace {
void RegisterNow(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                 std::function<void(bool)> onCompleted) {
    App* app = App::current();
    if (!app) {
        if (onCompleted) onCompleted(false);
        return;
    }
    if (UserController* live = app->FindComponent<UserController>()) {
        live->registerPoints(points, adsProvider, eCPM, isSurvey, std::move(onCompleted));
        return;
    }
    // No screen with a points controller (the game scene): a points controller of its own carries
    // this one award. Its registration outlives it, so it goes at once and hears none of the
    // start-up events of a home screen that may be built meanwhile.
    Object* carrier = nullptr;
    UserController* controller = nullptr;
    {
        App::BuildScope scope(*app);
        carrier = app->CreateObject("PointsAward");
        carrier->AddComponent<UserHTTPService>();
        controller = carrier->AddComponent<UserController>();
    }
    app->KeepAcrossLoads(carrier);
    controller->registerPoints(points, adsProvider, eCPM, isSurvey, std::move(onCompleted));
    app->Destroy(carrier);
}
} // namespace

void PointsAward::registerPoints(int points, const std::string& adsProvider, const Decimal& eCPM, bool isSurvey,
                                 std::function<void(bool)> onCompleted) {
    // Points this device cannot write down are not registered anywhere yet: they wait for saves to
    // work, and then go to the controller live at that moment.
    SaveGate::WhenSaved([points, adsProvider, eCPM, isSurvey, onCompleted = std::move(onCompleted)] {
        RegisterNow(points, adsProvider, eCPM, isSurvey, onCompleted);
    });
}

} // namespace skewer
