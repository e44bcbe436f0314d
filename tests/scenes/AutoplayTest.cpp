#include <iostream>

#include <nlohmann/json.hpp>

#include "SceneFixture.hpp"
#include "engine/Time.hpp"
#include "scenes/Autoplay.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer {
namespace {

class AutoplayTest : public testing::SceneTest {};

// With a fixed seed the built-in player gets past the first boss, fails now and then, takes the
// continue through the offer's buttons, restarts after a game over, and reports it all.
TEST_F(AutoplayTest, AFixedSeedBeatsTheFirstBossAndGoesThroughTheOfferAndARestart) {
    StartGame();
    EnableAutoplay(app, 7);
    const Autoplay::Stats& stats = Autoplay::instance->stats();
    ASSERT_TRUE(RunUntil([&] { return stats.bossesBeaten >= 1 && stats.continues >= 1 && stats.gameOvers >= 1 && stats.runs >= 2; },
                         600))
        << AutoplaySummary(app);
    EXPECT_GE(stats.failures, 2);
    EXPECT_GE(stats.bestStage, 6);

    const auto summary = nlohmann::json::parse(AutoplaySummary(app));
    for (const char* key : {"stage", "score", "apples", "highScore", "bossesBeaten", "frames"})
        EXPECT_TRUE(summary.contains(key) && summary[key].is_number_integer()) << key;
    EXPECT_EQ(summary["bossesBeaten"], stats.bossesBeaten);
    EXPECT_EQ(summary["stage"], GameManager::Stage());
    EXPECT_EQ(summary["apples"], Prefs::GetInt("Player's Apple"));
    EXPECT_EQ(summary["highScore"], Prefs::GetInt("Player's HighScore"));
    EXPECT_GE(summary["highScore"].get<int>(), 1);
    EXPECT_EQ(summary["frames"], Time::frameCount());
}

// A fresh game with the same seed plays the same game: the headless mode's --seed repeats a run.
TEST(AutoplaySeedTest, TheSameSeedPlaysTheSameGame) {
    auto play = [](std::uint64_t seed) {
        Prefs::OpenInMemory();
        App app(std::make_unique<HeadlessBackend>(720, 1280));
        InstallMissingStandIns();
        RegisterScenes(app);
        EXPECT_TRUE(app.LoadSceneNow("GameScene"));
        EnableAutoplay(app, seed);
        app.Advance(60);
        return AutoplaySummary(app);
    };
    const std::string first = play(21);
    EXPECT_EQ(first, play(21));
    EXPECT_NE(first, play(22));
    EXPECT_GT(nlohmann::json::parse(first)["throws"].get<int>(), 20);
    std::cout << first << "\n";
    Prefs::Close();
}

} // namespace
} // namespace skewer
