/*
 * Maps between world units and screen pixels for a camera, and keeps the app's list of cameras
 * from which main() picks. The stage is the largest area of the wanted aspect that fits the
 * screen; its height sets the zoom, while the mapping is centred on the whole screen. Sizes are
 * read from the backend on each call, so a resized window needs no update here.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/App.hpp"
#include "engine/render/Render.hpp"

namespace skewer {
namespace {
constexpr float MIN_SIZE = 1e-4f;
} // namespace

Camera::Camera() = default;

// The app's list of live cameras, in creation order; a camera leaves it when freed.
void Camera::OnAttached() {
    // Remembered so the destructor leaves the same registry it joined; the app must therefore
    // outlive its attached cameras.
    registeredWith_ = &app();
    registeredWith_->renderRegistry().cameras.push_back(this);
}

Camera::~Camera() {
    if (registeredWith_) std::erase(registeredWith_->renderRegistry().cameras, this);
}

Camera* Camera::main() {
    App* app = App::current();
    if (!app) return nullptr;
    // The oldest usable camera wins; disabled ones and those about to be destroyed are passed
    // over.
    for (Camera* c : app->renderRegistry().cameras)
        if (c->isActiveAndEnabled() && !c->object().destroyRequested()) return c;
    return nullptr;
}

namespace {
// The stage inside a screen of w x h pixels.
Vec2 StageSize(float w, float h, float aspect) {
    if (aspect <= 0 || w <= 0 || h <= 0) return {w, h};
    // A screen that is too wide loses width, otherwise height. At 1920 x 1080 and aspect 0.5625
    // the stage is 608 x 1080, and stageMin() is (656, 0).
    if (w / h > aspect) return {std::round(h * aspect), h};
    return {w, std::round(w / aspect)};
}
} // namespace

int Camera::pixelWidth() const {
    const Vec2 s = StageSize(static_cast<float>(app().backend().ScreenWidth()), static_cast<float>(app().backend().ScreenHeight()),
                             stageAspect);
    return static_cast<int>(s.x);
}

int Camera::pixelHeight() const {
    const Vec2 s = StageSize(static_cast<float>(app().backend().ScreenWidth()), static_cast<float>(app().backend().ScreenHeight()),
                             stageAspect);
    return static_cast<int>(s.y);
}

Vec2 Camera::stageMin() const {
    const Vec2 screen{static_cast<float>(app().backend().ScreenWidth()), static_cast<float>(app().backend().ScreenHeight())};
    const Vec2 s = StageSize(screen.x, screen.y, stageAspect);
    // Rounds down so the stage starts on a whole pixel when the spare space is odd.
    return {std::floor((screen.x - s.x) * 0.5f), std::floor((screen.y - s.y) * 0.5f)};
}

Vec2 Camera::stageMax() const {
    return stageMin() + Vec2{static_cast<float>(pixelWidth()), static_cast<float>(pixelHeight())};
}

float Camera::aspect() const {
    const int h = pixelHeight();
    return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 0.0f;
}

float Camera::worldWidth() const { return worldHeight() * aspect(); }

ScreenMapping Camera::Mapping() const {
    ScreenMapping m;
    m.cameraPosition = transform().position();
    // The whole screen, centred on the camera; the stage only sets the zoom.
    m.screenWidth = static_cast<float>(app().backend().ScreenWidth());
    m.screenHeight = static_cast<float>(app().backend().ScreenHeight());
    // orthographicSize is half the stage height in world units: 1080 pixels and size 5 give 108
    // pixels per unit. The minimum avoids dividing by 0.
    m.pixelsPerUnit = static_cast<float>(pixelHeight()) / (2 * std::max(orthographicSize, MIN_SIZE));
    return m;
}

Vec2 Camera::WorldToScreenPoint(Vec2 world) const {
    const ScreenMapping m = Mapping();
    // Neither axis is flipped, so world y grows the same way as screen y.
    return {(world.x - m.cameraPosition.x) * m.pixelsPerUnit + m.screenWidth * 0.5f,
            (world.y - m.cameraPosition.y) * m.pixelsPerUnit + m.screenHeight * 0.5f};
}

Vec2 Camera::ScreenToWorldPoint(Vec2 screen) const {
    const ScreenMapping m = Mapping();
    // A stage without height has scale 0 and cannot be inverted, so every point maps to the
    // camera.
    if (m.pixelsPerUnit <= 0) return m.cameraPosition;
    return {(screen.x - m.screenWidth * 0.5f) / m.pixelsPerUnit + m.cameraPosition.x,
            (screen.y - m.screenHeight * 0.5f) / m.pixelsPerUnit + m.cameraPosition.y};
}

} // namespace skewer
