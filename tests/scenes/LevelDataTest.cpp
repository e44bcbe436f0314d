#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "common/LogCapture.hpp"
#include "platform/App.hpp"
#include "platform/headless/HeadlessBackend.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/Scenes.hpp"
#include "scenes/ScenesStartup.hpp"

namespace skewer {
namespace {

// The fastest turn of a wheel's program, in degrees per second, and whether it turns both ways.
float TopSpeed(const WheelData& w) {
    float top = 0;
    for (auto& s : w.RandomRotation) {
        // The steepest slope of the curve, sampled.
        float slope = 0;
        for (int i = 0; i < 50; ++i) slope = std::max(slope, (s.curve.Evaluate((i + 1) / 50.0f) - s.curve.Evaluate(i / 50.0f)) * 50);
        top = std::max(top, std::fabs(s.z) / s.time * slope);
    }
    return top;
}
bool Reverses(const WheelData& w) {
    bool plus = false, minus = false;
    for (auto& s : w.RandomRotation) {
        plus = plus || s.z > 0;
        minus = minus || s.z < 0;
    }
    return plus && minus;
}
float PreplacedKnives(const WheelData& w) {
    float n = 0;
    for (auto& l : w.RandomLevels) n += static_cast<float>(l.KnifeAngles.size());
    return n / static_cast<float>(w.RandomLevels.size());
}

TEST(LevelDataTest, TheShippedWheelsRampUpAndTheBossesDiffer) {
    GameLevels::Clear();
    std::string error;
    ASSERT_TRUE(GameLevels::Load(error)) << error;
    const LevelSet& levels = *GameLevels::Current();
    ASSERT_GE(levels.circleTemplates.size(), 50u);
    ASSERT_GE(levels.BossTemplates.size(), 3u);
    auto average = [&](int from, int to, auto measure) {
        float sum = 0;
        for (int i = from; i < to; ++i) sum += static_cast<float>(measure(levels.circleTemplates[static_cast<std::size_t>(i)]));
        return sum / static_cast<float>(to - from);
    };
    auto knives = [](const WheelData& w) { return w.totalKnife; };
    EXPECT_GT(average(40, 50, knives), average(0, 10, knives) + 2);
    EXPECT_GT(average(40, 50, TopSpeed), average(0, 10, TopSpeed) * 1.5f);
    EXPECT_GT(average(40, 50, PreplacedKnives), average(0, 10, PreplacedKnives) + 1.5f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(PreplacedKnives(levels.circleTemplates[static_cast<std::size_t>(i)]), 0) << "stage " << i + 1;
    int reversing = 0, curved = 0;
    for (int i = 20; i < 50; ++i) {
        const WheelData& w = levels.circleTemplates[static_cast<std::size_t>(i)];
        reversing += Reverses(w) ? 1 : 0;
        for (auto& s : w.RandomRotation) curved += (s.curve.isSampled() || s.curve.ease() != Ease::Linear) ? 1 : 0;
    }
    EXPECT_GE(reversing, 20);
    EXPECT_GE(curved, 40);
    std::set<std::string> looks, names;
    for (auto& b : levels.BossTemplates) {
        looks.insert(b.BossTemplate.look);
        names.insert(b.Bossname);
        EXPECT_TRUE(GameArt::IsBossLook(b.BossTemplate.look)) << b.Bossname;
    }
    EXPECT_EQ(looks.size(), levels.BossTemplates.size());
    EXPECT_EQ(names.size(), levels.BossTemplates.size());
    // Every boss picture is its own.
    std::set<const Sprite*> pictures;
    for (auto& b : levels.BossTemplates) pictures.insert(GameArt::BossWheel(b.BossTemplate.look).get());
    EXPECT_EQ(pictures.size(), levels.BossTemplates.size());
}

TEST(LevelDataTest, FaultyLevelDataStopsTheGameWithTheFileAndTheFault) {
    const auto dir = std::filesystem::temp_directory_path() / ("skewer-assets-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        const char* text;  // nullptr: no file at all
        const char* fault;
    } cases[] = {
        {nullptr, "holds no level data"},
        {"{\"circleTemplates\": 5", "is not valid JSON"},
        {"{\"circleTemplates\": [], \"BossTemplates\": []}", "holds 0 wheels, at least 49"},
    };
    for (auto& c : cases) {
        std::filesystem::remove(dir / "levels.json");
        if (c.text) std::ofstream(dir / "levels.json") << c.text;
        setenv("SKEWER_ASSETS_DIR", dir.c_str(), 1);
        GameLevels::Clear();
        std::string error;
        if (c.text) {
            App app(std::make_unique<HeadlessBackend>());
            testing::LogCapture log;
            RegisterScenes(app);
            EXPECT_TRUE(app.quitRequested()) << c.fault;
            EXPECT_NE(ScenesStartupError().find((dir / "levels.json").string()), std::string::npos) << ScenesStartupError();
            EXPECT_NE(ScenesStartupError().find(c.fault), std::string::npos) << ScenesStartupError();
            EXPECT_TRUE(log.HasError(c.fault));
            EXPECT_FALSE(app.LoadSceneNow("GameScene"));
        } else {
            // The named folder is the only one looked in: no other copy hides the mistake.
            EXPECT_EQ(GameLevels::FindLevelFile(), "");
            EXPECT_FALSE(GameLevels::Load(error));
            EXPECT_NE(error.find("SKEWER_ASSETS_DIR names the folder " + dir.string()), std::string::npos) << error;
        }
    }
    unsetenv("SKEWER_ASSETS_DIR");
    GameLevels::Clear();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace skewer
