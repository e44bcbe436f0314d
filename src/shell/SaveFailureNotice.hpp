#pragma once

namespace skewer {

// Tells the player, in the scene's popup, the first time saves fail in a way not seen since they
// last worked: which file and why, and that points and cash-outs wait meanwhile. Once per app.
class SaveFailureNotice {
public:
    static void Install();
};

} // namespace skewer
