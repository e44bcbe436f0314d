/*
 * Renders three money screens through the SDL backend in a 450 by 800 window and judges them by
 * their pixels. Each test opens a virtual display, builds the app, puts its data or simulated
 * service in place, runs a few frames and saves a screenshot. It then samples that picture for
 * known colours, with limits loose enough to allow for differences in text drawing. Text that
 * matters exactly is read from the objects instead.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "economy/AccountManager.hpp"
#include "services/Ads.hpp"
#include "engine/App.hpp"
#include "prefs/Prefs.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "backends/sim/AdsSim.hpp"
#include "backends/sim/SurveySim.hpp"
#include "support/WindowTestSupport.hpp"
#include "protocol/StringCipher.hpp"
#include "withdraw/WithdrawPriceQuotesCache.hpp"
#include "withdraw/WithdrawScreen.hpp"
#include "withdraw/WithdrawUIController.hpp"

namespace skewer {
namespace {

using testing::Picture;

// The process id keeps test processes running side by side from overwriting each other's pictures.
std::string ShotPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("skewer-" + name + "-" + std::to_string(::getpid()) + ".png")).string();
}

// The stand-in's rewarded video in a real window: it covers the window with the network's name
// and the countdown, and the banner sits in its slot along the bottom edge.
TEST(MoneyWindowTest, AVideoCoversTheWindowAndTheBannerSitsInItsSlot) {
    // Declared before the backend and the app, so it is destroyed after both.
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    {
        App app(std::move(backend));
        Prefs::OpenInMemory();
        auto sim = std::make_shared<AdsSim>(std::vector<int>{6, 0}, AdsSim::IN_MEMORY);
        Ads::SetService(sim);
        sim->Initialize({});
        // Runs at most 60 frames, one second of app time; the assertion below catches a service
        // that is still not ready.
        for (int i = 0; i < 60 && !sim->initialized(); ++i) app.Frame(1.0 / 60);
        ASSERT_TRUE(sim->initialized());
        sim->ShowBanner(BannerPosition::BOTTOM, BannerType::Banner);
        app.Frame(1.0 / 60);
        const std::string bannerPath = ShotPath("banner");
        ASSERT_TRUE(app.backend().Screenshot(app, bannerPath));
        Picture banner(bannerPath);
        ASSERT_TRUE(banner.ok()) << IMG_GetError();
        // Pixels read as 0xRRGGBB. The first sample lies 5 pixels above the bottom edge, inside
        // the banner; the second, at mid-height, shows that the colour does not simply fill the
        // window.
        EXPECT_EQ(banner.At(10, 795), 0x2A3052u) << "the strip along the bottom";
        EXPECT_NE(banner.At(10, 400), 0x2A3052u);

        bool closed = false;
        sim->ShowRewardedVideo([&](bool, const std::string&) { closed = true; });
        app.Frame(1.0 / 60);
        app.Frame(1.0 / 60);
        const std::string path = ShotPath("video");
        ASSERT_TRUE(app.backend().Screenshot(app, path));
        Picture shot(path);
        ASSERT_TRUE(shot.ok()) << IMG_GetError();
        int panel = 0, bright = 0;
        // Every tenth pixel both ways gives 45 x 80 = 3600 samples, and more than 1800 of them
        // must have exactly the backdrop's colour.
        for (int y = 0; y < 800; y += 10)
            for (int x = 0; x < 450; x += 10) {
                const unsigned c = shot.At(x, y);
                panel += c == 0x141829u ? 1 : 0;
                // Blue is not tested, so white and yellow both count as bright. The backdrop, with
                // red 0x14 and green 0x18, stays far below both limits.
                bright += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 150 ? 1 : 0;
            }
        // Its backdrop everywhere but under the card of the advertisement and its words.
        EXPECT_GT(panel, 45 * 80 / 2) << "the advertisement covers the window, banner included";
        EXPECT_GT(bright, 3) << "the network's name and the countdown are drawn";
        EXPECT_FALSE(closed);
        // Setting the variable to anything, even an empty value, keeps the pictures for viewing.
        if (!std::getenv("SKEWER_KEEP_SHOTS")) std::filesystem::remove(path);
        if (!std::getenv("SKEWER_KEEP_SHOTS")) std::filesystem::remove(bannerPath);
        Prefs::Close();
    }
}

// The Cash Out page of a player with 25000 points in a real window: the heading, the three ways
// with their estimates, and the history heading.
TEST(MoneyWindowTest, TheCashOutPageShowsTheWaysWithTheirEstimates) {
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    {
        App app(std::move(backend));
        Prefs::OpenInMemory();
        StringCipher::passPhrase = "Window0test1phrase2hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh";
        User account;
        account.Email = "ann@example.com";
        account.GamePoints = 25000;
        account.gameData = GameUserData{20, 1, {}};
        // The account, and the quotes further down, are stored before the page is built, so both
        // are there from its first frame.
        AccountManager::saveLocalAccountData(account);
        WithdrawPriceResponse quotes;
        quotes.Succeeded = true;
        quotes.CreditsToETH = *Decimal::Parse("0.0000083");
        quotes.CreditsToUSDT = *Decimal::Parse("0.025");
        quotes.CreditsToBTC = *Decimal::Parse("0.00000041");
        quotes.CreditsToUSDPaypal = *Decimal::Parse("0.02");
        quotes.isBlockchainAvailable = quotes.isCoinbaseAvailable = true;
        // The shared instance is replaced as a whole by a new constant object; the quotes inside
        // it are not edited in place.
        WithdrawPriceQuotesCache::instance() = std::make_shared<const WithdrawPriceQuotesCache>(quotes);
        WithdrawUIController* page = WithdrawScreen::Build(app);
        app.Frame(1.0 / 60);
        // Both flags are set before the panel opens, as if the pending and history requests had
        // already gone out.
        page->hasRequestedPendingWithdraw = true;
        page->hasRequestedWithdrawHistory = true;
        page->OpenWithdrawPanel();
        // Opened directly rather than by a tap, so that the estimates inside are drawn for the
        // pixel count.
        page->blockchainSectionExpanded->SetActive(true);
        app.Frame(1.0 / 60);
        app.Frame(1.0 / 60);
        // The escaped bytes are the UTF-8 form of the almost-equal sign. The amount matches the
        // quote of 0.025 at two decimals with the half rounded up; the whole balance would come to
        // 25000 x 0.025 = 625.
        EXPECT_EQ(page->blockchainUSDTEstimate->text, "\xE2\x89\x88 0.03 USDT");
        const std::string path = ShotPath("cashout");
        ASSERT_TRUE(app.backend().Screenshot(app, path));
        Picture shot(path);
        ASSERT_TRUE(shot.ok()) << IMG_GetError();
        int estimate = 0;  // the accent colour of the estimates
        for (int y = 0; y < 800; ++y)
            for (int x = 0; x < 450; x += 2) {
                const unsigned c = shot.At(x, y);
                // Strong red and green with weak blue is a yellow. White text fails on its blue of
                // 255, so it cannot pass for an estimate.
                estimate += ((c >> 16) & 0xFF) > 230 && ((c >> 8) & 0xFF) > 180 && (c & 0xFF) < 120 ? 1 : 0;
            }
        EXPECT_GT(estimate, 20) << "the estimates are drawn";
        if (!std::getenv("SKEWER_KEEP_SHOTS")) std::filesystem::remove(path);
        // The pass phrase is static and would otherwise carry over into the next test of this
        // process.
        StringCipher::passPhrase.clear();
        Prefs::Close();
    }
}

// The survey stand-in's offerwall in a real window: a row per survey with its reward and length,
// and its three actions.
TEST(MoneyWindowTest, TheOfferwallListsTheSurveysWithTheirRewards) {
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    {
        App app(std::move(backend));
        auto sim = std::make_shared<SurveySim>();
        sim->Initialize({});
        sim->ShowOfferwall();
        app.Frame(1.0 / 60);
        ASSERT_TRUE(sim->offerwallShown());
        Object* first = sim->offerwall()->FindChild("OfferwallPanel")->FindChild("Survey0");
        ASSERT_NE(first, nullptr);
        // The escaped bytes are a middle dot in UTF-8.
        EXPECT_EQ(first->FindChild("Reward")->GetComponent<Text>()->text, "50 points \xC2\xB7 3 min");
        const std::string path = ShotPath("offerwall");
        ASSERT_TRUE(app.backend().Screenshot(app, path));
        Picture shot(path);
        ASSERT_TRUE(shot.ok()) << IMG_GetError();
        int rows = 0;  // the rows' cards (bluer than the backdrop), down their left side
        for (int y = 0; y < 800; ++y) {
            const unsigned c = shot.At(30, y);
            const int r = static_cast<int>((c >> 16) & 0xFF), b = static_cast<int>(c & 0xFF);
            // Blue must be at least 70 and exceed red by 30. A colour like 0x2A3052, with blue 82
            // and red 42, counts; 0x141829, with blue only 41, does not, and neither does any
            // grey, where the two are equal.
            rows += b >= 70 && b - r >= 30 ? 1 : 0;
        }
        // One column of 800 pixels is read, so more than 240 hits means three cards averaging over
        // 80 pixels in height.
        EXPECT_GT(rows, 3 * 80) << "three survey rows";
        if (!std::getenv("SKEWER_KEEP_SHOTS")) std::filesystem::remove(path);
    }
}

} // namespace
} // namespace skewer
