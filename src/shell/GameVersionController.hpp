#pragma once
#include "engine/Object.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

// Compares the build with the one the server requires as soon as the settings are ready, and
// tells the player when the server has put the game into maintenance. A build that is too old
// must be updated from the store, one that is newer than the server knows must wait; either way
// the game closes when the popup is answered.
class GameVersionController : public Component {
public:
    Ref<PopupManager> popupManager;

    void checkVersion();
    void showGameDisabledPopupIfNeeded();
    void showExitPopup();
    void showExitPopupVersionTooHigh();

protected:
    void OnCreate() override;

private:
    PopupManager* Popup() const;
    bool gateShown_ = false;
};

} // namespace skewer
