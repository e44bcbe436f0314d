#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace skewer {

// The command line of skewer-dash.
struct Options {
    bool headless = false;
    bool autoplay = false;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    double maxSeconds = 0;  // 0: until quit (window) or 600 s of game time (headless)
    std::string dataDir;    // overrides the data folder
    std::string scene;      // overrides the first scene
    bool drive = false;     // commands on standard input, answers on standard output
    std::string serverUrl;  // the game server; empty: the configured one, or the local one
    bool help = false;
    bool version = false;
};

// Parses the arguments after the program name. On bad input returns nullopt and sets `error`
// to a message for the player.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

const char* UsageText();

} // namespace skewer
