/*
 * Checks how level data is read: Parse takes JSON text plus a name to use in messages, and Load
 * takes a path and also judges the file itself. ValidDoc builds a minimal document that passes,
 * and the tests replace or spoil one part of it at a time, so that a refusal can be traced to that
 * part. A Result carries either ok with the levels filled, or an error that starts with the name
 * and says what is wrong.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

#include "game/LevelFile.hpp"

namespace skewer {
namespace {

using nlohmann::json;

// The smallest data the game accepts: 49 one-knife wheels and one boss.
json ValidDoc() {
    // Lists of one are spelled json::array because braces around a single json value can be taken
    // as that value itself. The empty object in RandomLevels is a layout with every field left to
    // its default, which is enough for the rule that the list must not be empty.
    json wheels = json::array();
    for (int i = 0; i < LevelFile::MIN_NORMAL_WHEELS; ++i)
        wheels.push_back({{"totalKnife", 1}, {"RandomLevels", json::array({json::object()})}});
    json boss = {{"Bossname", "Cheese"},
                 {"BossTemplate", {{"totalKnife", 3}, {"look", "cheese"}, {"RandomLevels", json::array({json::object()})}}}};
    return {{"circleTemplates", wheels}, {"BossTemplates", json::array({boss})}};
}

TEST(LevelFileTest, ReadsWheelsBossesStepsAndLayouts) {
    json doc = ValidDoc();
    // Replaces the third wheel, so the count stays at 49. Its three steps cover the ways to give a
    // curve: by name, as samples, and not at all. The "_note" key is let through, while a mistyped
    // key such as "totalknife" is refused in the next test.
    doc["circleTemplates"][2] = {{"totalKnife", 7},
                                 {"_note", "designers may leave notes"},
                                 {"RandomRotation", {{{"time", 2.5}, {"z", -360}, {"curve", "inOutSine"}},
                                                     {{"time", 1}, {"z", 90}, {"curve", {0, 0.8, 1}}},
                                                     {{"time", 0.5}, {"z", 0}}}},
                                 {"RandomLevels", {{{"applePosibility", 1}, {"AppleAngles", {90}}, {"KnifeAngles", {0, 180}}}}}};
    const LevelFile::Result r = LevelFile::Parse(doc.dump(), "levels.json");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.levels.circleTemplates.size(), 49u);
    const WheelData& w = r.levels.circleTemplates[2];
    EXPECT_EQ(w.totalKnife, 7);
    ASSERT_EQ(w.RandomRotation.size(), 3u);
    EXPECT_FLOAT_EQ(w.RandomRotation[0].time, 2.5f);
    EXPECT_FLOAT_EQ(w.RandomRotation[0].z, -360);
    EXPECT_EQ(w.RandomRotation[0].curve.ease(), Ease::InOutSine);
    // Three samples lie at 0, 0.5 and 1, so 0.5 hits the middle one. At 0.75 the result is halfway
    // between 0.8 and 1, which is 0.9.
    EXPECT_FLOAT_EQ(w.RandomRotation[1].curve.Evaluate(0.5f), 0.8f);  // sampled curve
    EXPECT_FLOAT_EQ(w.RandomRotation[1].curve.Evaluate(0.75f), 0.9f);
    EXPECT_FLOAT_EQ(w.RandomRotation[2].curve.Evaluate(0.25f), 0.25f);  // linear by default
    ASSERT_EQ(w.RandomLevels.size(), 1u);
    EXPECT_FLOAT_EQ(w.RandomLevels[0].applePosibility, 1);
    EXPECT_EQ(w.RandomLevels[0].KnifeAngles, (std::vector<float>{0, 180}));
    EXPECT_FLOAT_EQ(r.levels.circleTemplates[0].RandomLevels[0].applePosibility, 0.5f);  // default
    ASSERT_EQ(r.levels.BossTemplates.size(), 1u);
    EXPECT_EQ(r.levels.BossTemplates[0].Bossname, "Cheese");
    EXPECT_EQ(r.levels.BossTemplates[0].BossTemplate.look, "cheese");
    EXPECT_EQ(r.levels.BossTemplates[0].BossTemplate.totalKnife, 3);
}

// Each fault is refused with a message that names the file and says where and what.
TEST(LevelFileTest, RefusesFaultyDataNamingTheFileAndTheFirstFault) {
    struct Case {
        const char* name;
        // Makes one change to a valid document.
        std::function<void(json&)> spoil;
        // A part of the message, not all of it; the file name in front is checked apart.
        const char* expected;
    };
    // The stage in a message is the index plus 1. Values sit just past a rule where they can:
    // removing wheel 48 leaves 48 of the 49 needed, and 65 entries are one over the limit of 64. A
    // time of 0 and one of 1e-30 get different messages, as the second is above 0 but below 0.05.
    // In "too fast" both numbers are allowed alone, but 3000 degrees in 0.1 s make 30000 a second.
    // 1e39 fits a double but exceeds the largest float, about 3.4e38.
    const Case cases[] = {
        {"wheel without layouts", [](json& d) { d["circleTemplates"][3].erase("RandomLevels"); },
         "circleTemplates[3] (stage 4): has no \"RandomLevels\""},
        {"empty layouts", [](json& d) { d["circleTemplates"][0]["RandomLevels"] = json::array(); },
         "circleTemplates[0] (stage 1).RandomLevels: is empty"},
        {"no knives", [](json& d) { d["circleTemplates"][6]["totalKnife"] = 0; },
         "circleTemplates[6] (stage 7).totalKnife: must be at least 1"},
        {"negative knives", [](json& d) { d["BossTemplates"][0]["BossTemplate"]["totalKnife"] = -2; },
         "BossTemplates[0].BossTemplate (Cheese).totalKnife: must be at least 1"},
        {"fractional knives", [](json& d) { d["circleTemplates"][1]["totalKnife"] = 2.5; },
         "circleTemplates[1] (stage 2).totalKnife: must be a whole number"},
        {"step of no time",
         [](json& d) { d["circleTemplates"][9]["RandomRotation"] = {{{"time", 1}, {"z", 10}}, {{"time", 0}, {"z", 10}}}; },
         "circleTemplates[9] (stage 10).RandomRotation[1].time: must be above 0 seconds"},
        {"step of negative time", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", -1}, {"z", 10}}}; },
         "RandomRotation[0].time: must be above 0 seconds"},
        {"unknown curve", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 1}, {"z", 1}, {"curve", "wobble"}}}; },
         "unknown curve \"wobble\""},
        {"too few wheels", [](json& d) { d["circleTemplates"].erase(48); }, "circleTemplates: holds 48 wheels, at least 49"},
        {"no boss", [](json& d) { d["BossTemplates"] = json::array(); }, "BossTemplates: is empty"},
        {"no boss list", [](json& d) { d.erase("BossTemplates"); }, "has no \"BossTemplates\""},
        {"boss without name", [](json& d) { d["BossTemplates"][0].erase("Bossname"); }, "BossTemplates[0]: needs a \"Bossname\""},
        {"mistyped key", [](json& d) { d["circleTemplates"][5]["totalknife"] = 3; },
         "circleTemplates[5] (stage 6): unknown key \"totalknife\""},
        {"angle not a number", [](json& d) { d["circleTemplates"][0]["RandomLevels"][0]["AppleAngles"] = {"90"}; },
         "RandomLevels[0].AppleAngles[0]: must be a number"},
        // Finite as a double but not as a float, or far outside what the wheel can do.
        {"turn beyond a float", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 1}, {"z", 1e39}}}; },
         "RandomRotation[0].z: must be from -3600.0 to 3600.0, is 1e+39"},
        {"time beyond a float", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 1e39}, {"z", 1}}}; },
         "RandomRotation[0].time: must be from 0.05 to 600.0"},
        {"a step too short", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 1e-30}, {"z", 1}}}; },
         "RandomRotation[0].time: must be from 0.05"},
        {"too fast", [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 0.1}, {"z", 3000}}}; },
         "RandomRotation[0]: turns 30000.0 degrees a second, at most 3600.0"},
        {"angle beyond a float", [](json& d) { d["circleTemplates"][0]["RandomLevels"][0]["KnifeAngles"] = {1e39}; },
         "RandomLevels[0].KnifeAngles[0]: must be from -360.0 to 360.0"},
        {"apple chance above 1", [](json& d) { d["circleTemplates"][0]["RandomLevels"][0]["applePosibility"] = 2; },
         "applePosibility: must be from 0.0 to 1.0"},
        {"curve sample beyond a float",
         [](json& d) { d["circleTemplates"][0]["RandomRotation"] = {{{"time", 1}, {"z", 1}, {"curve", {0, 1e39, 1}}}}; },
         "curve[1]: must be from -10.0 to 10.0"},
        {"65 apples", [](json& d) { d["circleTemplates"][0]["RandomLevels"][0]["AppleAngles"] = std::vector<int>(65, 10); },
         "AppleAngles: holds 65 entries, at most 64"},
        {"65 knives", [](json& d) { d["circleTemplates"][0]["RandomLevels"][0]["KnifeAngles"] = std::vector<int>(65, 10); },
         "KnifeAngles: holds 65 entries, at most 64"},
    };
    for (const Case& c : cases) {
        // A new document for each case; otherwise the faults would pile up and the first one would
        // be reported again and again.
        json doc = ValidDoc();
        c.spoil(doc);
        const LevelFile::Result r = LevelFile::Parse(doc.dump(), "assets/levels.json");
        EXPECT_FALSE(r.ok) << c.name;
        // rfind with position 0 can match at the very start only, so this tests for a prefix.
        EXPECT_EQ(r.error.rfind("assets/levels.json: ", 0), 0u) << c.name << ": " << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.name << ": " << r.error;
        EXPECT_TRUE(r.levels.circleTemplates.empty()) << c.name;  // no half-read data
    }
}

TEST(LevelFileTest, RefusesMissingUnreadableAndMalformedFiles) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("skewer-levels-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string missing = (dir / "missing.json").string();
    LevelFile::Result r = LevelFile::Load(missing);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(missing + ": the level data cannot be opened"), std::string::npos) << r.error;

    // On POSIX systems a folder can be opened for reading like a file, so it needs a check and a
    // message of its own.
    r = LevelFile::Load(dir.string());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("is a folder"), std::string::npos) << r.error;

    const std::string broken = (dir / "broken.json").string();
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // Load reads it.
    std::ofstream(broken) << "{\"circleTemplates\": [";
    r = LevelFile::Load(broken);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(broken + ": is not valid JSON"), std::string::npos) << r.error;
    // Beyond a double: the number is named, not the syntax.
    std::ofstream(broken) << "{\"circleTemplates\": [{\"totalKnife\": 1e400}]}";
    // The largest double is about 1.8e308, so 1e400 is well-formed JSON that cannot be stored.
    r = LevelFile::Load(broken);
    EXPECT_NE(r.error.find(broken + ": holds a number out of range"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("1e400"), std::string::npos) << r.error;

    // Nothing that is not a regular file of at most 4 MiB is read: no hang on a pipe, no endless
    // read of a device.
    const std::string fifo = (dir / "fifo.json").string();
    // Nobody ever writes to this pipe, so a plain blocking open for reading would wait forever.
    // Load has to look at the kind of file before it opens it that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = LevelFile::Load(fifo);
    EXPECT_NE(r.error.find(fifo + " is a pipe"), std::string::npos) << r.error;
    r = LevelFile::Load("/dev/zero");
    EXPECT_NE(r.error.find("/dev/zero is a device"), std::string::npos) << r.error;
    const std::string big = (dir / "big.json").string();
    // One byte over the limit of 4 * 1024 * 1024 = 4194304.
    std::ofstream(big) << std::string(4 * 1024 * 1024 + 1, ' ');
    r = LevelFile::Load(big);
    EXPECT_NE(r.error.find(big + " is larger than 4194304 bytes"), std::string::npos) << r.error;

    const std::string good = (dir / "good.json").string();
    std::ofstream(good) << ValidDoc().dump();
    // The counterpart to the refusals: a regular file in the same folder with valid content does
    // load.
    r = LevelFile::Load(good);
    EXPECT_TRUE(r.ok) << r.error;
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace skewer
