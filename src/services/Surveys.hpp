#pragma once
// The survey service, as the game uses it: started once with the game's key and three switches,
// an offerwall (the service's own full-screen list of paid surveys) that the game opens and
// closes, a query whether a survey is available to this player, and two events: a survey was
// completed (with its reward in points, as the service's configuration assigns it), and the player
// rejected or left a survey. On this platform a stand-in (backends/sim) takes the service's place.
#include <memory>
#include <string>
#include <utility>

#include "engine/Event.hpp"
#include "types/Statics.hpp"

namespace skewer {

struct SurveyParams {
    std::string apiKey;
    bool offerwallMode = true;
    bool rewardMode = true;
    bool releaseMode = true;  // false: the service's test surveys
};

// What the service reports of a completed survey.
struct SurveyInfo {
    std::string surveyID;  // the service's identifier of this completion
    int rewardValue = 0;   // points
    int lengthInMinutes = 0;
};

class SurveyService {
public:
    virtual ~SurveyService() = default;

    virtual void Initialize(const SurveyParams& params) = 0;
    virtual void ShowOfferwall() = 0;
    virtual void HideOfferwall() = 0;
    virtual bool IsSurveyAvailable() = 0;

    // Raised on the main thread.
    Event<const SurveyInfo&> SurveyCompleted;
    Event<> UserRejectedSurvey;
};

class Surveys {
public:
    // The service in use until the app is torn down.
    static void SetService(std::shared_ptr<SurveyService> service) { Slot() = std::move(service); }
    static SurveyService* Service() { return Slot().get(); }

private:
    static std::shared_ptr<SurveyService>& Slot() {
        static std::shared_ptr<SurveyService>* slot = [] {
            static std::shared_ptr<SurveyService> s;
            Statics::Register([] { s.reset(); });
            return &s;
        }();
        return *slot;
    }
};

} // namespace skewer
