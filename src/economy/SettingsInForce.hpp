#pragma once
#include "settings/GameSettings.hpp"

namespace skewer {

// The economy settings in force, read anew at every use. Before the first settings of the run
// are installed (which the start-up always does before any award), the built-in defaults apply.
inline const GameSettings& SettingsInForce() {
    static const GameSettings builtIn;
    return GameSettings::Instance ? *GameSettings::Instance : builtIn;
}

} // namespace skewer
