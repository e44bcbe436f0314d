#pragma once
#include "economy/EnergyUIController.hpp"
#include "platform/Object.hpp"

namespace skewer {

// The points controller: the single entry for awards and the owner of the balance and energy
// displays. This part holds the energy recharge timer; points registration joins it.
class UserController : public Component {
public:
    // The energy display, found on the same object when the component is created unless the scene
    // set one.
    Ref<EnergyUIController> energyUI;

    // The recharge timer step: refills when the recharge time has come, announces the next refill
    // with a local notification while the pool is not full, and runs again one second after the
    // next recharge time. Each call replaces the pending run.
    void setRechargeEnergyIfNecessary();

protected:
    void OnCreate() override;

private:
    CallHandle rechargeCall_;
};

} // namespace skewer
