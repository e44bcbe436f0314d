#pragma once
#include <string>

#include "protocol/GameRules.hpp"

namespace skewer {

// The static configuration of the client. Values fixed for this game are constants here; the
// URLs and the client id are settings of the build (types/Config), read at each call, so they
// are functions.
class BrimoGamesConstants {
public:
    // Development mode: the development server and the long timeout. Back to false between apps.
    static bool isDevelopment;

    static inline const std::string GAME_ID = GameRules::GAME_ID;
    static inline const std::string GAME_NAME = "Skewer Dash";
    static std::string GOOGLE_WEB_CLIENT_ID();

    static constexpr int MAX_ENERGY = GameRules::MAX_ENERGY;
    static constexpr int ENERGY_RECHARGE_HOURS = GameRules::ENERGY_RECHARGE_HOURS;

    static constexpr int CURRENT_IOS_VERSION = 1;
    static constexpr int CURRENT_ANDROID_VERSION = 2;

    static constexpr int MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER = GameRules::MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER;
    static constexpr int MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER = GameRules::MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER;
    static constexpr int MAX_SURVEY_PENDING_POINTS_MULTIPLIER = GameRules::MAX_SURVEY_PENDING_POINTS_MULTIPLIER;

    static inline const std::string APPLE_APP_ID = "id0000000000";
    static std::string WEB_URL_APP_LINK();
    static std::string HELP_PAGE_URL();
    static std::string FB_PAGE_URL();
    static std::string FB_APP_URL();
    static std::string INSTA_PAGE_URL();
    static std::string INSTA_APP_URL();
    static std::string TELEGRAM_PAGE_URL();
    static std::string TELEGRAM_APP_URL();
    static std::string TWITTER_PAGE_URL();
    static std::string TWITTER_APP_URL();
    // The folder of the catalogue's icons: the setting game_icon_url_template, else the game
    // server's icons/.
    static std::string GAME_ICON_URL_TEMPLATE();
    static std::string BRIMO_NETWORK_URL();

    static constexpr int ALL_GAMES_REFRESH_HOURS = 24;

    static inline const std::string ComeBackNotificationTitle = "We miss you!";
    static inline const std::string ComeBackNotificationBody = "Come and start earning cash!";
    static inline const std::string EnergyNotificationTitle = "Energy refilled!";
    static inline const std::string EnergyNotificationBody = "You can start playing again!";

    // The production or, in development mode, the development server's base URL, ending with "/".
    static std::string SERVER_URL_BASE();
    // Why `url` cannot be the server's base URL, or empty when it can: only https is accepted,
    // and plain http only to a loopback address (a server on the same machine).
    static std::string CheckServerUrl(const std::string& url);
    // Seconds: 10, or 100 in development mode; the settings "request_timeout" and
    // "dev_request_timeout" replace them (tests use short ones).
    static int REQUEST_TIMEOUT();
    static constexpr int DEFAULT_REQUEST_TIMEOUT = 10;
    static constexpr int DEVELOPMENT_REQUEST_TIMEOUT = 100;
    // The app's package identifier as installed.
    static std::string IDENTIFIER();
};

} // namespace skewer
