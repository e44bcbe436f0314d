#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "game/LevelRecords.hpp"

namespace skewer {

// One wheel as the level data describes it.
struct WheelData {
    int totalKnife = 5;
    std::vector<RotationVariation> RandomRotation;
    std::vector<LevelVariation> RandomLevels;
    std::string look;  // the picture of a boss wheel; empty for normal wheels
};

struct BossData {
    std::string Bossname;
    WheelData BossTemplate;
};

// The wheels of the game: normal wheels (entry n-1 is stage n up to stage 50) and boss wheels.
struct LevelSet {
    std::vector<WheelData> circleTemplates;
    std::vector<BossData> BossTemplates;
};

// Reads and checks the level data file that designers edit:
//
//   { "circleTemplates": [ wheel, ... ],                 at least MIN_NORMAL_WHEELS
//     "BossTemplates": [ { "Bossname": "...", "BossTemplate": wheel }, ... ] }   at least one
//   wheel: { "totalKnife": 7,                             a whole number >= 1
//            "RandomRotation": [ { "time": 2.5, "z": -360, "curve": "inOutSine" }, ... ],
//                                                          optional; time > 0; curve optional,
//                                                          a name or [0, 0.2, 1] samples
//            "RandomLevels": [ { "applePosibility": 0.5, "AppleAngles": [90], "KnifeAngles": [0, 180] } ],
//                                                          at least one layout
//            "look": "cheese" }                           bosses only, optional
//
// Numbers are checked against the ranges the game uses them in: a step lasts 0.05 to 600 seconds
// and turns at most 3600 degrees, and at most 3600 degrees a second; rim angles lie within
// -360..360, an apple chance within 0..1, curve samples within -10..10; a layout holds at most 64
// apple and 64 knife angles. The file is read only when it is a regular file of at most 4 MiB.
//
// Keys starting with "_" are notes and are skipped; any other unknown key is a fault, so that a
// mistyped key is not silently ignored. The first fault found is reported, naming the file and
// where in it.
class LevelFile {
public:
    static constexpr int MIN_NORMAL_WHEELS = 49;
    static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;

    struct Result {
        bool ok = false;
        std::string error;  // "<file>: <where>: <what>" when not ok
        LevelSet levels;
        explicit operator bool() const { return ok; }
    };

    static Result Load(const std::string& path);
    // `source` names the text in messages (the file's path).
    static Result Parse(std::string_view text, const std::string& source);
};

} // namespace skewer
