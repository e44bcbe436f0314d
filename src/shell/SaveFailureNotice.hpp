#pragma once

namespace skewer {

// Tells the player, in the scene's popup, the first time saves fail in a way not seen since they
// last worked: which file and why, and that points and cash-outs wait meanwhile. Heard while no
// popup lives (between scenes), it is shown by the next one. Once per app.
class SaveFailureNotice {
public:
    static void Install();
    static constexpr float LOOK_SECONDS = 0.25f;  // how often a waiting notice looks for a popup
};

} // namespace skewer
