#pragma once
#include <functional>
#include <optional>
#include <string>

#include "engine/Object.hpp"
#include "shell/PopupManager.hpp"

namespace skewer {

// The invite panel: a signed-in player with a username shares an invitation that carries the
// username as a referral code, or copies the username.
class ShareController : public Component {
public:
    Ref<PopupManager> popupManager;
    // The account, as the wallet keeps it: whether the player is a guest, and the stored username
    // (absent or empty when none). Set in the scene.
    std::function<bool()> isGuest = [] { return true; };
    std::function<std::optional<std::string>()> username = [] { return std::optional<std::string>(); };
    // The maker's web site for the invitation text.
    std::string webSiteUrl;

    static constexpr const char* SHARE_TITLE = "Earn more together!";
    static constexpr const char* NOT_LOGGED_IN = "You must be logged in to invite your friends!";
    static constexpr const char* NO_USERNAME = "You must set a username before inviting your friends!";

    void performSafetyChecks();
    void CopyUsername();
    void Share();
    void CloseAndOpenErrorPopup(const std::string& errorMessage);
    static std::string InvitationText(const std::string& username, const std::string& webSite);

protected:
    void OnEnable() override;

private:
    std::optional<std::string> StoredUsername() const;
    void Close();
};

} // namespace skewer
