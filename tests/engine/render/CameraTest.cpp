#include <gtest/gtest.h>

#include "RenderFixture.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {
using testing::ExpectNear;
using testing::RenderFixture;

class CameraTest : public RenderFixture {};

TEST_F(CameraTest, ShowsTwiceTheHalfHeightWithTheCameraAtTheScreenCentre) {
    struct Case {
        int width, height;
        float size;
        Vec2 position;
    };
    const Case cases[] = {
        {720, 1280, 5, {0, 0}},
        {450, 800, 4, {1.5f, -2}},
        {1280, 720, 2.5f, {-3, 7}},  // a landscape window: the width follows the aspect
    };
    HeadlessBackend* backend = headless;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " size " << c.size);
        backend->SetScreenSize(c.width, c.height);
        camera->orthographicSize = c.size;
        cameraObject->transform().localPosition = c.position;
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);

        EXPECT_FLOAT_EQ(camera->worldHeight(), 2 * c.size);
        EXPECT_NEAR(camera->worldWidth(), 2 * c.size * w / h, 1e-4f);
        ExpectNear(camera->WorldToScreenPoint(c.position), {w / 2, h / 2});
        // Top edge, bottom-left corner: screen points have their origin at the bottom-left.
        ExpectNear(camera->WorldToScreenPoint(c.position + Vec2{0, c.size}), {w / 2, h});
        ExpectNear(camera->WorldToScreenPoint(c.position - Vec2{camera->worldWidth() / 2, c.size}), {0, 0});
        ExpectNear(camera->ScreenToWorldPoint({w, h}), c.position + Vec2{camera->worldWidth() / 2, c.size});
        const Vec2 p{0.3f, -1.7f};
        ExpectNear(camera->ScreenToWorldPoint(camera->WorldToScreenPoint(p)), p);
    }
}

TEST_F(CameraTest, MainIsTheFirstShownCameraAndNullWithoutOne) {
    EXPECT_EQ(Camera::main(), camera);
    Object* second = app.CreateObject("Second Camera");
    auto* other = second->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), camera);

    camera->SetEnabled(false);
    EXPECT_EQ(Camera::main(), other);
    second->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(WorldBackgroundColor(), Color::Black());

    camera->SetEnabled(true);
    camera->backgroundColor = Color::Hex(0x336699);
    EXPECT_EQ(WorldBackgroundColor(), Color::Hex(0x336699));
    app.Destroy(cameraObject);
    app.AdvanceFrames(1);
    EXPECT_EQ(Camera::main(), nullptr);
}

TEST_F(CameraTest, ADegenerateSizeDoesNotDivideByZero) {
    AddSprite("s", Square(10, 10));
    camera->orthographicSize = 0;
    const Vec2 p = camera->ScreenToWorldPoint({100, 100});
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_EQ(Draw().size(), 1u);
    headless->SetScreenSize(0, 0);
    EXPECT_FLOAT_EQ(camera->aspect(), 0);
    EXPECT_TRUE(Draw().empty());
}

// A camera with a stage shape keeps that shape in any window: the stage is the largest rectangle
// of it centred in the screen, the camera shows its height there and the world goes on into the
// bars; a canvas that fits the stage lays out in it.
TEST_F(CameraTest, AStageKeepsItsShapeInAnyWindowAndCanvasesCanFitIt) {
    struct Case {
        int width, height;
        Vec2 stageMin, stageSize;
    };
    const Case cases[] = {
        {450, 800, {0, 0}, {450, 800}},        // the stage's own shape
        {900, 600, {281, 0}, {338, 600}},      // wide: bars left and right
        {300, 1000, {0, 233}, {300, 533}},  // tall: bars above and below
    };
    camera->stageAspect = 9.0f / 16.0f;
    camera->orthographicSize = 5;
    Canvas* stageCanvas = Ui::CreateCanvas(app, "Stage");
    stageCanvas->fitStage = true;
    UiRect* topLeft = Ui::CreateElement(stageCanvas, "TopLeft", {100, 100});
    topLeft->Place({0, 1}, {0, 0}, {100, 100});
    topLeft->pivot = {0, 1};
    Canvas* whole = Ui::CreateCanvas(app, "Whole");
    UiRect* corner = Ui::CreateElement(whole, "Corner", {100, 100});
    corner->Place({0, 1}, {0, 0}, {100, 100});
    corner->pivot = {0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        headless->SetScreenSize(c.width, c.height);
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);
        ExpectNear(camera->stageMin(), c.stageMin, 1.01f);
        ExpectNear(camera->stageMax() - camera->stageMin(), c.stageSize, 1.01f);
        EXPECT_NEAR(camera->aspect(), 9.0f / 16.0f, 0.01f);
        EXPECT_NEAR(camera->worldWidth(), 10 * 9.0f / 16.0f, 0.05f);
        ExpectNear(camera->WorldToScreenPoint({0, 0}), {w / 2, h / 2});
        // The stage's top edge is 5 units up; the world past it is still on screen in a tall window.
        EXPECT_NEAR(camera->WorldToScreenPoint({0, 5}).y, camera->stageMax().y, 1.01f);
        app.ui().Layout();
        ExpectNear(topLeft->rect().min, {camera->stageMin().x, camera->stageMax().y - topLeft->rect().size().y}, 1.01f);
        ExpectNear(corner->rect().max, {corner->rect().size().x, h}, 1.01f);  // the other canvas has the window
    }
}

} // namespace
} // namespace skewer
