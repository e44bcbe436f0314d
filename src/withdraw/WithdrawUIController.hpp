#pragma once
#include "platform/Event.hpp"
#include "platform/Object.hpp"

namespace skewer {

// The withdraw screen. So far this holds the event that the points displays listen to; the screen
// joins it.
class WithdrawUIController : public Component {
public:
    // Raised after a successful withdraw request (the stored balance is then zero).
    static inline StaticEvent<> OnWithdrawRequested;
};

} // namespace skewer
