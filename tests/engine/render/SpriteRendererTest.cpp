/*
 * Checks the two results a SpriteRenderer gives from its sprite and transform chain: bounds() in
 * world units, and the draw commands in screen pixels with y down. Two scales are involved and
 * must not be mixed up: a sprite's pixelsPerUnit turns picture pixels into world units, while the
 * fixture's PPU of 128 turns world units into screen pixels. Draw builds a new list on each call,
 * so changed fields show up in the next call without advancing a frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RenderFixture.hpp"

namespace skewer {
namespace {
using testing::ExpectNear;
using testing::RenderFixture;

class SpriteRendererTest : public RenderFixture {};

TEST_F(SpriteRendererTest, BoundsAreInWorldUnitsAtAHundredPixelsPerUnitUnderScaleAndTurn) {
    struct Case {
        const char* what;
        int width, height;
        Vec2 pivot;
        float pixelsPerUnit;
        Vec2 parentScale, scale;
        float angle;
        Vec2 expectCenter, expectSize;  // the object sits at (2, 1)
    };
    const float r2 = std::sqrt(2.0f);
    // Size is pixels / pixelsPerUnit × both scales: the chained case gives 200 / 100 × 2 × 0.5 = 2
    // by 50 / 100 × 2 × 3 = 3. Bounds are an upright box around the turned picture, hence the side
    // of √2 at 45 degrees. The centre is the picture's, not the pivot's: with a bottom pivot it is
    // 0.5 above the object, and a half turn puts it 0.5 below, at y = 0.5.
    const Case cases[] = {
        {"plain", 100, 100, {0.5f, 0.5f}, 100, {1, 1}, {1, 1}, 0, {2, 1}, {1, 1}},
        {"scaled by the chain", 200, 50, {0.5f, 0.5f}, 100, {2, 2}, {0.5f, 3}, 0, {2, 1}, {2, 3}},
        {"quarter turn", 200, 100, {0.5f, 0.5f}, 100, {1, 1}, {1, 1}, 90, {2, 1}, {1, 2}},
        {"eighth turn", 100, 100, {0.5f, 0.5f}, 100, {1, 1}, {1, 1}, 45, {2, 1}, {r2, r2}},
        {"bottom-left pivot", 100, 100, {0, 0}, 100, {1, 1}, {1, 1}, 0, {2.5f, 1.5f}, {1, 1}},
        {"bottom pivot turned over", 100, 100, {0.5f, 0}, 100, {1, 1}, {1, 1}, 180, {2, 0.5f}, {1, 1}},
        {"mirrored", 100, 100, {0.5f, 0.5f}, 100, {1, 1}, {-1, 1}, 0, {2, 1}, {1, 1}},
        {"fifty pixels per unit", 100, 100, {0.5f, 0.5f}, 50, {1, 1}, {1, 1}, 0, {2, 1}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Object* parent = app.CreateObject("parent");
        parent->transform().localScale = c.parentScale;
        parent->transform().localPosition = {2, 1};
        // Square has no parameter for pixelsPerUnit, so the case works on its own copy of the
        // sprite and sets the value there before the renderer gets it.
        auto sprite = std::make_shared<Sprite>(*Square(c.width, c.height, Color::White(), c.pivot));
        sprite->pixelsPerUnit = c.pixelsPerUnit;
        SpriteRenderer* r = AddSprite("s", sprite, {0, 0}, parent);
        r->transform().localScale = c.scale;
        r->transform().localAngle = c.angle;
        const Bounds b = r->bounds();
        ExpectNear(b.center, c.expectCenter);
        ExpectNear(b.size, c.expectSize);
        app.Destroy(parent);
        app.AdvanceFrames(1);
    }
}

TEST_F(SpriteRendererTest, BoundsWithoutASpriteAreEmptyAtThePosition) {
    // Without a sprite there is no picture size to work from, so the bounds shrink to a point and
    // no command is emitted.
    SpriteRenderer* r = AddSprite("s", nullptr, {1, -1});
    ExpectNear(r->bounds().center, {1, -1});
    ExpectNear(r->bounds().size, {0, 0});
    EXPECT_TRUE(Draw().empty());
}

TEST_F(SpriteRendererTest, DrawsAtTheCameraMappedPlaceInScreenPixels) {
    Object* parent = app.CreateObject("parent");
    parent->opacity = 0.5f;
    SpriteRenderer* r = AddSprite("s", Square(100, 50), {1, 2}, parent);
    r->transform().localAngle = 30;
    r->color = {1, 0, 0, 0.8f};
    r->flipX = true;
    cameraObject->transform().localPosition = {0.5f, 0};

    const DrawList list = Draw();
    ASSERT_EQ(list.size(), 1u);
    const DrawCommand& cmd = list[0];
    EXPECT_EQ(cmd.kind, DrawCommand::Kind::Image);
    // The same sprite object is handed on, which lets other tests here match a command to its
    // renderer by pointer.
    EXPECT_EQ(cmd.sprite, r->sprite);
    // (1, 2) is 0.5 right of and 2 above the camera: draw pixels have y down from the top.
    ExpectNear(cmd.center, {360 + 0.5f * PPU, 640 - 2 * PPU});
    // 100 × 50 picture pixels are 1 × 0.5 world units, so 128 × 64 on the screen.
    ExpectNear(cmd.size, {PPU, 0.5f * PPU});
    // The transform's angle goes through as it is, not negated for the downward y axis.
    EXPECT_FLOAT_EQ(cmd.angle, 30);
    EXPECT_TRUE(cmd.flipX);
    EXPECT_FLOAT_EQ(cmd.color.a, 0.4f);  // the parent's opacity multiplies in
    // Opacity changes alpha alone, 0.8 × 0.5 = 0.4. The colour channels are not darkened by it.
    EXPECT_FLOAT_EQ(cmd.color.r, 1);
}

TEST_F(SpriteRendererTest, NegativeScalesMirrorAndTurnInsteadOfGivingNegativeSizes) {
    SpriteRenderer* r = AddSprite("s", Square(100, 100));
    // The sign becomes flipX and the size uses the absolute value: 2 × 128 = 256 wide.
    r->transform().localScale = {-2, 1};
    DrawList list = Draw();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].flipX);
    ExpectNear(list[0].size, {2 * PPU, PPU});

    // A vertical mirror is the same as a horizontal mirror followed by a half turn: (x, y) goes to
    // (-x, y) and then to (x, -y). That is why one flip flag and an angle are enough.
    r->transform().localScale = {1, -1};
    list = Draw();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].flipX);
    EXPECT_FLOAT_EQ(list[0].angle, 180);
}

TEST_F(SpriteRendererTest, OnlyShownSpritesOnTheScreenAreDrawn) {
    SpriteRenderer* shown = AddSprite("shown", Square(10, 10));
    SpriteRenderer* disabled = AddSprite("disabled", Square(10, 10));
    disabled->SetEnabled(false);
    Object* hiddenParent = app.CreateObject("hidden parent");
    AddSprite("under a hidden parent", Square(10, 10), {0, 0}, hiddenParent);
    hiddenParent->SetActive(false);
    AddSprite("transparent", Square(10, 10))->color.a = 0;
    // One unit tall, so it spans y = 5.5 to 6.5, wholly above the view. The next one spans 4.9 to
    // 5.9 and still shows a strip of 0.1.
    AddSprite("off the screen", Square(100, 100), {0, 6});  // the top edge is at y = 5
    AddSprite("touching the top edge", Square(100, 100), {0, 5.4f});

    DrawList list = Draw();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].sprite, shown->sprite);

    disabled->SetEnabled(true);
    hiddenParent->SetActive(true);
    // The two sprites shown again join the earlier two. The transparent one and the one off the
    // screen stay out.
    EXPECT_EQ(Draw().size(), 4u);
}

TEST_F(SpriteRendererTest, DrawOrderIsSortingOrderThenCreation) {
    struct Entry {
        const char* name;
        int order;
    };
    // Sorted by order, with ties kept in creation order: e (-3), then b and c (0), then a and d
    // (1).
    const Entry entries[] = {{"a", 1}, {"b", 0}, {"c", 0}, {"d", 1}, {"e", -3}};
    std::vector<SpriteRenderer*> renderers;
    for (const Entry& e : entries) {
        renderers.push_back(AddSprite(e.name, Square(10, 10)));
        renderers.back()->sortingOrder = e.order;
    }
    // Finds each command's renderer by its sprite pointer and adds the name at the same index in
    // entries. This needs a separate sprite for each renderer: a shared one would add several
    // names for one command.
    auto names = [&] {
        std::string out;
        for (const DrawCommand& cmd : Draw())
            for (std::size_t i = 0; i < renderers.size(); ++i)
                if (renderers[i]->sprite == cmd.sprite) out += entries[i].name;
        return out;
    };
    EXPECT_EQ(names(), "ebcad");
    // Index 2 is c, which moves from the middle to the end. No sort has to be requested, as the
    // next Draw reads the new value.
    renderers[2]->sortingOrder = 2;  // one sorting step above the rest, as thrown-off knives are
    EXPECT_EQ(names(), "ebadc");
}

TEST_F(SpriteRendererTest, NothingIsDrawnWithoutAMainCamera) {
    AddSprite("s", Square(10, 10));
    // With its only camera disabled the app has no main camera, so there is no mapping from world
    // to screen and the list stays empty.
    camera->SetEnabled(false);
    EXPECT_TRUE(Draw().empty());
}

} // namespace
} // namespace skewer
