#pragma once
#include <string>
#include <vector>

#include "engine/Object.hpp"
#include "engine/Tasks.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// The energy display: every label shows "units/MAX_ENERGY" while there is energy, and a countdown
// to the refill ("05:59:58") while there is none. The captions beside them say which: "ENERGY",
// or "0/20 ENERGY · REFILLS IN" while the countdown runs.
class EnergyUIController : public Component {
public:
    // Set in the scene.
    std::vector<Ref<Text>> textObjects;
    std::vector<Ref<Text>> captionObjects;

    static constexpr const char* ENERGY_CAPTION = "ENERGY";
    // The caption while the countdown runs: what is left, and what the time counts to.
    static std::string RefillCaption();

    // Stops the running countdown, then shows the energy, or starts the countdown at 0 units.
    void UpdateUserEnergy();
    // Counts down from `seconds` + 4 (the margin keeps it counting until the recharge timer, one
    // second after the recharge time, has refilled), then shows the energy text.
    Task Countdown(int seconds);

    // The energy text of the display, such as "19/20".
    static std::string EnergyText();
    // Whole seconds as "{hours:D2}:{minutes:D2}:{seconds:D2}", the hours being the whole wait
    // ("78:00:04", not "06:00:04").
    static std::string CountdownText(long long seconds);

private:
    void SetLabels(const std::string& text);
    void SetCaptions(const std::string& text);
    TaskHandle countdown_;
};

} // namespace skewer
