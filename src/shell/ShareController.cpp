/*
 * Offers sharing and copying only to an account with a name. Enabling the panel checks the account
 * and puts an error popup in its place if the check fails. Both buttons read the name again when
 * pressed, then hide the panel whatever they found.
 */
#include "shell/ShareController.hpp"

#include "engine/Device.hpp"
#include "game/Toast.hpp"
#include "services/Share.hpp"

namespace skewer {

void ShareController::OnEnable() { performSafetyChecks(); }

std::optional<std::string> ShareController::StoredUsername() const {
    // An unset isGuest counts as not a guest, while an unset or empty username counts as none.
    if (isGuest && isGuest()) return std::nullopt;
    std::optional<std::string> name = username ? username() : std::nullopt;
    if (name && name->empty()) return std::nullopt;
    return name;
}

void ShareController::performSafetyChecks() {
    // Guests are tested first because StoredUsername gives nothing for them too, and they would be
    // told to set a username instead of to log in.
    if (isGuest && isGuest()) {
        CloseAndOpenErrorPopup(NOT_LOGGED_IN);
        return;
    }
    if (!StoredUsername()) CloseAndOpenErrorPopup(NO_USERNAME);
}

void ShareController::Close() { object().SetActive(false); }

void ShareController::CopyUsername() {
    // Nothing to copy without a stored username.
    if (std::optional<std::string> name = StoredUsername()) {
        Device::SetClipboard(*name);
        Toast::ShowMessage("Username copied", 1.5f);
    }
    Close();
}

std::string ShareController::InvitationText(const std::string& name, const std::string& webSite) {
    return "Try Brimo Games today to earn Cash & Crypto. Use my code: " + name +
           " and get 1000 extra points! Cash out INSTANTLY on PAYPAL, COINBASE or Ethereum! Get started on " + webSite;
}

void ShareController::Share() {
    if (std::optional<std::string> name = StoredUsername()) {
        Share::ShareText(SHARE_TITLE, InvitationText(*name, webSiteUrl));
        Toast::ShowMessage("Invitation shared", 1.5f);
    }
    Close();
}

void ShareController::CloseAndOpenErrorPopup(const std::string& errorMessage) {
    // With neither popup the panel still closes, only without a message.
    if (PopupManager* popup = popupManager ? popupManager.get() : PopupManager::instance)
        popup->ShowPopup(PopupType::Info, "Invalid state", errorMessage, nullptr, nullptr, nullptr, nullptr, nullptr,
                         IconStyle::NONE);
    Close();
}

} // namespace skewer
