#include <vector>

#include "economy/AccountManager.hpp"
#include "economy/UserController.hpp"
#include "HomeFixture.hpp"

namespace skewer::testing {
namespace {

class HomeDisplaysTest : public HomeTest {
protected:
    // The centres of the glyphs drawn inside the element, left to right, in window pixels.
    std::vector<float> GlyphCentres(const std::string& name) {
        app.ui().Layout();
        const ScreenRect r = UiRect::Of(Named(name))->rect();
        const float h = static_cast<float>(app.backend().ScreenHeight());
        DrawList list;
        app.ui().AppendDrawCommands(list);
        std::vector<float> centres;
        for (const DrawCommand& c : list)
            if (c.kind == DrawCommand::Kind::Text && r.Contains({c.center.x, h - c.center.y}))
                for (std::size_t i = 0; i < c.text.size(); ++i) centres.push_back(c.center.x);
        return centres;
    }
};

// The energy countdown keeps every character in its place while the digits change (it does not
// jitter), and its caption says what it counts to.
TEST_F(HomeDisplaysTest, TheEnergyCountdownHoldsItsDigitsInPlaceAndIsLabelled) {
    AccountManager::saveLocalGameUserData(GameUserData{0, 0, WallClock::UtcNow().AddHours(1).AddMinutes(11).AddSeconds(7)});
    LoadHome();
    ASSERT_EQ(TextOf("energyLbl").size(), 8u) << TextOf("energyLbl");
    EXPECT_EQ(TextOf("energyCaption"), "0/20 ENERGY \xC2\xB7 REFILLS IN");
    const std::string first = TextOf("energyLbl");
    const std::vector<float> before = GlyphCentres("energyLbl");
    ASSERT_EQ(before.size(), 8u) << "one cell per character";
    for (int second = 0; second < 3; ++second) {
        app.Advance(1);
        EXPECT_NE(TextOf("energyLbl"), first);
        const std::vector<float> now = GlyphCentres("energyLbl");
        ASSERT_EQ(now.size(), before.size()) << TextOf("energyLbl");
        for (std::size_t i = 0; i < now.size(); ++i) EXPECT_NEAR(now[i], before[i], 0.01f) << TextOf("energyLbl") << " at " << i;
    }
}

// What an award changes shows on the home screen that is open: the balance and the energy.
TEST_F(HomeDisplaysTest, AnAwardShowsOnTheOpenHomeScreen) {
    LoadHome();
    EXPECT_EQ(TextOf("energyLbl"), "20/20");
    EXPECT_EQ(TextOf("energyCaption"), "ENERGY");
    Component<UserController>("HomeServices")->registerPoints(1200, "", Decimal(0), false, nullptr);
    app.AdvanceFrames(2);
    EXPECT_EQ(TextOf("pointsLbl"), "1,200");
    EXPECT_EQ(TextOf("energyLbl"), "19/20");
}

} // namespace
} // namespace skewer::testing
