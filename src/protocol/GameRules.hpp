#pragma once
#include <cstdint>
#include <string>

#include "protocol/GameSettingsDTO.hpp"
#include "types/Decimal.hpp"

namespace skewer {

// What the game and its server hold alike: the game's identity, the energy pool, the caps on
// survey points, the shapes of what a player types, the cash-out minimum, and the economy settings
// in force until the server has sent its own.
struct GameRules {
    static constexpr const char* GAME_ID = "skewerdash";
    // The setting (types/Config) with the Google client id the game signs in as, which the server
    // takes as the identity tokens' audience.
    static constexpr const char* GOOGLE_WEB_CLIENT_ID_SETTING = "google_web_client_id";

    static constexpr int MAX_ENERGY = 20;
    static constexpr int ENERGY_RECHARGE_HOURS = 6;

    // Survey points of one submission: at most this many times the settings' cap for ad points.
    static constexpr int MAX_SURVEY_POINTS_PER_UPDATE_MULTIPLIER = 20;
    static constexpr int MAX_SURVEY_OFFLINE_POINTS_MULTIPLIER = 20;
    static constexpr int MAX_SURVEY_PENDING_POINTS_MULTIPLIER = 10;

    // Characters (code points) of a password, at least.
    static constexpr int PASSWORD_MIN_LENGTH = 10;
    static constexpr std::size_t USERNAME_MIN_LENGTH = 6;
    static constexpr std::size_t USERNAME_MAX_LENGTH = 12;
    static constexpr std::size_t VERIFICATION_CODE_LENGTH = 6;

    // The least balance that can be cashed out, until the operator sets another.
    static constexpr std::int64_t MIN_WITHDRAW_POINTS = 20000;

    // The built-in economy settings.
    static constexpr int POINTS_EXCHANGE_RATE_USD = 1000000;
    static Decimal DefaultEcpm();  // 0.5
    static constexpr int MAX_ACCEPTED_ECPM = 20;
    static constexpr int MIN_REWARD = 25;
    static constexpr double REWARDED_EARNINGS_TO_POINTS = 0.4;
    static constexpr double INTERSTITIAL_EARNINGS_TO_POINTS = 0.4;
    static constexpr int MAX_POINTS_PER_UPDATE = 20000;
    static constexpr int MAX_OFFLINE_POINTS = 15000;
    static constexpr int MAX_PENDING_POINTS = 100000;

    // The built-in settings as the server first stores them for `gameId`, at version 1.
    static GameSettingsDTO BuiltInSettings(const std::string& gameId);
};

} // namespace skewer
