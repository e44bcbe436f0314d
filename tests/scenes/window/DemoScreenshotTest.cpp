#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "engine/App.hpp"
#include "engine/render/Render.hpp"
#include "backends/sdl/SdlBackend.hpp"
#include "scenes/DemoScene.hpp"
#include "support/WindowTestSupport.hpp"

namespace skewer {
namespace {

::testing::AssertionResult Near(unsigned actual, unsigned expected, int tolerance = 24) {
    for (int shift = 0; shift <= 16; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance)
            {
            char text[64];
            std::snprintf(text, sizeof text, "0x%06X is not near 0x%06X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// The window backend draws the demo scene: the background, the star in the middle of the world and
// the button near the bottom, each where the camera and the canvas put them.
TEST(DemoScreenshotTest, TheWindowShowsTheStarAndTheButtonWhereTheyBelong) {
    testing::VirtualWindow display;
    ASSERT_TRUE(display.ok()) << display.error();
    auto backend = SdlBackend::Create(450, 800);
    ASSERT_NE(backend, nullptr);
    const auto path = std::filesystem::temp_directory_path() / ("skewer-demo-" + std::to_string(::getpid()) + ".png");
    {
        App app(std::move(backend));
        RegisterDemoScene(app);
        ASSERT_TRUE(app.LoadSceneNow("DemoScene"));
        for (int i = 0; i < 3; ++i) app.Frame(1.0 / 60);
        ASSERT_TRUE(app.backend().Screenshot(app, path.string()));

        testing::Picture shot(path.string());
        ASSERT_TRUE(shot.ok());
        ASSERT_EQ(shot.width(), 450);
        ASSERT_EQ(shot.height(), 800);
        EXPECT_TRUE(Near(shot.At(10, 790), 0x203048)) << "background in the bottom-left corner";
        // The star's centre sits one world unit above the camera: 800 / 10 = 80 pixels per unit.
        const Vec2 star = Camera::main()->WorldToScreenPoint({0, 1});
        EXPECT_TRUE(Near(shot.At(static_cast<int>(star.x), 800 - static_cast<int>(star.y)), 0xFFE680, 40))
            << "the star's warm centre";
        // The button's bottom edge is 220 reference units above the screen's bottom and it is 140
        // units high; the canvas scales 1920 units to 800 pixels.
        EXPECT_TRUE(Near(shot.At(225 - 60, 800 - (220 + 70) * 800 / 1920), 0x40A060, 40)) << "the green button";
        EXPECT_TRUE(Near(shot.At(225 - 60, 800 - (220 + 160) * 800 / 1920), 0x203048)) << "above the button";
    }
    if (!::testing::Test::HasFailure()) std::filesystem::remove(path);
}

}  // namespace
}  // namespace skewer
