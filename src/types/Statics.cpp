#include "types/Statics.hpp"

#include <vector>

namespace skewer {
namespace {
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
} // namespace

void Statics::Register(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void Statics::ResetAll() {
    // A reset may register further state (a lazily created static); take a copy first.
    auto resets = Resets();
    for (auto& reset : resets) reset();
}

} // namespace skewer
