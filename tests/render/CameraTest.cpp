/*
 * Checks how the orthographic camera maps between world and screen, which camera counts as the
 * main one, and what happens at sizes of zero. The tests change the window, the camera and its
 * object directly and then read the results, using the camera and headless backend of the fixture.
 */
#include <gtest/gtest.h>

#include "RenderFixture.hpp"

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
        // No frame is advanced after these changes, so the camera has to answer from the current
        // values.
        backend->SetScreenSize(c.width, c.height);
        camera->orthographicSize = c.size;
        cameraObject->transform().localPosition = c.position;
        const float w = static_cast<float>(c.width), h = static_cast<float>(c.height);

        EXPECT_FLOAT_EQ(camera->worldHeight(), 2 * c.size);
        // For 720 by 1280 and size 5 the height is 10 units and the width 10 * 720 / 1280 = 5.625.
        EXPECT_NEAR(camera->worldWidth(), 2 * c.size * w / h, 1e-4f);
        ExpectNear(camera->WorldToScreenPoint(c.position), {w / 2, h / 2});
        // Top edge, bottom-left corner: screen points have their origin at the bottom-left.
        ExpectNear(camera->WorldToScreenPoint(c.position + Vec2{0, c.size}), {w / 2, h});
        ExpectNear(camera->WorldToScreenPoint(c.position - Vec2{camera->worldWidth() / 2, c.size}), {0, 0});
        ExpectNear(camera->ScreenToWorldPoint({w, h}), c.position + Vec2{camera->worldWidth() / 2, c.size});
        // The coordinates differ in size and sign, so swapped or mirrored axes would show.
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
    // A camera drops out in two ways: above its component was disabled, here its object is made
    // inactive.
    second->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(WorldBackgroundColor(), Color::Black());

    camera->SetEnabled(true);
    camera->backgroundColor = Color::Hex(0x336699);
    EXPECT_EQ(WorldBackgroundColor(), Color::Hex(0x336699));
    // The second camera is still inactive, so destroying this one leaves none.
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
    // The aspect of an empty window is defined as 0, where dividing 0 by 0 would give NaN.
    EXPECT_FLOAT_EQ(camera->aspect(), 0);
    EXPECT_TRUE(Draw().empty());
}

} // namespace
} // namespace skewer
