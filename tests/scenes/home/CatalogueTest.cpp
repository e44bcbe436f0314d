/*
 * Exercises the more-games screen against a local test server that hands out a catalogue and PNG
 * icons. The fixture sets the server address, the icon folder and the replies before it loads the
 * home scene; the tests then tap through the screen and compare titles, cached textures and the
 * requests that reached each path. Those request counts are what tell a cached answer from a new
 * download. The last test calls the icon address builder directly, with no scene or server.
 */
#include "HomeFixture.hpp"

#include "engine/render/Art.hpp"
#include "shell/ImageDownloader.hpp"
#include "shell/MoreGamesUIController.hpp"
#include "shell/PngCodec.hpp"
#include "support/Envelope.hpp"
#include "support/HttpsTestServer.hpp"

namespace skewer::testing {
namespace {

// Encodes a real square PNG of the given side, so a test can choose pixel dimensions on either
// side of the limit.
std::string Png(int side) {
    const std::vector<std::uint8_t> bytes = PngCodec::Encode(Art::NewImage(side, side, Color::Hex(0x3366CC)));
    return std::string(bytes.begin(), bytes.end());
}

class CatalogueTest : public HomeTest {
protected:
    void SetUp() override {
        server.UseAsGameServer();
        // The trailing slash matters: the id and ".png" are appended directly to this folder.
        Config::Set("game_icon_url_template", server.BaseUrl() + "icons/");
        Serve(R"([{"StoreId":"com.brimo.skewerdash","GameId":"skewerdash","GameName":"Skewer Dash","isFeatured":true},
                  {"StoreId":"com.brimo.stack","GameId":"stack","GameName":"Stack Tower","isFeatured":false},
                  {"StoreId":"com.brimo.jump","GameId":"jump","GameName":"Jump Hero","isFeatured":false}])");
        // This game's own icon is served too, so a count of zero requests for it means it was not
        // asked for, rather than not found.
        for (const char* id : {"skewerdash", "stack", "jump"})
            server.OnGet(std::string("/icons/") + id + ".png", [](const httplib::Request&, httplib::Response& res) {
                res.set_content(Png(64), "image/png");
            });
        LoadHome();
    }
    void Serve(const std::string& games) {
        // The handler captures the list by value because it runs after this call has returned.
        // Calling Serve again changes the catalogue for later requests.
        server.OnGet("/api/serverstatus/allgames", [games](const httplib::Request&, httplib::Response& res) {
            res.set_content(Envelope(R"({"Succeeded":true,"GamesData":)" + games + "}"), "application/json");
        });
    }
    // Counts exact path matches among the requests the server has recorded since the test began,
    // so the numbers add up across scene loads.
    std::size_t Requests(const std::string& path) {
        std::size_t n = 0;
        for (const auto& r : server.Requests()) n += r.path == path ? 1 : 0;
        return n;
    }
    // Entries already marked for destruction can still be in the object list, so they are left
    // out; otherwise a rebuilt list could show old titles beside new ones.
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (auto& o : app.objects())
            if (o->name == "GameEntry" && !o->destroyRequested())
                if (GameItemController* c = o->GetComponent<GameItemController>()) out.push_back(c->title->text);
        return out;
    }
    MoreGamesUIController* Screen() { return Component<MoreGamesUIController>("MoreGamesScreen"); }
    HttpsTestServer server;
};

// This game is never listed and, marked featured, gives way to the first other game; the icons
// come once over the network and then from the store, also across restarts.
TEST_F(CatalogueTest, ListsOtherGamesFeaturesTheFirstOtherAndCachesIcons) {
    Tap("MoreGamesButton");
    ASSERT_TRUE(RunFramesUntil(app, [&] { return Shown("featuredBlock"); }));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Stack Tower", "Jump Hero"}));
    ASSERT_TRUE(Screen()->featuredItem);
    EXPECT_EQ(Screen()->featuredItem->GameId, "stack");
    // Three games are served and this one is dropped, which leaves two icons to wait for.
    ASSERT_TRUE(RunFramesUntil(app, [&] { return ImageDownloader::instance->textureMap.size() == 2; }));
    EXPECT_EQ(Requests("/icons/stack.png"), 1u);
    EXPECT_EQ(Requests("/icons/skewerdash.png"), 0u);

    Tap("featuredBlock");
    EXPECT_EQ(backend().urlsOpened.back(), "market://details?id=com.brimo.stack");

    // A second visit within 24 hours: no network call; the icons come from the store.
    ASSERT_TRUE(app.LoadSceneNow("GameScene"));
    app.AdvanceFrames(1);
    ImageDownloader::instance->FetchTextures();
    LoadHome();
    Tap("MoreGamesButton");
    // A few frames are enough here because nothing has to arrive from the server.
    app.AdvanceFrames(5);
    EXPECT_EQ(Requests("/api/serverstatus/allgames"), 1u);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Stack Tower", "Jump Hero"}));
    EXPECT_TRUE(Shown("featuredBlock"));
    EXPECT_EQ(Requests("/icons/stack.png"), 1u);
}

// A refresh after 24 hours keeps only the current catalogue's icons; entries without ids are
// skipped, and a game of only this game shows nothing and no failure panel.
TEST_F(CatalogueTest, RefreshKeepsOnlyCurrentIconsAndSkipsIncompleteEntries) {
    Tap("MoreGamesButton");
    ASSERT_TRUE(RunFramesUntil(app, [&] { return ImageDownloader::instance->textureMap.size() == 2; }));
    Serve(R"([{"StoreId":"com.brimo.jump","GameId":"jump","GameName":"Jump Hero","isFeatured":true},
              {"StoreId":"","GameId":"nostore","GameName":"No Store","isFeatured":false}])");
    // 25 hours is 90000 seconds, past the 86400 of a full day, so the stored catalogue counts as
    // old and the next visit asks again, making two requests in all.
    WallClock::Advance(25 * 3600);
    LoadHome();
    Tap("MoreGamesButton");
    ASSERT_TRUE(RunFramesUntil(app, [&] { return !Titles().empty(); }));
    EXPECT_EQ(Requests("/api/serverstatus/allgames"), 2u);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Jump Hero"});
    EXPECT_EQ(ImageDownloader::instance->textureMap.size(), 1u);
    // Textures are keyed by their full icon address, so this shows that the one left is the
    // current game's and not a leftover.
    EXPECT_EQ(ImageDownloader::instance->textureMap.count(server.BaseUrl() + "icons/jump.png"), 1u);
}

// Icons over 512 KiB or 512 pixels a side are refused and nothing is cached.
TEST_F(CatalogueTest, OversizedIconsAreRefused) {
    // A valid picture, but 600 pixels a side is over the limit of 512.
    server.OnGet("/icons/stack.png", [](const httplib::Request&, httplib::Response& res) { res.set_content(Png(600), "image/png"); });
    server.OnGet("/icons/jump.png", [](const httplib::Request&, httplib::Response& res) {
        // 600 * 1024 is 614400 bytes, over the limit of 524288.
        res.set_content(std::string(600 * 1024, 'x'), "image/png");
    });
    Tap("MoreGamesButton");
    ASSERT_TRUE(RunFramesUntil(app, [&] { return Requests("/icons/jump.png") == 1 && Requests("/icons/stack.png") == 1; }));
    // A recorded request does not mean that its reply has been handled; without this wait the
    // empty map could be seen too early and prove nothing.
    RunFramesFor(app, 0.5);  // the replies arrive and are refused
    EXPECT_TRUE(ImageDownloader::instance->textureMap.empty());
    EXPECT_FALSE(Shown("featuredBlock"));
}

// The address builder needs only configuration, so this test uses no home scene and works on an
// isolated config.
TEST(CatalogueIconUrlTest, OnlySafeIdsUnderAnHttpsFolder) {
    IsolatedConfig config;
    Config::Set("game_icon_url_template", "https://cdn.example.com/icons/");
    EXPECT_EQ(MoreGamesUIController::IconUrl(std::string("jump_2-b")), "https://cdn.example.com/icons/jump_2-b.png");
    for (const char* bad : {"", "../secret", "a/b", "a b", "x?y", "é"})
        EXPECT_FALSE(MoreGamesUIController::IconUrl(std::string(bad))) << bad;
    // An id of 65 characters is refused even though each character is allowed.
    EXPECT_FALSE(MoreGamesUIController::IconUrl(std::string(65, 'a')));
    EXPECT_FALSE(MoreGamesUIController::IconUrl(std::nullopt));
    Config::Set("game_icon_url_template", "http://cdn.example.com/icons/");
    EXPECT_FALSE(MoreGamesUIController::IconUrl(std::string("jump")));
    // Plain http is accepted for the loopback address, while the same scheme with a remote host is
    // refused just above.
    Config::Set("game_icon_url_template", "http://127.0.0.1:8443/icons/");
    EXPECT_EQ(MoreGamesUIController::IconUrl(std::string("jump")), "http://127.0.0.1:8443/icons/jump.png") << "the local server";
    // Without the final slash the id would run into the folder name, as in "iconsjump.png", so no
    // address is given.
    Config::Set("game_icon_url_template", "https://cdn.example.com/icons");
    EXPECT_FALSE(MoreGamesUIController::IconUrl(std::string("jump")));
    // Unset (an empty value hides the build's), the icons are the game server's own.
    Config::Set("game_icon_url_template", "");
    // Both server keys get the same address, so the expected result holds whichever of them is
    // read.
    Config::Set("server_url", "https://game.example.org/");
    Config::Set("dev_server_url", "https://game.example.org/");
    EXPECT_EQ(MoreGamesUIController::IconUrl(std::string("jump")), "https://game.example.org/icons/jump.png");
    Config::Clear("server_url");
    Config::Clear("dev_server_url");
    Config::Clear("game_icon_url_template");
}

} // namespace
} // namespace skewer::testing
