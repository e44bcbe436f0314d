/*
 * Starts one-shot voices straight on the app's backend and remembers the last requested position,
 * which does not affect the sound.
 */
#include <algorithm>

#include "engine/App.hpp"
#include "engine/audio/Audio.hpp"
#include "types/Statics.hpp"

namespace skewer {
namespace {
Vec2& LastPoint() {
    // The initialiser runs once, so the reset is registered a single time.
    static Vec2* point = [] {
        static Vec2 p{0, 0};
        Statics::Register([] { p = Vec2{0, 0}; });
        return &p;
    }();
    return *point;
}
} // namespace

int Audio::PlayClipAtPoint(const ClipRef& clip, Vec2 position, float volume) {
    App* app = App::current();
    if (!clip || !app) return 0;
    LastPoint() = position;
    return app->backend().PlayVoice(*clip, std::clamp(volume, 0.0f, 1.0f), false);
}

Vec2 Audio::lastPointPosition() { return LastPoint(); }

} // namespace skewer
