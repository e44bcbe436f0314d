#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"
#include "backends/headless/HeadlessBackend.hpp"

namespace skewer::testing {

// The headless backend, counting the text-input requests the UI makes.
class TextInputBackend : public HeadlessBackend {
public:
    using HeadlessBackend::HeadlessBackend;
    void StartTextInput() override { ++textInputStarts; }
    void StopTextInput() override { ++textInputStops; }
    int textInputStarts = 0;
    int textInputStops = 0;
};

// A headless app on a 1080 x 1920 screen and one canvas of that reference size, so reference
// units are screen pixels unless a test changes the screen.
class UiFixture : public ::testing::Test {
protected:
    UiFixture() : UiFixture(std::make_unique<TextInputBackend>(1080, 1920)) {}

    // Presses and releases over the element's centre, as laid out now, and runs both frames.
    void Tap(const Component* element) {
        app.ui().Layout();
        Tap(UiRect::Of(&element->object())->ScreenCenter());
    }
    void Tap(Vec2 screen) {
        backend->Tap(screen);
        app.AdvanceFrames(2);
    }
    // Down at one point, up at another (the pointer moves between the two frames).
    void Drag(Vec2 from, Vec2 to) {
        backend->PointerDown(from);
        backend->PointerUp(to);
        app.AdvanceFrames(2);
    }
    // Lays out what the test changed, then paints, as a frame does.
    DrawList Draw() {
        app.ui().Layout();
        DrawList out;
        app.ui().AppendDrawCommands(out);
        return out;
    }

    TextInputBackend* backend;
    App app;
    Canvas* canvas;

private:
    explicit UiFixture(std::unique_ptr<TextInputBackend> b)
        : backend(b.get()), app(std::move(b)), canvas(Ui::CreateCanvas(app, "Canvas", {1080, 1920}, 0.5f)) {}
};

} // namespace skewer::testing
