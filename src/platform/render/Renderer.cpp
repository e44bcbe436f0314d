#include <algorithm>
#include <vector>

#include "platform/App.hpp"
#include "platform/Render.hpp"

namespace skewer {
namespace {
// Every live renderer; the order here is not the drawing order (that is sorted per frame).
std::vector<Renderer*>& Registry() {
    static std::vector<Renderer*> renderers;
    return renderers;
}
std::uint64_t gNextSequence = 1;
} // namespace

Renderer::Renderer() : sequence_(gNextSequence++), slot_(Registry().size()) { Registry().push_back(this); }

Renderer::~Renderer() {
    auto& all = Registry();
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
    static std::vector<const Renderer*> shown;
    shown.clear();
    for (const Renderer* r : Registry())
        if (&r->app() == &app && r->isActiveAndEnabled()) shown.push_back(r);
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
