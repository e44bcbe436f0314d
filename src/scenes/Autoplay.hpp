#pragma once
#include <cstdint>
#include <random>
#include <string>

#include "game/GamePlayManager.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

class Circle;
class Knife;

// The built-in player. It throws when the knife's landing spot on the rim will be clear of stuck
// knives as the wheel turns, makes a mistake now and then (so failures and the continue offer
// happen too), takes the continue, and presses the panels' buttons as a player would. Every press
// and throw is a tap through App::Inject, the same input path as a player's, headless and in a
// window.
class Autoplay : public Component {
public:
    static Instance<Autoplay> instance;

    explicit Autoplay(std::uint64_t seed) : rng_(seed) {}

    // Chance that a throw is made without looking.
    double mistakeChance = 0.04;
    // Angle in degrees that must be free around the landing spot.
    float clearance = 16;

    // What the run summary reports.
    struct Stats {
        int runs = 0;
        int throws = 0;
        int mistakes = 0;
        int failures = 0;
        int continues = 0;
        int gameOvers = 0;
        int bossesBeaten = 0;
        int bestStage = 0;
    };
    const Stats& stats() const { return stats_; }
    // One JSON line: stage, score, apples, highScore, bossesBeaten, frames and the counts above.
    std::string Summary() const;

    // Whether a knife thrown now would land clear of the stuck knives (public for tests).
    bool LandingClear(const GamePlayManager& gpm, const Circle& circle) const;
    // Seconds from a press to the knife touching the rim.
    float FlightSeconds(const GamePlayManager& gpm, const Circle& circle) const;

protected:
    void OnCreate() override;
    void LateUpdate() override;

private:
    void Tap(Vec2 screen);
    bool Press(Object* button);
    void Throw();
    void PlayGame(GamePlayManager& gpm);
    bool Waited(double seconds) const;

    std::mt19937_64 rng_;
    Stats stats_;
    double stateSince_ = 0;
    int state_ = -1;
    double nextActionAt_ = 0;
    Ref<Knife> knifeSeen_;  // the knife the current decision is about
    double knifeSeenAt_ = 0;
    bool decidedMistake_ = false;
    bool offerWasShown_ = false;
    bool bossEndWasShown_ = false;
    bool gameOverWasShown_ = false;
    Ref<GamePlayManager> runSeen_;  // a new run is a new controller
};

} // namespace skewer
