#include <gtest/gtest.h>

#include <algorithm>

#include "SceneFixture.hpp"
#include "engine/render/Render.hpp"

namespace skewer {
namespace {

class StageLayoutTest : public testing::SceneTest {};

// Knives and apples on top of the wheel stay below the stage label, the stage icons and the boss
// icon, the score and the apple counter, in windows of any shape; the play labels stay inside the
// window.
TEST_F(StageLayoutTest, NothingOnTheWheelCoversTheLabelsInAnyWindowShape) {
    const struct {
        int width, height;
    } sizes[] = {{450, 800}, {900, 600}, {300, 1000}, {1080, 1920}, {240, 400}};
    for (auto size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        backend().SetScreenSize(size.width, size.height);
        LoadGame();
        // Knives and apples crowd the top of the rim.
        UseWheels(Wheel(6, {1, {250, 290}, {265, 270, 275}}));
        app.Advance(0.6);
        ASSERT_NE(circle(), nullptr);
        float reach = -1e9f;  // the highest screen row drawn by anything on the wheel
        for (Object* child : circle()->transform().children())
            if (child->tag == "Knife" || child->tag == "Apple")
                for (auto* r : child->GetComponentsInChildren<SpriteRenderer>()) {
                    if (r->object().worldOpacity() <= 0) continue;  // a knife's trail shows only in flight
                    const Bounds b = r->bounds();
                    reach = std::max(reach, Camera::main()->WorldToScreenPoint(b.center + Vec2{0, b.size.y / 2}).y);
                }
        ASSERT_GT(reach, 0);
        app.ui().Layout();
        for (const char* name : {"lblStage", "StageIcons", "BossIcon", "lblScore", "appleCounter"}) {
            Object* o = app.Find(name);
            ASSERT_NE(o, nullptr) << name;
            const ScreenRect& r = UiRect::Of(o)->rect();
            EXPECT_LT(reach, r.min.y) << name << " is covered";
            EXPECT_GE(r.min.x, -0.5f) << name;
            EXPECT_LE(r.max.x, static_cast<float>(size.width) + 0.5f) << name;
            EXPECT_LE(r.max.y, static_cast<float>(size.height) + 0.5f) << name;
        }
    }
}

// In a window taller than the stage the score and the stage label sit at the window's top, as in
// a window of the stage's shape, not down at the stage's top edge; the stage keeps its shape.
TEST_F(StageLayoutTest, TheTopBarSitsAtTheWindowsTopInATallWindow) {
    const struct {
        int width, height;
    } sizes[] = {{450, 800}, {300, 1000}, {240, 400}};
    for (auto size : sizes) {
        SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height);
        backend().SetScreenSize(size.width, size.height);
        StartGame();
        app.ui().Layout();
        const float scale = static_cast<float>(size.width) / 1080;
        for (const char* name : {"lblScore", "lblStage"}) {
            const ScreenRect& r = UiRect::Of(app.Find(name))->rect();
            EXPECT_GE(r.max.y, static_cast<float>(size.height) - 200 * scale) << name;
            EXPECT_LE(r.max.y, static_cast<float>(size.height) + 0.5f) << name;
        }
        const Camera* camera = Camera::main();
        EXPECT_NEAR((camera->stageMax().x - camera->stageMin().x) / (camera->stageMax().y - camera->stageMin().y), 9.0f / 16, 0.01f);
    }
}

// The wheel's size on screen follows the window as it changes, in the middle of a stage: it spans
// the same part of the stage's width, whatever the window's shape.
TEST_F(StageLayoutTest, TheWheelFollowsTheWindowSize) {
    backend().SetScreenSize(450, 800);
    StartGame();
    app.Advance(0.5);
    auto across = [&] {
        // The picture's own width (its turned bounds would be wider).
        const float w = circle()->spriteRenderer()->sprite->worldSize().x * circle()->transform().localScale.x;
        const Camera* cam = Camera::main();
        return cam->WorldToScreenPoint({w, 0}).x - cam->WorldToScreenPoint({0, 0}).x;
    };
    const float at450 = across();
    EXPECT_NEAR(at450 / 450, 0.5f, 0.01f);  // half the visible width
    for (auto size : {Vec2{900, 1600}, Vec2{1200, 600}, Vec2{300, 1000}}) {
        backend().SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
        app.AdvanceFrames(1);
        const float stageWidth = static_cast<float>(Camera::main()->pixelWidth());
        EXPECT_NEAR(across() / stageWidth, 0.5f, 0.01f) << size.x << "x" << size.y;
    }
}

} // namespace
} // namespace skewer
