#pragma once
#include <functional>
#include <string>

#include "engine/Event.hpp"
#include "services/Surveys.hpp"

namespace skewer {

class Component;

// The link to the survey service. The service is started, and its two events hooked, once per run
// of the game: every later start only subscribes the new callbacks. The service's events are
// forwarded to the two static events, which components hear through subscriptions that end with
// them, so a home screen built again replaces the listener of the one before.
class PollfishManager {
public:
    // The survey service's key for this game (the configuration's survey_api_key).
    std::string apiKey;
    bool isInitialized = false;

    // A survey was completed, with its reward in points; the player rejected or left one.
    static StaticEvent<int> OnSurveyCompleted;
    static StaticEvent<> OnSurveyCancelled;

    PollfishManager();

    // Starts the service (once per run) and subscribes the two callbacks for as long as
    // `subscriber` lives.
    void InitializePollfish(Component& subscriber, std::function<void(int)> surveyCompletedCallback,
                            std::function<void()> surveyCancelledCallback);
    void ShowOferrWall();
    void HideOferrWall();
    // False before the service was started; otherwise whether it has a survey for this player.
    bool CanShowPollfish() const;

    // Hooks the service's events to the static ones; does nothing when they are hooked already.
    static void subscribeToPollfishEvents();
    // Raises OnSurveyCompleted with the survey's reward. A completion the service reports again
    // (the same identifier) is dropped, so no survey pays twice.
    static void callSurveyCompleted(const SurveyInfo& info);
};

} // namespace skewer
