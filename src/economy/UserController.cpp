#include "economy/UserController.hpp"

#include <cstdint>

#include "economy/AccountManager.hpp"
#include "server/BrimoGamesConstants.hpp"
#include "shell/NotificationController.hpp"

namespace skewer {

void UserController::OnCreate() {
    if (!energyUI) energyUI = object().GetComponent<EnergyUIController>();
}

void UserController::setRechargeEnergyIfNecessary() {
    if (rechargeCall_) CancelInvoke(rechargeCall_);
    rechargeCall_ = {};

    if (AccountManager::GetEnergySecondsToRecharge() <= 0) {
        AccountManager::UpdateEnergy(std::nullopt);
        if (EnergyUIController* ui = energyUI.get()) ui->UpdateUserEnergy();
    }
    const std::int64_t s = static_cast<std::int64_t>(AccountManager::GetEnergySecondsToRecharge()) + 1;
    if (AccountManager::GetEnergy() < BrimoGamesConstants::MAX_ENERGY) {
        NotificationController::SendNotification(BrimoGamesConstants::EnergyNotificationTitle,
                                                 BrimoGamesConstants::EnergyNotificationBody,
                                                 TimeSpan(s * TimeSpan::TICKS_PER_SECOND), NotificationTopic::Energy,
                                                 std::nullopt, false);
    }
    rechargeCall_ = Invoke([this] { setRechargeEnergyIfNecessary(); }, static_cast<float>(s));
}

} // namespace skewer
