#include <gtest/gtest.h>

#include <string>

#include "support/LogCapture.hpp"
#include "engine/ui/Fonts.hpp"
#include "backends/ttf/TtfFonts.hpp"
#include "engine/Tween.hpp"
#include "engine/ui/UiFixture.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class UiLayoutTest : public UiFixture {};

void ExpectRect(const UiRect* r, Vec2 min, Vec2 max) {
    EXPECT_NEAR(r->rect().min.x, min.x, 0.01f);
    EXPECT_NEAR(r->rect().min.y, min.y, 0.01f);
    EXPECT_NEAR(r->rect().max.x, max.x, 0.01f);
    EXPECT_NEAR(r->rect().max.y, max.y, 0.01f);
}

// A button that counts the layouts it went through.
class CountedButton : public Button {
public:
    int layouts = 0;

protected:
    void OnLayout() override { ++layouts; }
};

TEST_F(UiLayoutTest, AFrameLaysOutOnceAndPressesHitThatLayout) {
    Object* o = &Ui::CreateElement(canvas, "Counted", {300, 120})->object();
    auto* button = o->AddComponent<CountedButton>();
    o->AddComponent<UiImage>();
    int clicks = 0;
    button->onClick += [&] { ++clicks; };
    app.AdvanceFrames(1);
    const Vec2 center = UiRect::Of(o)->ScreenCenter();
    for (int frame = 0; frame < 3; ++frame) {
        const int before = button->layouts;
        if (frame == 1) backend->Tap(center);  // a frame with a press and a click
        if (frame == 2) backend->PointerMove(center + Vec2{5, 5});
        app.AdvanceFrames(1);
        EXPECT_EQ(button->layouts - before, 1) << "frame " << frame;
    }
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiLayoutTest, CanvasScalesByWidthOrHeightMatch) {
    struct Case {
        int width, height;
        float match;
        float scale;
    };
    const Case cases[] = {
        {1080, 1080, 0, 1},         // by width
        {1080, 1080, 1, 0.5625f},   // by height: 1080 / 1920
        {1080, 1080, 0.5f, 0.75f},  // geometric middle of 1 and 0.5625
        {720, 1280, 0, 2.0f / 3},   // same aspect as the reference: every match agrees
        {720, 1280, 1, 2.0f / 3},
        {2160, 1920, 0.5f, 1.41421356f},
    };
    UiRect* box = Ui::CreateElement(canvas, "Box", {200, 100});
    UiRect* corner = Ui::CreateElement(canvas, "Corner", {0, 0});
    corner->Place({1, 1}, {-100, -50}, {100, 100});  // pinned to the top-right corner
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " match " << c.match);
        canvas->matchWidthOrHeight = c.match;
        backend->SetScreenSize(c.width, c.height);
        app.AdvanceFrames(1);
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-4f);
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        ExpectRect(box, {w / 2 - 100 * c.scale, h / 2 - 50 * c.scale}, {w / 2 + 100 * c.scale, h / 2 + 50 * c.scale});
        ExpectRect(corner, {w - 200 * c.scale, h - 150 * c.scale}, {w - 100 * c.scale, h - 50 * c.scale});
    }
}

TEST_F(UiLayoutTest, AnchorsStretchAndScaleAboutThePivot) {
    UiRect* bar = Ui::CreateElement(canvas, "Bar");
    bar->SetAnchors({0, 1}, {1, 1}).SetSize({-40, 200});  // full width less 20 each side, 200 tall
    bar->pivot = {0.5f, 1};
    bar->SetPosition({0, -10});
    UiRect* inset = Ui::CreateElement(bar, "Inset");
    inset->Stretch(10);
    app.ui().Layout();
    ExpectRect(bar, {20, 1710}, {1060, 1910});
    ExpectRect(inset, {30, 1720}, {1050, 1900});

    // Scaling the bar scales everything under it about the bar's pivot (its top centre).
    bar->object().transform().localScale = {0.5f, 0.5f};
    app.ui().Layout();
    ExpectRect(bar, {280, 1810}, {800, 1910});
    ExpectRect(inset, {285, 1815}, {795, 1905});
    EXPECT_FLOAT_EQ(inset->scale().x, 0.5f);

    // A scale tween (a panel growing in) does the same over time.
    bar->object().transform().localScale = {0, 0};
    Tween::Scale(&bar->object(), {1, 1}, 0.5f);
    app.Advance(0.25);
    EXPECT_GT(bar->rect().size().x, 0);
    EXPECT_LT(bar->rect().size().x, 1040);
    app.Advance(0.5);
    ExpectRect(bar, {20, 1710}, {1060, 1910});
}

// Fitted lists inside fitted lists, a few levels deep, each as tall as what it holds.
TEST_F(UiLayoutTest, NestedFittedListsFitTheirContent) {
    UiRect* parent = Ui::CreateElement(canvas, "Level0", {600, 0});
    for (int level = 0; level < 4; ++level) {
        auto* column = parent->object().AddComponent<VerticalLayout>();
        column->fitContent = true;
        column->spacing = 10;
        Ui::CreateElement(parent, "Leaf", {100, 40});
        parent = Ui::CreateElement(parent, "Level" + std::to_string(level + 1), {600, 0});
    }
    app.ui().Layout();
    // Each level: its leaf, the spacing, and the level below (the last one empty).
    EXPECT_FLOAT_EQ(UiRect::Of(canvas->object().FindChild("Level0"))->size().y, 4 * (40 + 10));
}

TEST_F(UiLayoutTest, VerticalListPlacesChildrenTopDown) {
    UiRect* list = Ui::CreateElement(canvas, "List", {600, 1000});
    auto* layout = list->object().AddComponent<VerticalLayout>();
    layout->spacing = 10;
    layout->padding = {30, 20, 40, 50};  // left, right, top, bottom
    UiRect* a = Ui::CreateElement(list, "A", {100, 100});
    UiRect* hidden = Ui::CreateElement(list, "Hidden", {100, 300});
    hidden->object().SetActive(false);
    UiRect* b = Ui::CreateElement(list, "B", {100, 50});
    UiRect* free = Ui::CreateElement(list, "Free", {10, 10});
    free->ignoreLayout = true;
    UiRect* c = Ui::CreateElement(list, "C", {100, 120});
    app.ui().Layout();
    // The list spans x 240..840, y 460..1460 (top 1460). Children are as wide as the inner width.
    ExpectRect(a, {270, 1320}, {820, 1420});
    ExpectRect(b, {270, 1260}, {820, 1310});
    ExpectRect(c, {270, 1130}, {820, 1250});
    ExpectRect(free, {535, 955}, {545, 965});  // left where its own anchors put it

    // Fitted to the content, growing down from its top pivot.
    list->pivot = {0.5f, 1};
    list->SetPosition({0, 500});
    layout->fitContent = true;
    hidden->object().SetActive(true);
    app.ui().Layout();
    EXPECT_FLOAT_EQ(list->size().y, 40 + 100 + 10 + 300 + 10 + 50 + 10 + 120 + 50);
    ExpectRect(list, {240, 1460 - 690}, {840, 1460});
    ExpectRect(a, {270, 1320}, {820, 1420});
    ExpectRect(b, {270, 950}, {820, 1000});

    // A fitted list that stretches with a parent scaled to nothing keeps a usable size.
    UiRect* holder = Ui::CreateElement(canvas, "Holder", {600, 600});
    UiRect* stretched = Ui::CreateElement(holder, "Stretched");
    stretched->Stretch();
    stretched->object().AddComponent<VerticalLayout>()->fitContent = true;
    Ui::CreateElement(stretched, "Row", {100, 100});
    holder->object().transform().localScale = {0, 0};
    app.ui().Layout();
    holder->object().transform().localScale = {1, 1};
    app.ui().Layout();
    EXPECT_FLOAT_EQ(stretched->size().y, 100);
}

TEST_F(UiLayoutTest, HorizontalAndGridLayouts) {
    UiRect* row = Ui::CreateElement(canvas, "Row", {1000, 200});
    auto* h = row->object().AddComponent<HorizontalLayout>();
    h->spacing = 20;
    h->childAlignment = ChildAlignment::MiddleCenter;
    h->childForceExpandHeight = false;
    UiRect* x = Ui::CreateElement(row, "X", {100, 50});
    UiRect* y = Ui::CreateElement(row, "Y", {200, 100});
    UiRect* grid = Ui::CreateElement(canvas, "Grid", {500, 800});
    grid->SetPosition({0, -500});
    auto* g = grid->object().AddComponent<GridLayout>();
    g->cellSize = {100, 100};
    g->spacing = {10, 20};
    g->constraintColumns = 3;
    std::vector<UiRect*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(Ui::CreateElement(grid, "Cell" + std::to_string(i)));
    app.ui().Layout();
    // Row spans x 40..1040, y 860..1060; children total 320 wide, centred: from x 380.
    ExpectRect(x, {380, 935}, {480, 985});
    ExpectRect(y, {500, 910}, {700, 1010});
    // Grid spans x 290..790, y 60..860; three columns from the top-left.
    ExpectRect(cells[0], {290, 760}, {390, 860});
    ExpectRect(cells[2], {510, 760}, {610, 860});
    ExpectRect(cells[4], {400, 640}, {500, 740});
    g->constraintColumns = 0;  // as many as fit: (500 + 10) / 110 = 4
    app.ui().Layout();
    ExpectRect(cells[3], {620, 760}, {720, 860});
    ExpectRect(cells[4], {290, 640}, {390, 740});
}

TEST_F(UiLayoutTest, TextIsMeasuredWithTheRealFontAndWraps) {
    ASSERT_TRUE(TtfFonts::Available()) << "install fonts-dejavu-core";
    EXPECT_GT(Fonts::Measure("WWWW", 40, false).x, Fonts::Measure("iiii", 40, false).x * 2);
    EXPECT_GT(Fonts::Measure("Cash Out", 40, true).x, Fonts::Measure("Cash Out", 40, false).x);
    EXPECT_FLOAT_EQ(Fonts::Measure("a\nb\nc", 40, false).y, 3 * Fonts::LineHeight(40, false));

    Text* body = Ui::CreateText(canvas, "Body", "You must be logged in to access the Cash Out section!", 40,
                                Color::White(), {400, 400});
    const float oneLine = body->preferredWidth();
    EXPECT_GT(oneLine, 400);
    app.ui().Layout();
    EXPECT_FLOAT_EQ(body->preferredHeight(), Fonts::LineHeight(40, false));  // no wrap: one long line
    body->wrap = true;
    EXPECT_GT(body->preferredHeight(), Fonts::LineHeight(40, false) * 1.5f);

    const DrawList cmds = Draw();
    std::string joined;
    int lines = 0;
    for (const DrawCommand& cmd : cmds) {
        ASSERT_EQ(cmd.kind, DrawCommand::Kind::Text);
        EXPECT_LE(Fonts::Measure(cmd.text, cmd.fontSize, false).x, 400.5f);
        joined += (lines++ ? " " : "") + cmd.text;
    }
    EXPECT_GE(lines, 2);
    EXPECT_EQ(joined, body->text);  // breaks fall between words; nothing is lost

    // Without wrap a long line overflows from its aligned edge, in one command the renderer can
    // draw without breaking it.
    body->wrap = false;
    body->alignment = TextAlign::Left;
    const DrawList overflow = Draw();
    ASSERT_EQ(overflow.size(), 1u);
    EXPECT_GE(overflow[0].size.x, oneLine);
    EXPECT_NEAR(overflow[0].center.x - overflow[0].size.x / 2, 340, 0.01f);  // the element's left edge
}

TEST_F(UiLayoutTest, MissingFontIsReportedOnceAndMeasuringFallsBack) {
    testing::LogCapture log;
    TtfFonts::SetFontFiles("/nonexistent/Sans.ttf", "/nonexistent/Sans-Bold.ttf");
    EXPECT_EQ(TtfFonts::Get(30, false), nullptr);
    EXPECT_EQ(TtfFonts::Get(31, false), nullptr);
    ASSERT_EQ(log.errors.size(), 1u);
    EXPECT_TRUE(log.HasError("/nonexistent/Sans.ttf"));
    EXPECT_TRUE(log.HasError("fonts-dejavu-core"));
    EXPECT_FLOAT_EQ(Fonts::Measure("abcd", 20, false).x, 4 * 0.55f * 20);
    TtfFonts::SetFontFiles(TtfFonts::DEFAULT_REGULAR, TtfFonts::DEFAULT_BOLD);
    EXPECT_NE(TtfFonts::Get(30, false), nullptr);
}

} // namespace
} // namespace skewer
