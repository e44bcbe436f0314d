#include <algorithm>
#include <vector>

#include "engine/App.hpp"
#include "engine/render/Render.hpp"

namespace skewer {
Renderer::Renderer() = default;

// Every live renderer of the app; the order there is not the drawing order (sorted per frame).
void Renderer::OnAttached() {
    registeredWith_ = &app();
    RenderRegistry& registry = registeredWith_->renderRegistry();
    sequence_ = registry.nextSequence++;
    slot_ = registry.renderers.size();
    registry.renderers.push_back(this);
}

Renderer::~Renderer() {
    if (!registeredWith_) return;
    auto& all = registeredWith_->renderRegistry().renderers;
    // Swap-remove: the last renderer takes this one's slot.
    if (slot_ < all.size() && all[slot_] == this) {
        Renderer* last = all.back();
        all[slot_] = last;
        last->slot_ = slot_;
        all.pop_back();
    }
}

void BuildWorldDrawList(App& app, DrawList& out) {
    Camera* camera = Camera::main();
    if (!camera || &camera->app() != &app) return;
    const ScreenMapping mapping = camera->Mapping();
    if (mapping.screenWidth <= 0 || mapping.screenHeight <= 0) return;

    // Kept between frames so that a frame allocates nothing once the scene has settled.
    std::vector<const Renderer*>& shown = app.renderRegistry().shown;
    shown.clear();
    for (const Renderer* r : app.renderRegistry().renderers)
        if (r->isActiveAndEnabled()) shown.push_back(r);
    std::sort(shown.begin(), shown.end(), [](const Renderer* a, const Renderer* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->creationOrder() < b->creationOrder();
    });
    for (const Renderer* r : shown) r->AppendDrawCommands(mapping, out);
}

Color WorldBackgroundColor() {
    const Camera* camera = Camera::main();
    return camera ? camera->backgroundColor : Color::Black();
}

} // namespace skewer
