#pragma once
#include <string>
#include <vector>

#include "engine/Tween.hpp"

namespace skewer {

// The shape of a motion over normalised time: a named ease, or a curve through evenly spaced
// samples (first at t = 0, last at t = 1, joined by straight lines), as a designer writes it in
// the level data.
class EasingCurve {
public:
    EasingCurve() = default;
    explicit EasingCurve(Ease ease) : ease_(ease) {}
    // At least two samples; fewer fall back to linear.
    explicit EasingCurve(std::vector<float> samples);

    float Evaluate(float t) const;
    float operator()(float t) const { return Evaluate(t); }

    bool isSampled() const { return samples_.size() >= 2; }
    Ease ease() const { return ease_; }
    const std::vector<float>& samples() const { return samples_; }

    // The names the level data uses: "linear", "outBounce", "inQuad", "outQuad", "inOutQuad",
    // "inOutSine", "outBack". False for any other name.
    static bool FromName(const std::string& name, Ease& out);

private:
    Ease ease_ = Ease::Linear;
    std::vector<float> samples_;
};

} // namespace skewer
