/*
 * Holds the knife game's shared values behind static accessors. Score and stage live in variables
 * here, and writing either redraws the labels of a live GamePlayManager. The player's values pass
 * through Prefs on each call, so there is no cached copy to keep in step. The gift check builds on
 * the remaining time, which builds on the stored file time.
 */
#include "game/GameManager.hpp"

#include <charconv>

#include "game/GamePlayManager.hpp"
#include "game/GeneralFunction.hpp"
#include "types/Log.hpp"
#include "prefs/Prefs.hpp"
#include "engine/render/Render.hpp"
#include "types/Statics.hpp"
#include "types/WallClock.hpp"

namespace skewer {

bool GameManager::isGameOver = false;
Template GameManager::selectedKnifeTemplate;

namespace {
int gScore = 0;
int gStage = 0;

// Only the initialiser's side effect matters: it registers a function that restores the run's
// starting values. It writes the variables directly, so no label refresh follows.
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] {
        GameManager::isGameOver = false;
        GameManager::selectedKnifeTemplate = nullptr;
        gScore = 0;
        gStage = 0;
    });
    return true;
}();

void RefreshLabels() {
    if (GamePlayManager* gpm = GamePlayManager::instance) gpm->UpdateLable();
}

std::string FileTimeText(DateTime moment) { return std::to_string(moment.ToFileTime()); }
} // namespace

int GameManager::score() { return gScore; }
void GameManager::score(int value) {
    gScore = value;
    RefreshLabels();
}

int GameManager::Stage() { return gStage; }
void GameManager::Stage(int value) {
    gStage = value;
    RefreshLabels();
}

int GameManager::HighScore() { return Prefs::GetInt(HIGH_SCORE_KEY, 0); }
void GameManager::HighScore(int value) { Prefs::SetInt(HIGH_SCORE_KEY, value); }

int GameManager::Apple() { return Prefs::GetInt(APPLE_KEY, 0); }
void GameManager::Apple(int value) {
    Prefs::SetInt(APPLE_KEY, value);
    if (GeneralFunction* gf = GeneralFunction::intance) gf->SetAppleLabel(Apple());
}

int GameManager::SelectedKnifeIndex() { return Prefs::GetInt(SELECTED_KNIFE_KEY, 0); }
void GameManager::SelectedKnifeIndex(int value) { Prefs::SetInt(SELECTED_KNIFE_KEY, value); }

bool GameManager::Sound() { return Prefs::GetInt(SOUND_KEY, 1) == 1; }
void GameManager::Sound(bool on) { Prefs::SetInt(SOUND_KEY, on ? 1 : 0); }

bool GameManager::Vibration() { return Prefs::GetInt(VIBRATION_KEY, 1) == 1; }
void GameManager::Vibration(bool on) { Prefs::SetInt(VIBRATION_KEY, on ? 1 : 0); }

DateTime GameManager::NextGiftTime() {
    const DateTime now = WallClock::Now();
    const std::string text = Prefs::GetString(GIFT_TIME_KEY, FileTimeText(now));
    std::int64_t fileTime = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), fileTime);
    // from_chars stops at the first non-digit without an error, so "123x" yields 123 and is caught
    // only by the end check.
    if (ec == std::errc() && end == text.data() + text.size())
        if (std::optional<DateTime> local = DateTime::FromFileTime(fileTime)) return *local;
    Log::Error(std::string("the stored ") + GIFT_TIME_KEY + " \"" + text +
               "\" is not a file time; the daily gift counts as available");
    return now;
}
void GameManager::NextGiftTime(DateTime moment) { Prefs::SetString(GIFT_TIME_KEY, FileTimeText(moment)); }

float GameManager::ScreenHeight() {
    const Camera* cam = Camera::main();
    return cam ? 2 * cam->orthographicSize : 0.0f;
}

// Height times aspect: an orthographic size of 5 gives height 10, and on 1080 by 1920 pixels a
// width of 10 / 1920 * 1080 = 5.625.
float GameManager::ScreenWidth() {
    const Camera* cam = Camera::main();
    if (!cam || cam->pixelHeight() <= 0) return 0.0f;
    return ScreenHeight() / static_cast<float>(cam->pixelHeight()) * static_cast<float>(cam->pixelWidth());
}

TimeSpan GameManager::RemendingTimeSpanForGift() { return NextGiftTime() - WallClock::Now(); }

// Zero seconds left already counts as available.
bool GameManager::GiftAvalible() { return RemendingTimeSpanForGift().TotalSeconds() <= 0; }

} // namespace skewer
