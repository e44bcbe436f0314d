/*
 * Checks that the controls of three simulated service screens can be pressed in windows of four
 * shapes, from wide to very narrow. Each screen is opened in turn and stepped until its controls
 * are up. Its object tree is then searched for active selectable parts, whose rectangles are
 * compared with the window and with one another. Each shape runs as a test of its own with a new
 * app and in-memory preferences.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/headless/HeadlessBackend.hpp"
#include "backends/sim/AccountChooser.hpp"
#include "backends/sim/AdsSim.hpp"
#include "backends/sim/SurveySim.hpp"
#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "prefs/Prefs.hpp"

namespace skewer {
namespace {

struct Shape {
    int width, height;
};

// The stand-ins of the outside services in windows of every shape the game runs in: each shown
// button and field lies whole inside the window and clear of the others, so each can be pressed.
class StandInLayoutTest : public ::testing::TestWithParam<Shape> {
protected:
    StandInLayoutTest() { Prefs::OpenInMemory(); }
    ~StandInLayoutTest() override { Prefs::Close(); }

    // Measures only the tree passed in, so screens are judged one at a time. Each pair of parts is
    // compared once, and the bounds allow half a pixel for rounding in the layout.
    void ExpectPressableParts(Object& screen, const std::string& what) {
        SCOPED_TRACE(what);
        app.ui().Layout();
        std::vector<ScreenRect> parts;
        Collect(screen, parts);
        // Without this, a screen with no controls would pass, as the loops would have nothing to
        // check.
        ASSERT_FALSE(parts.empty());
        const float w = static_cast<float>(GetParam().width), h = static_cast<float>(GetParam().height);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const ScreenRect& r = parts[i];
            EXPECT_GE(r.min.x, -0.5f);
            EXPECT_GE(r.min.y, -0.5f);
            EXPECT_LE(r.max.x, w + 0.5f);
            EXPECT_LE(r.max.y, h + 0.5f);
            for (std::size_t k = i + 1; k < parts.size(); ++k) {
                const ScreenRect overlap = r.Intersect(parts[k]);
                EXPECT_TRUE(overlap.Empty()) << "parts " << i << " and " << k << " overlap";
            }
        }
    }

    // An inactive object ends the descent, so its whole subtree is left out. That keeps a hidden
    // Skip from counting as overlapping the Close shown in its stead.
    static void Collect(Object& o, std::vector<ScreenRect>& out) {
        if (!o.activeInHierarchy()) return;
        if (o.GetComponent<Selectable>())
            if (const UiRect* r = o.GetComponent<UiRect>()) out.push_back(r->rect());
        for (Object* child : o.transform().children()) Collect(*child, out);
    }

    // Must stay above app: members are initialized in order of declaration, and app takes
    // ownership of this pointer.
    HeadlessBackend* backend = new HeadlessBackend(GetParam().width, GetParam().height);
    App app{std::unique_ptr<Backend>(backend)};
};

TEST_P(StandInLayoutTest, TheAdvertisementOfferwallAndChooserFitTheWindow) {
    auto ads = std::make_shared<AdsSim>(std::vector<int>{0}, AdsSim::IN_MEMORY);
    ads->Initialize([] {});
    for (int i = 0; i < 120 && !ads->initialized(); ++i) app.AdvanceFrames(1);
    ASSERT_TRUE(ads->initialized());
    ads->ShowRewardedVideo([](bool, const std::string&) {});
    app.AdvanceFrames(1);
    ASSERT_NE(ads->view(), nullptr);
    app.Advance(6);  // Close replaces Skip once the video has run
    ExpectPressableParts(*ads->view(), "the advertisement");
    ads->Close();

    auto surveys = std::make_shared<SurveySim>();
    surveys->Initialize({});
    surveys->ShowOfferwall();
    app.AdvanceFrames(1);
    ASSERT_NE(surveys->offerwall(), nullptr);
    ExpectPressableParts(*surveys->offerwall(), "the offerwall");
    surveys->HideOfferwall();

    AccountChooser* chooser = AccountChooser::Show(app, "Sign in with Google", AccountChooser::DefaultIdentities(), {}, {});
    app.AdvanceFrames(1);
    ExpectPressableParts(chooser->object(), "the account chooser");
}

INSTANTIATE_TEST_SUITE_P(Shapes, StandInLayoutTest,
                         ::testing::Values(Shape{450, 800}, Shape{900, 600}, Shape{300, 1000}, Shape{240, 400}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                             // Gives names such as 450x800. Test names may hold only letters,
                             // digits and underscores, and must differ from one another.
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

} // namespace
} // namespace skewer
