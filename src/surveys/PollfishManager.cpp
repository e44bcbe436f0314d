/*
 * Starts the current survey service, passes its events on to two static events and forwards the
 * offerwall calls to it. What was started, hooked and completed lives in one state for the run,
 * not in the manager, so a second manager finds the service already running and only adds its
 * callbacks.
 */
#include "surveys/PollfishManager.hpp"

#include <set>

#include "engine/Object.hpp"
#include "types/Config.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

StaticEvent<int> PollfishManager::OnSurveyCompleted;
StaticEvent<> PollfishManager::OnSurveyCancelled;

namespace {

// What this run has done with the service: the service it started and hooked, and the survey
// completions it has paid for. Cleared with the app.
struct ServiceState {
    SurveyService* started = nullptr;
    SurveyService* hooked = nullptr;
    std::set<std::string> completed;
};

ServiceState& State() {
    static ServiceState* state = [] {
        static ServiceState s;
        // The reset assigns in place, so the pointer returned by State() stays valid, and the next
        // InitializePollfish starts and hooks the service again.
        Statics::Register([] { s = ServiceState{}; });
        return &s;
    }();
    return *state;
}

} // namespace

PollfishManager::PollfishManager() : apiKey(Config::Get("survey_api_key")) {}

void PollfishManager::InitializePollfish(Component& subscriber, std::function<void(int)> surveyCompletedCallback,
                                         std::function<void()> surveyCancelledCallback) {
    SurveyService* service = Surveys::Service();
    if (!service) {
        Log::Error("no survey service is set; surveys are not offered");
        return;
    }
    // The service is compared by address: a different service object is initialized even if
    // another was started before.
    if (State().started != service) {
        SurveyParams params;
        params.apiKey = apiKey;
        params.offerwallMode = true;
        params.rewardMode = true;
        params.releaseMode = !BrimoGamesConstants::isDevelopment;
        service->Initialize(params);
        State().started = service;
    }
    isInitialized = true;
    // An empty callback is skipped, so a caller may listen to just one of the two events.
    if (surveyCompletedCallback) subscriber.Subscribe(OnSurveyCompleted, std::move(surveyCompletedCallback));
    if (surveyCancelledCallback) subscriber.Subscribe(OnSurveyCancelled, std::move(surveyCancelledCallback));
    subscribeToPollfishEvents();
}

void PollfishManager::subscribeToPollfishEvents() {
    SurveyService* service = Surveys::Service();
    if (!service || State().hooked == service) return;
    State().hooked = service;
    service->SurveyCompleted += [](const SurveyInfo& info) { callSurveyCompleted(info); };
    service->UserRejectedSurvey += [] { OnSurveyCancelled.Invoke(); };
}

void PollfishManager::callSurveyCompleted(const SurveyInfo& info) {
    // insert gives false for an identifier already seen: survey "s1" worth 50 reported twice
    // raises the event once, with 50. Completions with an empty identifier cannot be told apart,
    // so each of them is passed on.
    if (!info.surveyID.empty() && !State().completed.insert(info.surveyID).second) {
        Log::Info("the survey service reported survey " + info.surveyID + " completed again; it is not paid twice");
        return;
    }
    OnSurveyCompleted.Invoke(info.rewardValue);
}

void PollfishManager::ShowOferrWall() {
    if (SurveyService* service = Surveys::Service()) service->ShowOfferwall();
}

void PollfishManager::HideOferrWall() {
    if (SurveyService* service = Surveys::Service()) service->HideOfferwall();
}

bool PollfishManager::CanShowPollfish() const {
    if (!isInitialized) return false;
    SurveyService* service = Surveys::Service();
    return service && service->IsSurveyAvailable();
}

} // namespace skewer
