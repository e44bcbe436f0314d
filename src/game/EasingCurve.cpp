/*
 * Turns normalised time into progress, either through a named ease or by interpolating between
 * evenly spaced samples.
 */
#include "game/EasingCurve.hpp"

#include <array>
#include <cmath>
#include <utility>

namespace skewer {

EasingCurve::EasingCurve(std::vector<float> samples) : samples_(std::move(samples)) {
    if (samples_.size() < 2) samples_.clear();
}

float EasingCurve::Evaluate(float t) const {
    t = Clamp01(t);
    if (samples_.size() < 2) return skewer::Evaluate(ease_, t);
    // With five samples, t = 0.6 gives position 2.4, so the result lies 0.4 of the way from sample
    // 2 to sample 3.
    const float pos = t * static_cast<float>(samples_.size() - 1);
    const auto i = static_cast<std::size_t>(std::floor(pos));
    // At t = 1 there is no next sample to blend with.
    if (i + 1 >= samples_.size()) return samples_.back();
    return Lerp(samples_[i], samples_[i + 1], pos - static_cast<float>(i));
}

bool EasingCurve::FromName(const std::string& name, Ease& out) {
    static const std::array<std::pair<const char*, Ease>, 7> NAMES{{
        {"linear", Ease::Linear},
        {"outBounce", Ease::OutBounce},
        {"inQuad", Ease::InQuad},
        {"outQuad", Ease::OutQuad},
        {"inOutQuad", Ease::InOutQuad},
        {"inOutSine", Ease::InOutSine},
        {"outBack", Ease::OutBack},
    }};
    for (auto& [n, e] : NAMES)
        if (name == n) {
            // Written only on a match, so an unknown name leaves the caller's value as it was.
            out = e;
            return true;
        }
    return false;
}

} // namespace skewer
