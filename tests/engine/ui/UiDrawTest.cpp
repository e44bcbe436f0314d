#include <gtest/gtest.h>

#include <map>

#include "engine/render/Art.hpp"
#include "engine/ui/Fonts.hpp"
#include "engine/ui/UiFixture.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class UiDrawTest : public UiFixture {};

TEST_F(UiDrawTest, PanelWithRadialFilledImage) {
    auto ring = Art::MakeSprite(Art::NewImage(64, 64, Color::White()), "ring");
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
    const DrawList half = Draw();
    ASSERT_EQ(half.size(), 3u);
    EXPECT_EQ(half[1].size, (Vec2{150, 150}));
    EXPECT_EQ(half[2].fontSize, 30);
    (void)score;
}

TEST_F(UiDrawTest, MaskClipsDrawingAndPresses) {
    UiImage* window = Ui::CreateImage(canvas, "Window", nullptr, {400, 400});
    window->object().AddComponent<Mask>()->showMaskGraphic = false;
    UiImage* inside = Ui::CreateImage(window, "Inside", nullptr, {300, 300});
    UiImage* across = Ui::CreateImage(window, "Across", nullptr, {200, 200});
    UiRect::Of(&across->object())->SetPosition({250, 0});
    UiImage* outside = Ui::CreateImage(window, "Outside", nullptr, {100, 100});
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
    EXPECT_EQ(app.ui().Raycast({700, 960}), &across->object());
    EXPECT_EQ(app.ui().Raycast({800, 960}), nullptr);  // the button lies outside the mask
    (void)inside;
}

TEST_F(UiDrawTest, CanvasesPaintInSortingOrderThenCreationOrder) {
    Canvas* top = Ui::CreateCanvas(app, "Top", {1080, 1920}, 0.5f, 5);
    Canvas* under = Ui::CreateCanvas(app, "Under", {1080, 1920}, 0.5f, -1);
    Canvas* tie = Ui::CreateCanvas(app, "Tie", {1080, 1920}, 0.5f, 0);
    Ui::CreatePanel(top, "P", Color::Hex(0x000003));
    Ui::CreatePanel(under, "P", Color::Hex(0x000001));
    Ui::CreatePanel(canvas, "P", Color::Hex(0x000002));
    Ui::CreatePanel(tie, "P", Color::Hex(0x000004));
    const DrawList cmds = Draw();
    ASSERT_EQ(cmds.size(), 4u);
    const float order[] = {1, 2, 4, 3};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cmds[static_cast<std::size_t>(i)].color.b * 255, order[i]);
}

// An image whose sprite has a border is drawn sliced: the border goes with the command, its
// corners at their painted size (times the canvas scale), shrunk together only when the element is
// smaller than two corners; a filled image is not sliced. Labels carry their face, outline and
// shadow in screen pixels, faded with their group.
TEST_F(UiDrawTest, SlicedImagesKeepTheirCornersAndLabelsCarryOutlineAndShadow) {
    backend->SetScreenSize(540, 960);  // half the reference size: every length halves
    auto picture = std::make_shared<Sprite>(*Art::MakeSprite(Art::NewImage(96, 96, Color::White()), "button"));
    picture->border = {30, 30, 20, 40};
    UiImage* wide = Ui::CreateImage(canvas, "Wide", picture, {600, 200});
    UiImage* small = Ui::CreateImage(canvas, "Small", picture, {40, 30});
    UiImage* filled = Ui::CreateImage(canvas, "Filled", picture, {600, 200});
    filled->fillMode = FillMode::Horizontal;
    canvas->object().opacity = 0.5f;
    Text* title = Ui::CreateText(canvas, "Title", "42", 80, Color::White(), {400, 120});
    title->face = FontFace::Display;
    title->outline = 6;
    title->outlineColor = Color::Hex(0x102030);
    title->shadowOffset = {0, 8};
    title->shadowColor = Color{0, 0, 0, 0.6f};
    Text* plain = Ui::CreateText(canvas, "Plain", "body", 40, Color::White(), {400, 60});
    (void)wide, (void)small, (void)plain;

    const DrawList cmds = Draw();
    ASSERT_EQ(cmds.size(), 5u);
    EXPECT_EQ(cmds[0].slice.left, 30);
    EXPECT_EQ(cmds[0].slice.bottom, 40);
    EXPECT_FLOAT_EQ(cmds[0].sliceScale, 0.5f);
    EXPECT_EQ(cmds[0].size, (Vec2{300, 100}));
    // 40 x 30 units is 20 x 15 pixels: the 20 + 40 picture pixels of height fit only at a quarter.
    EXPECT_FLOAT_EQ(cmds[1].sliceScale, 0.25f);
    EXPECT_FALSE(cmds[2].slice.any());
    const DrawCommand& t = cmds[3];
    EXPECT_EQ(t.kind, DrawCommand::Kind::Text);
    EXPECT_EQ(t.face, FontFace::Display);
    EXPECT_FLOAT_EQ(t.outline, 3);
    EXPECT_FLOAT_EQ(t.outlineColor.a, 0.5f);
    EXPECT_EQ(t.shadowOffset, (Vec2{0, 4}));
    EXPECT_FLOAT_EQ(t.shadowColor.a, 0.3f);
    EXPECT_EQ(cmds[4].face, FontFace::Body);
    EXPECT_FLOAT_EQ(cmds[4].outlineColor.a, 0);
    EXPECT_FLOAT_EQ(cmds[4].shadowColor.a, 0);
    // The display face measures differently from the body face.
    EXPECT_NE(Fonts::Measure("STAGE 12", 60, false, FontFace::Display).x, Fonts::Measure("STAGE 12", 60, false).x);
}

} // namespace
} // namespace skewer

namespace skewer {
namespace {

class UiTurnTest : public testing::UiFixture {};

// An element's angle turns its image, with the angles of the elements above it (a spinner in a
// turned frame); layout is not turned.
TEST_F(UiTurnTest, ImagesDrawTheirElementsTurn) {
    UiRect* frame = Ui::CreateElement(canvas, "Frame", {400, 400});
    frame->transform().localAngle = 15;
    UiImage* spinner = Ui::CreateImage(frame, "Spinner", nullptr, {100, 100}, Color::White());
    spinner->transform().localAngle = 30;
    UiImage* still = Ui::CreateImage(canvas, "Still", nullptr, {50, 50}, Color::White());
    UiRect::Of(&still->object())->SetPosition({300, 0});
    const DrawList list = Draw();
    std::vector<float> angles;
    for (const DrawCommand& c : list)
        if (c.kind == DrawCommand::Kind::Rect) angles.push_back(c.angle);
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_FLOAT_EQ(angles[0], 45);
    EXPECT_FLOAT_EQ(angles[1], 0);
    EXPECT_FLOAT_EQ(UiRect::Of(&spinner->object())->rect().size().x, 100);
}

// In the smallest window a caption is still drawn at a readable size; one that grows in from
// nothing is not blown up.
TEST_F(UiTurnTest, TextIsNeverDrawnBelowTenPixels) {
    backend->SetScreenSize(240, 400);
    Text* caption = Ui::CreateText(canvas, "Caption", "POINTS", 30, Color::White(), {400, 40});
    Text* big = Ui::CreateText(canvas, "Big", "SKEWER DASH", 112, Color::White(), {1000, 150});
    UiRect::Of(&big->object())->SetPosition({0, 400});
    Text* growing = Ui::CreateText(canvas, "Growing", "GOT IT", 40, Color::White(), {400, 60});
    UiRect::Of(&growing->object())->SetPosition({0, -400});
    growing->transform().localScale = {0.05f, 0.05f};
    std::map<std::string, int> sizes;
    for (const DrawCommand& c : Draw())
        if (c.kind == DrawCommand::Kind::Text) sizes[c.text] = c.fontSize;
    EXPECT_EQ(sizes["POINTS"], 10);
    EXPECT_GT(sizes["SKEWER DASH"], 20);  // larger text keeps its own size
    EXPECT_LT(sizes["GOT IT"], 10);
    (void)caption;
}

} // namespace
} // namespace skewer
