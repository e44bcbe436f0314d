#pragma once
#include <string>
#include <vector>

#include "game/LevelFile.hpp"

namespace skewer {

// The level data of the game scene, read once from assets/levels.json.
class GameLevels {
public:
    static constexpr const char* FILE_NAME = "levels.json";

    // Where the assets are looked for, in order: $SKEWER_ASSETS_DIR; "assets" beside the
    // executable and "../assets" above it; the source tree the program was built from. When
    // SKEWER_ASSETS_DIR is set, its folder is the only one that FindLevelFile looks in.
    static std::vector<std::string> CandidateDirs();
    // The first candidate that holds levels.json; empty when none does.
    static std::string FindLevelFile();

    // Reads and checks the level data (once; later calls return the first outcome), and logs the
    // file in use. False with a message naming the file and its first fault, or saying where the
    // file was looked for.
    static bool Load(std::string& error);
    // Reads and checks a given file instead (tests, other assets); replaces what was loaded.
    static bool LoadFrom(const std::string& path, std::string& error);
    // The loaded data; null until Load succeeded.
    static const LevelSet* Current();
    static const std::string& Path();
    // Forgets what was loaded.
    static void Clear();
};

} // namespace skewer
