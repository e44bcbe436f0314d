/*
 * Opens outside pages, either directly or as an app link with a timed web fallback. The social
 * buttons start OpenAppOrURL, which clears hasLeftApp, tries the app link and waits; a loss of
 * focus or a pause during the wait sets the flag, and the web page is then not opened. The flag
 * belongs to the component, so attempts that overlap share it.
 */
#include "shell/OpenAppOrUrl.hpp"

#include "engine/Device.hpp"
#include "types/Log.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "shell/OpenStore.hpp"

namespace skewer {

bool OpenAppOrUrl::OpenWebPage(const std::string& url) {
    if (!OpenStore::IsWebUrl(url)) {
        Log::Info("the link is not set or not a web address; nothing opens");
        return false;
    }
    Device::OpenURL(url);
    return true;
}

void OpenAppOrUrl::OnApplicationFocus(bool focused) {
    if (!focused) hasLeftApp = true;
}

void OpenAppOrUrl::OnApplicationPause(bool paused) {
    if (paused) hasLeftApp = true;
}

Task OpenAppOrUrl::OpenAppOrURL(std::string webUrl, std::string appUrl) {
    // Cleared before the link opens, so that an earlier switch away from the game does not count
    // as the app taking over.
    hasLeftApp = false;
    if (!appUrl.empty()) Device::OpenURL(appUrl);
    co_await RealSeconds(FALLBACK_SECONDS);
    if (!hasLeftApp) OpenWebPage(webUrl);
}

void OpenAppOrUrl::OpenInstagramURL() {
    StartTask(OpenAppOrURL(BrimoGamesConstants::INSTA_PAGE_URL(), BrimoGamesConstants::INSTA_APP_URL()));
}
void OpenAppOrUrl::OpenFacebookURL() {
    StartTask(OpenAppOrURL(BrimoGamesConstants::FB_PAGE_URL(), BrimoGamesConstants::FB_APP_URL()));
}
void OpenAppOrUrl::OpenTwitterURL() {
    StartTask(OpenAppOrURL(BrimoGamesConstants::TWITTER_PAGE_URL(), BrimoGamesConstants::TWITTER_APP_URL()));
}
void OpenAppOrUrl::OpenTelegramURL() {
    StartTask(OpenAppOrURL(BrimoGamesConstants::TELEGRAM_PAGE_URL(), BrimoGamesConstants::TELEGRAM_APP_URL()));
}
void OpenAppOrUrl::OpenHelpURL() { OpenWebPage(BrimoGamesConstants::HELP_PAGE_URL()); }
void OpenAppOrUrl::OpenBrimoURL() { OpenWebPage(BrimoGamesConstants::BRIMO_NETWORK_URL()); }

} // namespace skewer
