#pragma once
// The audio helper extends this file (synthesis, sources, one-shots); AudioClip's fields stay.
#include <memory>
#include <string>
#include <vector>

namespace skewer {

// A sound made from code: mono samples in [-1, 1].
struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    std::vector<float> samples;
    float length() const { return samples.empty() ? 0.0f : static_cast<float>(samples.size()) / static_cast<float>(sampleRate); }
};

using ClipRef = std::shared_ptr<const AudioClip>;

} // namespace skewer
