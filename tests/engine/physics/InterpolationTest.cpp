// Bodies step at 0.02 s while frames run at the display's rate; what is drawn moves evenly.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/physics/Physics.hpp"
#include "engine/render/Render.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer {
namespace {

// Builds the world's draw list as a window would and keeps the centre of the one sprite drawn.
class DrawRecorder : public HeadlessBackend {
public:
    DrawRecorder() : HeadlessBackend(1000, 1000) {}
    void Present(App& app) override {
        HeadlessBackend::Present(app);
        DrawList list;
        BuildWorldDrawList(app, list);
        if (list.size() == 1) drawnX.push_back(list[0].center.x);
    }
    std::vector<float> drawnX;  // draw pixels
};

struct Flight {
    std::unique_ptr<App> app;
    DrawRecorder* recorder;
    Rigidbody* body;
};

// A camera showing 10 x 10 units and a body flying right at 3 units per second without gravity.
Flight Launch() {
    auto backend = std::make_unique<DrawRecorder>();
    DrawRecorder* recorder = backend.get();
    auto app = std::make_unique<App>(std::move(backend));
    app->CreateObject("camera")->AddComponent<Camera>();
    Object* flyer = app->CreateObject("flyer");
    flyer->transform().localPosition = {-4, 0};
    flyer->AddComponent<SpriteRenderer>()->sprite = Art::MakeSprite(Art::NewImage(10, 10, Color::White()), "dot");
    flyer->AddComponent<CircleCollider>()->radius = 0.05f;
    auto* body = flyer->AddComponent<Rigidbody>();
    body->SetGravityScale(0);
    body->SetVelocity({3, 0});
    return {std::move(app), recorder, body};
}

class InterpolationTest : public ::testing::TestWithParam<int> {};

TEST_P(InterpolationTest, AFlyingBodyMovesEvenlyEveryFrame) {
    const int hz = GetParam();
    Flight f = Launch();
    for (int i = 0; i < hz; ++i) f.app->Frame(1.0 / hz);  // one second
    const std::vector<float>& x = f.recorder->drawnX;
    ASSERT_EQ(x.size(), static_cast<std::size_t>(hz));
    // 3 units per second at 100 pixels per unit (the screen shows 10 units on 1000 pixels).
    const float expected = 300.0f / static_cast<float>(hz);
    float least = 1e9f, most = 0;
    // The first frames: the body is made at its first step.
    for (std::size_t i = 4; i < x.size(); ++i) {
        const float moved = x[i] - x[i - 1];
        least = std::min(least, moved);
        most = std::max(most, moved);
    }
    EXPECT_GT(least, 0) << "a frame in which the body stood still";
    EXPECT_NEAR(least, expected, expected * 0.03f);
    EXPECT_NEAR(most, expected, expected * 0.03f);
    // Game code still sees the stepped pose: the one physics wrote at the last step.
    EXPECT_FLOAT_EQ(f.body->transform().position().x, f.body->position().x);
}

INSTANTIATE_TEST_SUITE_P(DisplayRates, InterpolationTest, ::testing::Values(60, 75, 120, 144));

TEST(Interpolation, ABodyTeleportedByGameCodeIsDrawnWhereItWasPut) {
    Flight f = Launch();
    for (int i = 0; i < 30; ++i) f.app->Frame(1.0 / 60);
    // Put back to the left between steps, as game code does from Update.
    f.body->transform().SetPosition({-3, 0});
    f.app->Frame(1.0 / 144);  // too short for a step
    f.app->Frame(1.0 / 60);
    const std::vector<float>& x = f.recorder->drawnX;
    ASSERT_GE(x.size(), 2u);
    // -3 units is 200 pixels from the left edge; no pose between the old and the new place.
    EXPECT_FLOAT_EQ(x[x.size() - 2], 200.0f);
    EXPECT_GE(x.back(), 200.0f);
    EXPECT_LT(x.back(), 200.0f + 300.0f / 60 * 1.05f);
}

TEST(Interpolation, AKinematicBodyTurnedDynamicIsDrawnWhereItIs) {
    Flight f = Launch();
    f.body->SetBodyType(BodyType::Kinematic);
    f.app->Frame(1.0 / 60);
    f.app->Frame(1.0 / 60);  // made at -4 in this frame's step
    for (int i = 0; i < 20; ++i) {
        f.body->transform().localPosition.x += 0.1f;  // then carried by code
        f.app->Frame(1.0 / 60);
    }
    // Back where it was made, and thrown, in one frame.
    f.body->transform().SetPosition({-4, 0});
    f.body->SetBodyType(BodyType::Dynamic);
    f.app->Frame(0.001);  // no step in this frame
    EXPECT_FLOAT_EQ(f.recorder->drawnX.back(), 100.0f);
}

}  // namespace
}  // namespace skewer
