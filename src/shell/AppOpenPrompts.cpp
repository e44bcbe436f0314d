/*
 * Shows the launch prompts once per run and animates elements growing into place. The launch count
 * lives in the preference store, while a process-wide flag stops a second Start in the same run
 * from counting again. The scale animation remembers the designed scale when its element is
 * enabled, grows towards it in a task, and restores it when the element is disabled.
 */
#include "shell/AppOpenPrompts.hpp"

#include <algorithm>

#include "engine/audio/Audio.hpp"
#include "engine/Time.hpp"
#include "types/Log.hpp"
#include "types/Statics.hpp"
#include "storage/EncryptedSave.hpp"

namespace skewer {

namespace {
// This run's launch has been counted.
bool launchCounted = false;
// Clears the flag together with the other registered statics, so an app started again in the same
// process counts as a new launch.
[[maybe_unused]] const bool RESET_REGISTERED = [] {
    Statics::Register([] { launchCounted = false; });
    return true;
}();
} // namespace

int SpecialPopupController::GetAppOpenCount() {
    if (!EncryptedSave::hasKey(COUNT_KEY)) return 0;
    return EncryptedSave::FetchOrDefault<int>(COUNT_KEY);
}

void SpecialPopupController::AddAppOpenCount() { EncryptedSave::Save(COUNT_KEY, GetAppOpenCount() + 1); }

void SpecialPopupController::Start() {
    // Returning home in the same run is not a launch: the count and the prompts are once a run.
    if (launchCounted) return;
    launchCounted = true;
    // Holds the earlier launches, since this one is added at the end: the first launch reads 0,
    // the second 1 and shows nothing, the third 2 and reaches the rating prompt.
    const int count = GetAppOpenCount();
    Log::Info("start-up: launch " + std::to_string(count + 1));
    if (count == 0) {
        if (howToPopup) howToPopup->SetActive(true);
    } else if (count >= 2 && ratingPopupController) {
        const int points = POINTS_TO_REWARD_FOR_RATING;
        // The award function and the points are copied into the callback, so it does not need this
        // controller when the player answers later.
        auto award = registerPoints;
        ratingPopupController->TryShowRatingPopup(
            std::to_string(points) + " Free Points!",
            [award, points] {
                if (award) award(points, "", Decimal::Zero(), false);
            },
            nullptr);
    }
    AddAppOpenCount();
}

// ---- scale-in ----

void ScaleInAnimation::OnEnable() {
    // Taken before anything shrinks the element; a value set in the member beforehand is replaced
    // by the element's current scale.
    initialScale = transform().localScale;
    if (playsOnEnable) Animate();
    // With playsOnEnable off, the element stays at zero size until Animate is called.
    if (startWithMinScale) transform().localScale = {0, 0};
}

void ScaleInAnimation::OnDisable() {
    // The growth stops with the element, so the next show starts from the designed scale.
    StopTask(running_);
    running_ = {};
    transform().localScale = initialScale;
}

void ScaleInAnimation::Animate() {
    // Two growth tasks would both write the scale, so a running one is stopped first.
    StopTask(running_);
    running_ = StartTask(AnimateScaleUp());
}

Task ScaleInAnimation::AnimateScaleUp() {
    if (!startWithMinScale) transform().localScale = {0, 0};
    float elapsed = 0;
    while (elapsed < duration) {
        co_await NextFrame{};
        elapsed += Time::unscaledDeltaTime();
        const float t = std::clamp(duration > 0 ? elapsed / duration : 1.0f, 0.0f, 1.0f);
        Vec2& s = transform().localScale;
        // Each step covers the fraction t of the distance still left, so growth is not linear.
        // With a designed scale of 1 and four equal frames, t is 0.25, 0.5, 0.75 and 1, and the
        // scale goes 0.25, 0.625, about 0.91 and 1.
        s = s + (initialScale - s) * t;
    }
    // Sets the exact scale for a duration of 0 as well, where the loop does not run.
    transform().localScale = initialScale;
    if (clip)
        if (AudioSource* source = object().GetComponent<AudioSource>()) {
            source->clip = clip;
            source->Play();
        }
}

} // namespace skewer
