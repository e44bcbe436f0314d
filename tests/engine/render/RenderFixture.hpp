#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/render/Render.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer::testing {

// A headless app with a 720 × 1280 screen and a main camera of half-height 5 at the origin, so one
// world unit is 128 screen pixels and the screen centre is the world origin.
class RenderFixture : public ::testing::Test {
protected:
    static constexpr float PPU = 128;  // 1280 px / 10 units

    RenderFixture() {
        cameraObject = app.CreateObject("Main Camera");
        camera = cameraObject->AddComponent<Camera>();
        camera->orthographicSize = 5;
    }

    // A solid square picture of `pixels` × `pixels`.
    static SpriteRef Square(int width, int height, Color color = Color::White(), Vec2 pivot = {0.5f, 0.5f}) {
        return Art::MakeSprite(Art::NewImage(width, height, color), "square", pivot);
    }

    SpriteRenderer* AddSprite(const char* name, SpriteRef sprite, Vec2 position = {0, 0}, Object* parent = nullptr) {
        Object* o = app.CreateObject(name, parent);
        o->transform().localPosition = position;
        auto* r = o->AddComponent<SpriteRenderer>();
        r->sprite = std::move(sprite);
        return r;
    }

    DrawList Draw() {
        DrawList list;
        BuildWorldDrawList(app, list);
        return list;
    }

    HeadlessBackend* headless = new HeadlessBackend(720, 1280);
    App app{std::unique_ptr<Backend>(headless)};
    Object* cameraObject = nullptr;
    Camera* camera = nullptr;
};

inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace skewer::testing
