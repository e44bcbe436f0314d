// Level data of any content is refused with a message or read as wheels whose every number lies
// in the range the game uses it in, never a crash.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/LevelFile.hpp"

namespace {

// Calls abort directly, unlike assert, so the checks also hold in builds with NDEBUG. The fuzzer
// then reports a broken rule as a crash.
void Check(bool holds) {
    if (!holds) std::abort();
}

// The range checks also reject NaN, since comparisons with it are false. Infinity would pass time
// > 0, so finiteness is tested separately.
void CheckWheel(const skewer::WheelData& wheel) {
    Check(wheel.totalKnife >= 1 && !wheel.RandomLevels.empty());
    for (const skewer::RotationVariation& step : wheel.RandomRotation) {
        Check(std::isfinite(step.time) && step.time > 0 && std::isfinite(step.z));
        // Evaluates the curve halfway, so its keys must also combine to a finite value.
        Check(std::isfinite(step.curve.Evaluate(0.5f)));
    }
    for (const skewer::LevelVariation& layout : wheel.RandomLevels) {
        Check(layout.applePosibility >= 0 && layout.applePosibility <= 1);
        Check(layout.AppleAngles.size() <= 64 && layout.KnifeAngles.size() <= 64);
        for (float a : layout.AppleAngles) Check(std::fabs(a) <= 360);
        for (float a : layout.KnifeAngles) Check(std::fabs(a) <= 360);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const skewer::LevelFile::Result r = skewer::LevelFile::Parse(text, "levels.json");
    if (!r.ok) {
        // A refusal must name the file passed to Parse and leave no normal wheels behind.
        Check(r.error.starts_with("levels.json: ") && r.levels.circleTemplates.empty());
        return 0;
    }
    Check(r.levels.circleTemplates.size() >= static_cast<std::size_t>(skewer::LevelFile::MIN_NORMAL_WHEELS));
    Check(!r.levels.BossTemplates.empty());
    for (const skewer::WheelData& wheel : r.levels.circleTemplates) CheckWheel(wheel);
    // A boss wraps an ordinary wheel, so the same limits apply to it.
    for (const skewer::BossData& boss : r.levels.BossTemplates) CheckWheel(boss.BossTemplate);
    return 0;
}
