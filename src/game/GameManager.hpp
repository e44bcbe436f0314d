#pragma once
#include <string>

#include "engine/App.hpp"
#include "types/DateTime.hpp"

namespace skewer {

// The values the parts of the knife game share. The run's values live in memory only; the player's
// values go straight to the preference store on every read and write (nothing is cached), under
// the keys below, in plain form. Properties read as `GameManager::score()` and are written as
// `GameManager::score(5)`.
class GameManager {
public:
    // ---- the run in progress (memory only) ----
    // The run has ended: no knife is handed out or thrown.
    static bool isGameOver;
    // The knife chosen in the shop; empty means the default knife.
    static Template selectedKnifeTemplate;
    // Knives stuck in this run. Setting it refreshes the play labels of a live game controller.
    static int score();
    static void score(int value);
    // The current stage, from 1. Setting it refreshes the play labels of a live game controller.
    static int Stage();
    static void Stage(int value);

    // ---- the player's values (preference store) ----
    static constexpr const char* HIGH_SCORE_KEY = "Player's HighScore";
    static constexpr const char* APPLE_KEY = "Player's Apple";
    static constexpr const char* SELECTED_KNIFE_KEY = "SelectedKnifeIndex";
    static constexpr const char* SOUND_KEY = "GameSound";
    static constexpr const char* VIBRATION_KEY = "GameVibration";
    static constexpr const char* GIFT_TIME_KEY = "LastBonusTime";

    static int HighScore();
    static void HighScore(int value);
    static int Apple();
    static void Apple(int value);
    static int SelectedKnifeIndex();
    static void SelectedKnifeIndex(int value);
    // Stored as 1 (on) or 0 (off); absent reads as on, any stored value but 1 as off.
    static bool Sound();
    static void Sound(bool on);
    static bool Vibration();
    static void Vibration(bool on);
    // When the next daily gift becomes available, in local time. Stored as a Windows file time in
    // decimal digits; absent reads as now. A stored text that is not such a number reads as now
    // too (the gift is then available) and is logged.
    static DateTime NextGiftTime();
    static void NextGiftTime(DateTime moment);

    // ---- derived ----
    // The visible world: twice the main camera's orthographic half-height, and that times the
    // screen's aspect; 0 without a main camera.
    static float ScreenHeight();
    static float ScreenWidth();
    static TimeSpan RemendingTimeSpanForGift();
    static bool GiftAvalible();
};

} // namespace skewer
