#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "game/KnifeShop.hpp"
#include "game/MainMenu.hpp"
#include "game/SettingUI.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "scenes/Scenes.hpp"
#include "shell/PopupManager.hpp"
#include "support/WindowTestSupport.hpp"
#include "backends/sim/StandIns.hpp"

namespace skewer {
namespace {

namespace fs = std::filesystem;

// Where the pictures go: SKEWER_SHOT_DIR keeps them for a look, else a temporary folder that is
// removed after a passing test.
fs::path ShotDir() {
    if (const char* dir = std::getenv("SKEWER_SHOT_DIR"); dir && *dir) return dir;
    return fs::temp_directory_path() / ("skewer-home-" + std::to_string(::getpid()));
}

unsigned Brightness(unsigned rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF); }

class HomeScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ok()) << display.error();
        Prefs::OpenInMemory();
        fs::create_directories(dir);
    }
    void TearDown() override {
        app.reset();
        Prefs::Close();
        if (!HasFailure() && !std::getenv("SKEWER_SHOT_DIR")) fs::remove_all(dir);
    }
    std::string Shot(App& app, const std::string& name) {
        for (int i = 0; i < 40; ++i) app.Frame(1.0 / 60);
        const std::string path = (dir / (name + ".png")).string();
        EXPECT_TRUE(app.backend().Screenshot(app, path));
        return path;
    }
    // The home scene in a fresh window, the first launch's how-to panel put aside.
    App& Home() {
        auto backend = SdlBackend::Create(540, 960);
        EXPECT_NE(backend, nullptr);
        app = std::make_unique<App>(std::move(backend));
        InstallMissingStandIns();
        RegisterScenes(*app);
        EXPECT_TRUE(app->LoadSceneNow("HomeScene"));
        for (int i = 0; i < 3; ++i) app->Frame(1.0 / 60);
        if (Object* howTo = app->Find("howToPopup")) howTo->SetActive(false);
        return *app;
    }
    testing::VirtualWindow display;
    fs::path dir = ShotDir();
    std::unique_ptr<App> app;
};

// The home menu, the shop and the settings panel are drawn where a player looks for them. Each
// screen is a test of its own, so that they spread over the cores.
TEST_F(HomeScreenshotTest, TheHomeMenuShowsTheGreenPlayButton) {
    App& app = Home();
    testing::Picture home(Shot(app, "home"));
    ASSERT_TRUE(home.ok());
    // The green Play button sits 230 units below the middle: 960 / 1920 pixels per unit.
    const unsigned play = home.At(140, 480 + 115);
    EXPECT_GT((play >> 8) & 0xFF, (play >> 16) & 0xFF) << "the Play button is green";
}

TEST_F(HomeScreenshotTest, TheShopShowsLockedDesignsAsSilhouettesAndOwnedOnesInColour) {
    App& app = Home();
    MainMenu::intance->OpenShopUI();
    {
        testing::Picture shop(Shot(app, "shop"));
        ASSERT_TRUE(shop.ok());
        // The grid's top edge is 720 units below the top, its left edge 390 left of the middle;
        // the first tile (owned) is lighter than the backdrop, the second (locked) darker than
        // the first.
        const unsigned owned = shop.At(270 - 195 + 25, 360 + 45);
        EXPECT_GT(Brightness(owned), Brightness(shop.At(10, 300)));
        EXPECT_GT(Brightness(owned), Brightness(shop.At(270 - 195 + 100 + 25, 360 + 45)));
    }
    // Every design owned: thirteen pictures of their own in the grid.
    for (auto& item : KnifeShop::intance->shopItems) item->KnifeUnlock(true);
    for (auto& item : KnifeShop::intance->shopItems) item->UpdateUIColor();
    KnifeShop::intance->UpdateUI();
    testing::Picture owned(Shot(app, "shop-owned"));
    ASSERT_TRUE(owned.ok());
    // The second tile's knife (a cleaver: a wide steel blade) shows in colour now, not as a
    // silhouette: its middle is brighter than the tile around it.
    const int x = 270 - 195 + 100 + 45, y = 360 + 45 - 15;
    EXPECT_GT(Brightness(owned.At(x, y)), Brightness(owned.At(x - 30, y)));
    KnifeShop::intance->CloseShop();
}

TEST_F(HomeScreenshotTest, TheSettingsPanelIsDrawn) {
    App& app = Home();
    MainMenu::intance->OpenSettingUI();
    testing::Picture settings(Shot(app, "settings"));
    EXPECT_TRUE(settings.ok());
    SettingUI::intance->CloseUI();
}

class HomePanelScreenshotTest : public HomeScreenshotTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(HomePanelScreenshotTest, ThePanelIsDrawn) {
    App& app = Home();
    Object* panel = nullptr;
    for (auto& o : app.objects())
        if (o->name == GetParam()) panel = o.get();
    ASSERT_NE(panel, nullptr) << GetParam();
    panel->SetActive(true);
    testing::Picture picture(Shot(app, GetParam()));
    EXPECT_TRUE(picture.ok());
    panel->SetActive(false);
    if (PopupManager* popup = PopupManager::instance) popup->Action_CLOSE();
}

INSTANTIATE_TEST_SUITE_P(Panels, HomePanelScreenshotTest,
                         ::testing::Values("OptionsPanel", "InvitePanel", "MoreGamesScreen", "CheckInternetPanel", "howToPopup"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
} // namespace skewer
