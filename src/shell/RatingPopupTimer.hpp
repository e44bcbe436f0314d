#pragma once
#include <functional>
#include <string>

#include "engine/Event.hpp"
#include "engine/Object.hpp"
#include "types/DateTime.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

// Decides whether the rating prompt may show now, and shows it: at least
// HoursBetweenRatingPopups between showings, and at most ShowPopupTimes answers of Later; never
// again after the last Later or after Rate it.
class RatingPopupTimer : public Component {
public:
    using Action = std::function<void()>;
    Ref<PopupManager> popupManager;
    int ShowPopupTimes = 7;
    double HoursBetweenRatingPopups = 2.0;
    Event<> OnRateIt;
    Event<> OnLater;

    static constexpr const char* TIMES_KEY = "ShowPopupTimes";
    static constexpr const char* TIMESTAMP_KEY = "rating_timestamp";

    // Whether the prompt was shown.
    bool TryShowRatingPopup(const std::string& TITLE, Action RATE_IT, Action LATER);
    bool ExceededNumberOfTimes();
    bool HasReachedNumberOfHours();
    TimeSpan GetTimestamp();
    void SetTimestamp();
    void AddActions(Action RATE_IT, Action LATER);
    void FlushActions();
    static void CallbackRateIt();
    static void CallbackLater();
};

} // namespace skewer
