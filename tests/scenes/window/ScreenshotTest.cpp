#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "game/Circle.hpp"
#include "game/GamePlayManager.hpp"
#include "engine/App.hpp"
#include "support/LogCapture.hpp"
#include "prefs/Prefs.hpp"
#include "services/Share.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sim/ShareFolder.hpp"
#include "engine/Random.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "scenes/Gallery.hpp"
#include "scenes/GameScene.hpp"
#include "scenes/Scenes.hpp"
#include "support/WindowTestSupport.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer {
namespace {

using testing::Picture;

int Red(unsigned c) { return static_cast<int>((c >> 16) & 0xFF); }
int Green(unsigned c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(unsigned c) { return static_cast<int>(c & 0xFF); }

// A stage in progress in a real window: the wheel with stuck knives, the labels, the counter.
TEST(ScreenshotTest, AStageInProgressShowsTheWheelTheKnivesAndTheCounter) {
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    {
        App app(std::move(backend));
        Prefs::OpenInMemory();
        InstallMissingStandIns();
        RegisterScenes(app);
        std::string why;
        ASSERT_TRUE(Gallery::Find("stage")->reach(app, why)) << why;
        ASSERT_GE(GamePlayManager::instance->currentCircle->hitedKnife.size(), 3u);

        const std::string path =
            (std::filesystem::temp_directory_path() / ("skewer-stage-" + std::to_string(::getpid()) + ".png")).string();
        ASSERT_TRUE(app.backend().Screenshot(app, path));
        Picture shot(path);
        ASSERT_TRUE(shot.ok()) << IMG_GetError();
        ASSERT_EQ(shot.width(), 450);
        ASSERT_EQ(shot.height(), 800);

        // The wheel: wood colours (red above blue) around its centre, above the middle.
        const int cx = 225, cy = 400 - static_cast<int>(WHEEL_Y * 80);
        int wood = 0;
        for (int dx = -60; dx <= 60; dx += 20)
            for (int dy = -60; dy <= 60; dy += 20) {
                const unsigned c = shot.At(cx + dx, cy + dy);
                wood += Red(c) > Blue(c) + 40 ? 1 : 0;
            }
        EXPECT_GE(wood, 40) << "the wheel is not drawn at its place";
        // The knife waiting in hand: a light steel blade above the spawn point.
        int steel = 0;
        for (int y = 400 + static_cast<int>(3.3f * 80) - 30; y < 400 + static_cast<int>(3.3f * 80); ++y) {
            const unsigned c = shot.At(225, y);
            steel += (Red(c) > 150 && Green(c) > 150 && Blue(c) > 150) ? 1 : 0;
        }
        EXPECT_GE(steel, 10) << "no knife in hand";
        // The score label at the top left and the counter at the bottom left draw white pixels.
        auto whiteIn = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const unsigned c = shot.At(x, y);
                    n += (Red(c) > 200 && Green(c) > 200 && Blue(c) > 200) ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(whiteIn(10, 10, 120, 70), 30) << "no score label";
        EXPECT_GT(whiteIn(20, 500, 60, 740), 30) << "no knife counter";
        std::filesystem::remove(path);
    }
    Prefs::Close();
}

// The share button hands a screenshot of the game-over screen to the share stand-in, which saves
// it as a PNG in its folder and says where.
TEST(ScreenshotTest, ShareSavesTheScreenInTheSharesFolder) {
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    const auto folder = std::filesystem::temp_directory_path() / ("skewer-shares-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
        App app(std::move(backend));
        Prefs::OpenInMemory();
        InstallMissingStandIns();
        RegisterScenes(app);
        auto shares = std::make_shared<ShareFolder>(folder.string());
        Share::SetService(shares);
        ASSERT_TRUE(app.LoadSceneNow("GameScene"));
        for (int i = 0; i < 30; ++i) app.Frame(1.0 / 60);
        GamePlayManager::instance->ShowGameOverPopup();
        testing::LogCapture log;
        app.Frame(1.0 / 60);
        auto* button = GamePlayManager::instance->gameOverView->FindChild("ShareButton")->GetComponent<Button>();
        button->onClick.Invoke();
        EXPECT_TRUE(shares->saved().empty());  // after the frame has been drawn
        app.Frame(1.0 / 60);
        ASSERT_EQ(shares->saved().size(), 1u);
        const std::string path = shares->saved()[0];
        EXPECT_EQ(std::filesystem::path(path).parent_path(), folder);
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("screenshot-", 0), 0u);
        EXPECT_TRUE(log.HasInfo("saved to " + path));
        Picture shot(path);
        ASSERT_TRUE(shot.ok());
        EXPECT_EQ(shot.width(), 450);
        // A second share keeps the first.
        button->onClick.Invoke();
        app.Frame(1.0 / 60);
        ASSERT_EQ(shares->saved().size(), 2u);
        EXPECT_NE(shares->saved()[0], shares->saved()[1]);
        EXPECT_TRUE(std::filesystem::exists(shares->saved()[0]));
    }
    Prefs::Close();
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace skewer
