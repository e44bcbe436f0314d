/*
 * Looks up the app's links, ids and server settings in Config anew at each call. The shared flag
 * isDevelopment makes the server address and the request timeout use a second set of keys; the
 * other lookups ignore it.
 */
#include "server/BrimoGamesConstants.hpp"

#include "platform/types/Config.hpp"
#include "platform/types/Statics.hpp"

namespace skewer {

bool BrimoGamesConstants::isDevelopment = false;

namespace {
// The value itself is not used: initializing it runs the lambda at program start, which hands
// Statics a callback that puts the flag back to false.
[[maybe_unused]] const bool registered = [] {
    Statics::Register([] { BrimoGamesConstants::isDevelopment = false; });
    return true;
}();
} // namespace

std::string BrimoGamesConstants::GOOGLE_WEB_CLIENT_ID() { return Config::Get("google_web_client_id"); }
std::string BrimoGamesConstants::WEB_URL_APP_LINK() { return Config::Get("web_url_app_link"); }
std::string BrimoGamesConstants::HELP_PAGE_URL() { return Config::Get("help_page_url"); }
std::string BrimoGamesConstants::FB_PAGE_URL() { return Config::Get("fb_page_url"); }
std::string BrimoGamesConstants::FB_APP_URL() { return Config::Get("fb_app_url"); }
std::string BrimoGamesConstants::INSTA_PAGE_URL() { return Config::Get("insta_page_url"); }
std::string BrimoGamesConstants::INSTA_APP_URL() { return Config::Get("insta_app_url"); }
std::string BrimoGamesConstants::TELEGRAM_PAGE_URL() { return Config::Get("telegram_page_url"); }
std::string BrimoGamesConstants::TELEGRAM_APP_URL() { return Config::Get("telegram_app_url"); }
std::string BrimoGamesConstants::TWITTER_PAGE_URL() { return Config::Get("twitter_page_url"); }
std::string BrimoGamesConstants::TWITTER_APP_URL() { return Config::Get("twitter_app_url"); }
std::string BrimoGamesConstants::GAME_ICON_URL_TEMPLATE() { return Config::Get("game_icon_url_template"); }
std::string BrimoGamesConstants::BRIMO_NETWORK_URL() { return Config::Get("brimo_network_url"); }

std::string BrimoGamesConstants::SERVER_URL_BASE() {
    // The flag is read on each call, so switching it takes effect at the next lookup.
    return Config::Get(isDevelopment ? "dev_server_url" : "server_url");
}

int BrimoGamesConstants::REQUEST_TIMEOUT() {
    // Each mode has its own key and its own fallback, so a development timeout does not leak into
    // normal use.
    return isDevelopment ? Config::GetPositiveInt("dev_request_timeout", DEVELOPMENT_REQUEST_TIMEOUT)
                         : Config::GetPositiveInt("request_timeout", DEFAULT_REQUEST_TIMEOUT);
}

std::string BrimoGamesConstants::IDENTIFIER() { return Config::Get("identifier"); }

} // namespace skewer
