#pragma once
#include <cstddef>
#include <functional>

#include "engine/Event.hpp"
#include "prefs/Prefs.hpp"

namespace skewer {

// Awards and cash-out requests pass through this gate. While the device cannot record what it is
// given (the preference store's latest save failed), they wait, in order, and go once a save is
// kept again: the server never registers points or a cash-out that this device could not write
// down. The saves not kept are tried again every RETRY_SECONDS of game time while anything waits.
// Play itself never waits. Main thread only.
class SaveGate {
public:
    static constexpr float RETRY_SECONDS = 2.0f;

    // Runs `action` now while saves are kept; otherwise keeps it until they are again.
    static void WhenSaved(std::function<void()> action);
    // How many actions wait.
    static std::size_t Waiting();
    // Heard at the first failure of each kind since saves last worked (the player is told once,
    // not at every save).
    static Event<const Prefs::SaveFailure&>& OnFailure();
};

} // namespace skewer
