/*
 * Checks the list of draw commands that the UI produces: which elements yield one, in what order,
 * and with what place, size, color and clip. The tests build elements under canvases, call Draw
 * and compare the commands by index. Element positions are offsets from the middle with y up,
 * whereas commands and presses use screen pixels with y down, so expected centers are worked out
 * from (540, 960), the middle of the 1080 by 1920 screen.
 */
#include <gtest/gtest.h>

#include "platform/Art.hpp"
#include "ui/UiFixture.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class UiDrawTest : public UiFixture {};

// Five elements are made but three commands come out: the inactive image and the fully transparent
// one leave nothing to draw. The rest follow creation order, with the panel before its children.
TEST_F(UiDrawTest, PanelWithRadialFilledImage) {
    auto ring = Art::MakeSprite(Art::NewImage(64, 64, Color::White()), "ring");
    // Opacity multiplies into the elements below the canvas, so the opaque ring is expected at
    // alpha 0.5.
    canvas->object().opacity = 0.5f;
    UiImage* panel = Ui::CreatePanel(canvas, "Offer", Color::Hex(0x000000, 0.8f));
    UiImage* timer = Ui::CreateImage(panel, "Timer", ring, {300, 300}, Color::Hex(0xFFCC00));
    UiRect::Of(&timer->object())->SetPosition({100, 200});
    timer->fillMode = FillMode::Radial360;
    timer->fillAmount = 0.3f;
    timer->fillClockwise = false;
    Text* score = Ui::CreateText(panel, "Score", "42", 60, Color::White(), {300, 100});
    UiImage* hidden = Ui::CreateImage(panel, "Hidden", ring, {10, 10});
    hidden->object().SetActive(false);
    UiImage* invisible = Ui::CreateImage(panel, "Blocker", nullptr, {10, 10}, Color::Clear());
    (void)invisible;

    const DrawList cmds = Draw();
    ASSERT_EQ(cmds.size(), 3u);
    const DrawCommand& back = cmds[0];
    EXPECT_EQ(back.kind, DrawCommand::Kind::Rect);
    EXPECT_EQ(back.sprite, nullptr);
    EXPECT_EQ(back.center, (Vec2{540, 960}));
    EXPECT_EQ(back.size, (Vec2{1080, 1920}));
    EXPECT_FLOAT_EQ(back.color.a, 0.4f);  // 0.8 times the canvas's opacity
    // With no Mask above the panel this corner stays at zero, in contrast to the clipped commands
    // of the next test.
    EXPECT_EQ(back.clipMax, (Vec2{0, 0}));

    const DrawCommand& ringCmd = cmds[1];
    EXPECT_EQ(ringCmd.kind, DrawCommand::Kind::Image);
    EXPECT_EQ(ringCmd.sprite, ring);
    EXPECT_EQ(ringCmd.center, (Vec2{640, 760}));  // y down on the screen: 200 up is 960 - 200
    EXPECT_EQ(ringCmd.size, (Vec2{300, 300}));
    EXPECT_EQ(ringCmd.fill, FillMode::Radial360);
    EXPECT_FLOAT_EQ(ringCmd.fillAmount, 0.3f);
    EXPECT_FALSE(ringCmd.fillClockwise);
    EXPECT_FLOAT_EQ(ringCmd.color.r, 1);
    // The green byte CC is 204, and 204 / 255 is 0.8.
    EXPECT_FLOAT_EQ(ringCmd.color.g, 0.8f);
    EXPECT_FLOAT_EQ(ringCmd.color.a, 0.5f);

    const DrawCommand& label = cmds[2];
    EXPECT_EQ(label.kind, DrawCommand::Kind::Text);
    EXPECT_EQ(label.text, "42");
    EXPECT_EQ(label.fontSize, 60);
    EXPECT_EQ(label.align, TextAlign::Center);
    EXPECT_NEAR(label.center.x, 540, 0.01f);
    EXPECT_NEAR(label.center.y, 960, 0.01f);

    // The canvas scale reaches sizes and font sizes alike.
    backend->SetScreenSize(540, 960);
    // The screen is now half the earlier width and height, so the scale is 0.5: the ring's 300
    // becomes 150 and the font's 60 becomes 30.
    const DrawList half = Draw();
    ASSERT_EQ(half.size(), 3u);
    EXPECT_EQ(half[1].size, (Vec2{150, 150}));
    EXPECT_EQ(half[2].fontSize, 30);
    (void)score;
}

TEST_F(UiDrawTest, MaskClipsDrawingAndPresses) {
    // 400 pixels around (540, 960) span x 340 to 740 and y 760 to 1160, which are the clip corners
    // expected below.
    UiImage* window = Ui::CreateImage(canvas, "Window", nullptr, {400, 400});
    window->object().AddComponent<Mask>()->showMaskGraphic = false;
    UiImage* inside = Ui::CreateImage(window, "Inside", nullptr, {300, 300});
    UiImage* across = Ui::CreateImage(window, "Across", nullptr, {200, 200});
    // The center moves to x 790, so the picture spans 690 to 890 and just 690 to 740 of it shows
    // through the window.
    UiRect::Of(&across->object())->SetPosition({250, 0});
    UiImage* outside = Ui::CreateImage(window, "Outside", nullptr, {100, 100});
    // Spans x 1090 to 1190, wholly beyond the window, so it yields no command.
    UiRect::Of(&outside->object())->SetPosition({600, 0});
    Button* beyond = Ui::CreateButton(across, "Beyond", "", {100, 100});
    UiRect::Of(&beyond->object())->SetPosition({50, 0});  // x 790..890, wholly outside the window

    const DrawList cmds = Draw();
    ASSERT_EQ(cmds.size(), 2u);  // the mask's own picture is hidden; wholly clipped ones are left out
    for (const DrawCommand& cmd : cmds) {
        EXPECT_EQ(cmd.clipMin, (Vec2{340, 760}));
        EXPECT_EQ(cmd.clipMax, (Vec2{740, 1160}));
    }
    EXPECT_EQ(cmds[1].center, (Vec2{790, 960}));  // drawn whole; the renderer clips
    // x 700 lies past the right edge of Inside, which is 690, and within the visible strip of
    // Across.
    EXPECT_EQ(app.ui().Raycast({700, 960}), &across->object());
    EXPECT_EQ(app.ui().Raycast({800, 960}), nullptr);  // the button lies outside the mask
    (void)inside;
}

TEST_F(UiDrawTest, CanvasesPaintInSortingOrderThenCreationOrder) {
    // The last argument is the sorting order. These canvases are deliberately not created in that
    // order, and Tie has the same order as the fixture's canvas, so the earlier creation of that
    // one decides.
    Canvas* top = Ui::CreateCanvas(app, "Top", {1080, 1920}, 0.5f, 5);
    Canvas* under = Ui::CreateCanvas(app, "Under", {1080, 1920}, 0.5f, -1);
    Canvas* tie = Ui::CreateCanvas(app, "Tie", {1080, 1920}, 0.5f, 0);
    Ui::CreatePanel(top, "P", Color::Hex(0x000003));
    Ui::CreatePanel(under, "P", Color::Hex(0x000001));
    Ui::CreatePanel(canvas, "P", Color::Hex(0x000002));
    Ui::CreatePanel(tie, "P", Color::Hex(0x000004));
    const DrawList cmds = Draw();
    ASSERT_EQ(cmds.size(), 4u);
    // The blue channel serves as a tag for the panel, read back by multiplying with 255. The 3 of
    // the Top canvas comes last although Tie was created after it.
    const float order[] = {1, 2, 4, 3};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cmds[static_cast<std::size_t>(i)].color.b * 255, order[i]);
}

} // namespace
} // namespace skewer
