/*
 * Shows the energy as text, or a countdown while there is none. UpdateUserEnergy picks between the
 * two and owns the single running task, which rewrites labels and captions every second and puts
 * the energy text back at the end.
 */
#include "economy/EnergyUIController.hpp"

#include <cstdio>

#include "economy/AccountManager.hpp"
#include "types/DateTime.hpp"
#include "api_client/BrimoGamesConstants.hpp"

namespace skewer {

std::string EnergyUIController::EnergyText() {
    return std::to_string(AccountManager::GetEnergy()) + "/" + std::to_string(BrimoGamesConstants::MAX_ENERGY);
}

std::string EnergyUIController::CountdownText(long long seconds) {
    // The whole wait in hours: a wait of days must not read as a few hours.
    if (seconds < 0) seconds = 0;
    char buffer[48];
    // 93784 seconds give "26:03:04", since the hours are not wrapped at 24.
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return buffer;
}

std::string EnergyUIController::RefillCaption() { return EnergyText() + " ENERGY \xC2\xB7 REFILLS IN"; }

void EnergyUIController::SetLabels(const std::string& text) {
    for (const Ref<Text>& label : textObjects)
        if (Text* t = label.get()) t->SetText(text);
}

void EnergyUIController::SetCaptions(const std::string& text) {
    for (const Ref<Text>& caption : captionObjects)
        if (Text* t = caption.get()) t->SetText(text);
}

void EnergyUIController::UpdateUserEnergy() {
    // An old countdown left running would keep overwriting the labels set below.
    if (countdown_) StopTask(countdown_);
    countdown_ = {};
    // This read applies the clock first, so a refill already due shows as energy and starts no
    // countdown.
    if (AccountManager::HasEnergy()) {
        SetLabels(EnergyText());
        SetCaptions(ENERGY_CAPTION);
    } else {
        countdown_ = StartTask(Countdown(AccountManager::GetEnergySecondsToRecharge()));
    }
}

Task EnergyUIController::Countdown(int seconds) {
    // Widened before adding, so a large int cannot overflow. With -1 (recharge time passed) it
    // shows 3, 2 and 1 seconds, then the energy text.
    long long counter = static_cast<long long>(seconds) + 4;
    for (;;) {
        if (counter <= 0) {
            SetLabels(EnergyText());
            SetCaptions(ENERGY_CAPTION);
            co_return;
        }
        SetLabels(CountdownText(counter));
        SetCaptions(RefillCaption());
        --counter;
        co_await Seconds(1);
    }
}

} // namespace skewer
