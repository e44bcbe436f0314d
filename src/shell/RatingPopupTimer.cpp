/*
 * Gates the rating prompt on two preference entries, a count of answers left and a time stamp. A
 * call that passes both gathers the caller's callbacks together with the counting ones, hands them
 * to the popup, then empties the lists and stamps the time. The count itself changes later, when a
 * button is pressed.
 */
#include "shell/RatingPopupTimer.hpp"

#include <charconv>

#include "prefs/Prefs.hpp"
#include "types/WallClock.hpp"

namespace skewer {

bool RatingPopupTimer::TryShowRatingPopup(const std::string& TITLE, Action RATE_IT, Action LATER) {
    if (ExceededNumberOfTimes() || !HasReachedNumberOfHours()) return false;
    AddActions(std::move(RATE_IT), std::move(LATER));
    PopupManager* popup = popupManager ? popupManager.get() : PopupManager::instance;
    if (popup) {
        // The popup gets copies of the lists, so flushing them below leaves its callbacks alone.
        auto later = std::make_shared<Event<>>(OnLater);
        auto rate = std::make_shared<Event<>>(OnRateIt);
        popup->ShowPopup(PopupType::Rating, TITLE, "", nullptr, nullptr, [later] { later->Invoke(); }, nullptr,
                         [rate] { rate->Invoke(); }, IconStyle::HAPPY);
    }
    // Without this the next prompt would also run this caller's callbacks, and one Later would be
    // counted twice.
    FlushActions();
    SetTimestamp();
    return popup != nullptr;
}

bool RatingPopupTimer::ExceededNumberOfTimes() {
    if (!Prefs::HasKey(TIMES_KEY)) {
        Prefs::SetInt(TIMES_KEY, ShowPopupTimes);
        return false;
    }
    // With 7 seeded, each Later takes one off, so the seventh leaves 0 and this turns true; Rate
    // it gets there at once.
    return Prefs::GetInt(TIMES_KEY, 0) < 1;
}

bool RatingPopupTimer::HasReachedNumberOfHours() {
    const double hours = GetTimestamp().TotalHours();
    // Exactly zero is what GetTimestamp gives when no readable stamp is stored, so a first prompt
    // need not wait.
    if (hours == 0) return true;
    return hours >= HoursBetweenRatingPopups;
}

TimeSpan RatingPopupTimer::GetTimestamp() {
    const DateTime now = WallClock::Now();
    const std::string text = Prefs::GetString(TIMESTAMP_KEY, "none");
    DateTime last = now;
    std::int64_t binary = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), binary);
    if (text != "none" && ec == std::errc() && end == text.data() + text.size())
        if (std::optional<DateTime> decoded = DateTime::FromBinary(binary)) last = *decoded;
    return now - last;
}

void RatingPopupTimer::SetTimestamp() { Prefs::SetString(TIMESTAMP_KEY, std::to_string(WallClock::Now().ToBinary())); }

void RatingPopupTimer::AddActions(Action RATE_IT, Action LATER) {
    if (RATE_IT) OnRateIt += RATE_IT;
    if (LATER) OnLater += LATER;
    // The counting callbacks capture nothing, so a press counts even if this component is gone by
    // then.
    OnRateIt += [] { CallbackRateIt(); };
    OnLater += [] { CallbackLater(); };
}

void RatingPopupTimer::FlushActions() {
    OnRateIt.Reset();
    OnLater.Reset();
}

void RatingPopupTimer::CallbackLater() { Prefs::SetInt(TIMES_KEY, Prefs::GetInt(TIMES_KEY, 0) - 1); }

void RatingPopupTimer::CallbackRateIt() { Prefs::SetInt(TIMES_KEY, 0); }

} // namespace skewer
