#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "support/LogCapture.hpp"
#include "engine/App.hpp"
#include "backends/headless/HeadlessBackend.hpp"
#include "game/BossTier.hpp"
#include "game/GameManager.hpp"
#include "game/GamePlayManager.hpp"
#include "prefs/Prefs.hpp"
#include "scenes/Autoplay.hpp"
#include "scenes/GameArt.hpp"
#include "scenes/GameLevels.hpp"
#include "scenes/Scenes.hpp"
#include "scenes/ScenesStartup.hpp"
#include "backends/sim/StandIns.hpp"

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
// Degrees turned per second over a whole program: how fast the wheel seems to turn.
float MeanSpeed(const WheelData& w) {
    float degrees = 0, seconds = 0;
    for (auto& s : w.RandomRotation) {
        degrees += std::fabs(s.z);
        seconds += s.time;
    }
    return seconds > 0 ? degrees / seconds : 0;
}
float PreplacedKnives(const WheelData& w) {
    float n = 0;
    for (auto& l : w.RandomLevels) n += static_cast<float>(l.KnifeAngles.size());
    return n / static_cast<float>(w.RandomLevels.size());
}

// How hard a wheel is: its knives, its pre-placed knives (each narrows the free rim) and its
// fastest turn.
float Load(const WheelData& w) { return static_cast<float>(w.totalKnife) + 1.2f * PreplacedKnives(w) + TopSpeed(w) / 80; }

// The ways a wheel's motion changes within its program: turning back, stopping dead, and bursts
// (a step whose fastest moment is at least twice that of the slowest moving step).
int MotionTraits(const WheelData& w) {
    float slowest = 1e9f, fastest = 0;
    bool stops = false;
    for (auto& s : w.RandomRotation) {
        if (s.z == 0) {
            stops = true;
            continue;
        }
        float slope = 0;
        for (int i = 0; i < 50; ++i) slope = std::max(slope, (s.curve.Evaluate((i + 1) / 50.0f) - s.curve.Evaluate(i / 50.0f)) * 50);
        const float speed = std::fabs(s.z) / s.time * slope;
        slowest = std::min(slowest, speed);
        fastest = std::max(fastest, speed);
    }
    return (Reverses(w) ? 1 : 0) + (stops ? 1 : 0) + (fastest >= 2 * slowest ? 1 : 0);
}

class ShippedLevels : public ::testing::Test {
protected:
    void SetUp() override {
        GameLevels::Clear();
        std::string error;
        ASSERT_TRUE(GameLevels::Load(error)) << error;
        levels = GameLevels::Current();
        ASSERT_GE(levels->circleTemplates.size(), 50u);
    }
    const WheelData& Stage(int n) const { return levels->circleTemplates[static_cast<std::size_t>(n - 1)]; }
    const LevelSet* levels = nullptr;
};

// Stage by stage up to 50 the ramp never dips: every normal stage is at least as hard and turns at
// least as fast as the normal stage before it (across a boss too), and every five-stage cycle
// ends harder than the last one did.
TEST_F(ShippedLevels, EveryStageRampsFromStageOneWithoutADip) {
    for (int n = 2; n <= 49; ++n) {
        if (n % 5 == 0) continue;
        const int previous = n % 5 == 1 ? n - 2 : n - 1;
        EXPECT_GE(Load(Stage(n)), Load(Stage(previous))) << "stage " << n << " is easier than stage " << previous;
        EXPECT_GE(MeanSpeed(Stage(n)), MeanSpeed(Stage(previous))) << "stage " << n << " turns slower than stage " << previous;
        EXPECT_GE(Stage(n).totalKnife, Stage(previous).totalKnife) << "stage " << n;
        EXPECT_GE(PreplacedKnives(Stage(n)), PreplacedKnives(Stage(previous))) << "stage " << n;
    }
    for (int n = 9; n <= 49; n += 5) EXPECT_GT(Load(Stage(n)), Load(Stage(n - 5))) << "the cycle ending at stage " << n;
    // The late stages still climb: faster and fuller than at stage 25.
    EXPECT_GT(TopSpeed(Stage(49)), TopSpeed(Stage(24)) * 1.5f);
    EXPECT_GT(Stage(49).totalKnife, Stage(24).totalKnife);
    EXPECT_GT(PreplacedKnives(Stage(49)), PreplacedKnives(Stage(24)));
}

// A boss as it returns at `stage`.
WheelData BossAt(const WheelData& boss, int stage) {
    WheelData w = boss;
    BossTier::Apply(BossTier::ForStage(stage), w.totalKnife, w.RandomRotation, w.RandomLevels);
    return w;
}

// Every boss grows harder each time it returns, in knives, placed knives and speed, and is
// harder than the stages on both sides of it; above stage 50 (where stages are drawn from the
// middle of the list) it stays at its top tier, above every stage that can be drawn.
TEST_F(ShippedLevels, BossesGrowHarderByTierAndBeatTheStagesBesideThem) {
    float drawable = 0;
    for (std::size_t i = 10; i + 1 < levels->circleTemplates.size(); ++i)
        drawable = std::max(drawable, Load(levels->circleTemplates[i]));
    for (const BossData& b : levels->BossTemplates) {
        SCOPED_TRACE(b.Bossname);
        WheelData last = BossAt(b.BossTemplate, 5);
        for (int stage = 10; stage <= 5 * BossTier::MAX_TIER; stage += 5) {
            const WheelData w = BossAt(b.BossTemplate, stage);
            EXPECT_GT(w.totalKnife, last.totalKnife) << "stage " << stage;
            EXPECT_GE(PreplacedKnives(w), PreplacedKnives(last)) << "stage " << stage;
            EXPECT_GT(MeanSpeed(w), MeanSpeed(last)) << "stage " << stage;
            EXPECT_GT(Load(w), Load(Stage(stage - 1))) << "stage " << stage;
            if (stage < 50) {
                EXPECT_GT(Load(w), Load(Stage(stage + 1))) << "stage " << stage;
            }
            last = w;
        }
        EXPECT_GT(PreplacedKnives(last), PreplacedKnives(b.BossTemplate));
        for (int stage : {55, 100, 500}) {
            EXPECT_EQ(BossAt(b.BossTemplate, stage).totalKnife, last.totalKnife) << "stage " << stage;
            EXPECT_GT(Load(BossAt(b.BossTemplate, stage)), drawable) << "stage " << stage;
        }
        // The placed knives of a return keep clear of each other and of the apples.
        for (const LevelVariation& l : last.RandomLevels) {
            std::vector<float> marks = l.KnifeAngles;
            marks.insert(marks.end(), l.AppleAngles.begin(), l.AppleAngles.end());
            for (std::size_t i = 0; i < marks.size(); ++i)
                for (std::size_t j = i + 1; j < marks.size(); ++j) {
                    const float d = std::fmod(std::fabs(marks[i] - marks[j]), 360.0f);
                    EXPECT_GE(std::min(d, 360 - d), 20.0f) << marks[i] << " and " << marks[j];
                }
        }
    }
}

// Any boss can be the first, at stage 5: each is harder than stage 4 but no harder than the stages
// that follow it, no boss is much harder than another, and each gets its character from how it
// moves (at least two of turning back, stopping dead and bursts), not from speed: none turns
// faster than stage 9.
TEST_F(ShippedLevels, EveryBossFitsStageFiveAndMovesInItsOwnWay) {
    float after = 0;
    for (int n = 6; n <= 9; ++n) after = std::max(after, Load(Stage(n)));
    float easiest = 1e9f, hardest = 0;
    for (const BossData& b : levels->BossTemplates) {
        const WheelData& w = b.BossTemplate;
        EXPECT_GT(Load(w), Load(Stage(4))) << b.Bossname;
        EXPECT_LE(Load(w), after * 1.1f) << b.Bossname;
        EXPECT_LE(TopSpeed(w), TopSpeed(Stage(9)) * 1.05f) << b.Bossname;
        EXPECT_GE(MotionTraits(w), 2) << b.Bossname;
        easiest = std::min(easiest, Load(w));
        hardest = std::max(hardest, Load(w));
    }
    EXPECT_LE(hardest, easiest * 1.15f);
}

// Each boss, drawn first at stage 5, is cleared by a player who throws only where the rim is free.
TEST_F(ShippedLevels, EveryBossIsBeatenAtStageFive) {
    for (std::size_t i = 0; i < levels->BossTemplates.size(); ++i) {
        SCOPED_TRACE(levels->BossTemplates[i].Bossname);
        App app(std::make_unique<HeadlessBackend>());
        Prefs::OpenInMemory();
        InstallMissingStandIns();
        RegisterScenes(app);
        ASSERT_TRUE(app.LoadSceneNow("GameScene"));
        GamePlayManager::instance->isDebug = true;
        GamePlayManager::instance->cLevel = 5;
        GamePlayManager::instance->upcomingBoss = static_cast<int>(i);
        EnableAutoplay(app, 11 + i);
        Autoplay::instance->mistakeChance = 0;
        app.Frame(1.0 / 60);
        ASSERT_EQ(GameManager::Stage(), 5);
        for (int frame = 0; frame < 60 * 40 && GameManager::Stage() == 5 && !GameManager::isGameOver; ++frame) app.Frame(1.0 / 60);
        EXPECT_EQ(GameManager::Stage(), 6) << "not cleared";
        EXPECT_FALSE(GameManager::isGameOver);
        Prefs::Close();
    }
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
            InstallMissingStandIns();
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
