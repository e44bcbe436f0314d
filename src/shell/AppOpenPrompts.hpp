#pragma once
#include <functional>

#include "engine/audio/Audio.hpp"
#include "engine/Object.hpp"
#include "types/Decimal.hpp"
#include "shell/RatingPopupTimer.hpp"

namespace skewer {

// Counts the app's launches: the very first shows the how-to panel; from the third on the rating
// prompt is offered with free points for rating. A launch is one run of the program, however often
// the player returns home during it.
class SpecialPopupController : public Component {
public:
    // The award entry of the points controller, set in the scene: (points, ads provider, eCPM,
    // is survey).
    std::function<void(int, const std::string&, const Decimal&, bool)> registerPoints;
    Ref<Object> howToPopup;
    Ref<RatingPopupTimer> ratingPopupController;
    int POINTS_TO_REWARD_FOR_RATING = 100;

    static constexpr const char* COUNT_KEY = "AppOpenCount";

    static int GetAppOpenCount();
    static void AddAppOpenCount();

protected:
    void Start() override;
};

// Grows its element from nothing to its designed size when shown, in unscaled time.
class ScaleInAnimation : public Component {
public:
    float duration = 0.25f;
    bool playsOnEnable = true;
    Vec2 initialScale{1, 1};
    bool startWithMinScale = false;
    ClipRef clip;

    void Animate();

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Task AnimateScaleUp();
    TaskHandle running_;
};

} // namespace skewer
