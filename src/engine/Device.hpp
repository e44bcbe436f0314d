#pragma once
#include <string>

#include "types/Math.hpp"

namespace skewer {

// Services of the device the game runs on, through the current app's backend.
class Device {
public:
    static void SetClipboard(const std::string& text);
    static std::string GetClipboard();
    // False when no handler could open it.
    static bool OpenURL(const std::string& url);
    static void Quit();
    static void Vibrate();  // the default pattern
    static void Vibrate(int milliseconds);
    static std::string PlatformName();
    // The window (or headless screen) in pixels.
    static int ScreenWidth();
    static int ScreenHeight();
    // The folder for the player's data (created on first use, for the user alone: mode 0700):
    // the setting "data_dir" (SKEWER_DATA_DIR), else $XDG_DATA_HOME/skewer-dash, else
    // ~/.local/share/skewer-dash. The configuration folder is Config::ConfigDir().
    static std::string DataFolder();
    // Takes the data folder's advisory lock ("<data folder>/lock") for the rest of the process,
    // so that one copy of the game at a time uses the folder; a killed copy releases it. False,
    // with `error` saying why, when another running copy holds it or the lock file cannot be made.
    static bool LockDataFolder(std::string& error);
};

} // namespace skewer
