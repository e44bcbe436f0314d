#include <iostream>

#include "SceneFixture.hpp"
#include "scenes/Autoplay.hpp"

namespace skewer {
namespace {

class AutoplayTest : public testing::SceneTest {};

TEST_F(AutoplayTest, FixedSeedBeatsTheFirstBoss) {
    EnableAutoplay(app, 7);
    StartGame();
    app.Advance(240);
    std::cout << AutoplaySummary(app) << "\n";
    EXPECT_GE(Autoplay::instance->stats().bossesBeaten, 1);
}

} // namespace
} // namespace skewer
