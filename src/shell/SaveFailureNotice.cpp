#include "shell/SaveFailureNotice.hpp"

#include <string>

#include "shell/PopupManager.hpp"
#include "storage/SaveGate.hpp"
#include "types/Log.hpp"

namespace skewer {

void SaveFailureNotice::Install() {
    SaveGate::OnFailure() += [](const Prefs::SaveFailure& failure) {
        PopupManager* popup = PopupManager::instance;
        if (!popup) {
            Log::Error("no popup to tell the player that saves fail");
            return;
        }
        popup->ShowPopup(PopupType::Info, "Progress is not being saved",
                         "The game cannot save to " + failure.file + ": " + failure.reason +
                             ".\nYou can play on; points and cash-outs wait until saving works again.",
                         nullptr, nullptr, nullptr, nullptr, nullptr, IconStyle::SAD);
    };
}

} // namespace skewer
