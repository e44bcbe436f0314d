#pragma once
#include <memory>
#include <vector>

#include "engine/Instance.hpp"
#include "engine/Object.hpp"
#include "surveys/PollfishManager.hpp"

namespace skewer {

// The survey offer of the home screen: it starts the survey service once the game settings are
// ready, shows the offer buttons when the player may take a survey and one is available, opens
// the offerwall on a press, and turns each completed survey into a survey award. The survey caps
// hide the offer until a synchronisation frees room again.
//
// The points controller and the popup service are looked up live at each use.
class SurveyController : public Component {
public:
    static Instance<SurveyController> instance;

    std::vector<Ref<Object>> surveyOfferDisplays;  // the offer buttons and badges, set in the scene
    std::unique_ptr<PollfishManager> pollfishManager;
    bool areDisplaysEnabled = false;
    bool isAllowedToTakeSurveys = true;
    bool hasInitializedSurveys = false;

    void InitializeSurveys();
    void CheckIfUserIsAllowedToTakeSurveys();
    void showOfferWall();
    void enableSurveyDisplays(bool enabled);
    void SetUserNotAllowed();
    void SetUserAllowed();
    void OnSurveyCompleted(int points);
    void OnSurveyCancelled();

protected:
    void OnCreate() override;
    void FixedUpdate() override;
};

} // namespace skewer
