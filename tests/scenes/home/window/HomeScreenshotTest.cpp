#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
        Prefs::Close();
        if (!HasFailure() && !std::getenv("SKEWER_SHOT_DIR")) fs::remove_all(dir);
    }
    std::string Shot(App& app, const std::string& name) {
        for (int i = 0; i < 40; ++i) app.Frame(1.0 / 60);
        const std::string path = (dir / (name + ".png")).string();
        EXPECT_TRUE(app.backend().Screenshot(app, path));
        return path;
    }
    testing::VirtualWindow display;
    fs::path dir = ShotDir();
};

// The home menu, the shop and the settings panel are drawn where a player looks for them.
TEST_F(HomeScreenshotTest, HomeShopAndSettingsAreDrawn) {
    auto backend = SdlBackend::Create(540, 960);
    ASSERT_NE(backend, nullptr);
    App app(std::move(backend));
    InstallMissingStandIns();
    RegisterScenes(app);
    ASSERT_TRUE(app.LoadSceneNow("HomeScene"));
    // The first launch shows the how-to panel; it is looked at on its own below.
    for (int i = 0; i < 3; ++i) app.Frame(1.0 / 60);
    if (Object* howTo = app.Find("howToPopup")) howTo->SetActive(false);
    {
        testing::Picture home(Shot(app, "home"));
        ASSERT_TRUE(home.ok());
        // The green Play button sits 230 units below the middle: 960 / 1920 pixels per unit.
        const unsigned play = home.At(140, 480 + 115);
        EXPECT_GT((play >> 8) & 0xFF, (play >> 16) & 0xFF) << "the Play button is green";
    }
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
    {
        testing::Picture owned(Shot(app, "shop-owned"));
        ASSERT_TRUE(owned.ok());
        // The second tile's knife (a cleaver: a wide steel blade) shows in colour now, not as a
        // silhouette: its middle is brighter than the tile around it.
        const int x = 270 - 195 + 100 + 45, y = 360 + 45 - 15;
        EXPECT_GT(Brightness(owned.At(x, y)), Brightness(owned.At(x - 30, y)));
    }
    KnifeShop::intance->CloseShop();
    MainMenu::intance->OpenSettingUI();
    testing::Picture settings(Shot(app, "settings"));
    ASSERT_TRUE(settings.ok());
    SettingUI::intance->CloseUI();
    for (const char* name : {"OptionsPanel", "InvitePanel", "MoreGamesScreen", "CheckInternetPanel", "howToPopup"}) {
        Object* panel = nullptr;
        for (auto& o : app.objects())
            if (o->name == name) panel = o.get();
        ASSERT_NE(panel, nullptr) << name;
        panel->SetActive(true);
        testing::Picture picture(Shot(app, name));
        EXPECT_TRUE(picture.ok());
        panel->SetActive(false);
        if (PopupManager* popup = PopupManager::instance) popup->Action_CLOSE();
    }
}

} // namespace
} // namespace skewer
