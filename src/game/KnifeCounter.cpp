/*
 * Keeps a list of icons in step with a wheel's knives. setUpCounter rebuilds the list and
 * setHitedKnife then recolours what it holds, so the rebuild has to come first.
 */
#include "game/KnifeCounter.hpp"

#include "engine/render/Render.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

Instance<KnifeCounter> KnifeCounter::intance;

namespace {
void Tint(Object* icon, Color color) {
    if (!icon) return;
    if (auto* image = icon->GetComponentInChildren<UiImage>(true)) {
        image->color = color;
    } else if (auto* sprite = icon->GetComponentInChildren<SpriteRenderer>(true)) {
        sprite->color = color;
    }
}
} // namespace

void KnifeCounter::OnCreate() {
    if (intance && intance != this) {
        app().Destroy(&object());
        return;
    }
    intance = this;
    iconList.clear();
}

void KnifeCounter::setUpCounter(int totalKnife) {
    for (auto& icon : iconList)
        if (Object* o = icon.get()) app().Destroy(o);
    iconList.clear();
    if (!knifeIcon) return;
    for (int i = 0; i < totalKnife; ++i) {
        Object* icon = app().Instantiate(knifeIcon, transform().position(), 0, &object());
        if (!icon) continue;
        icon->transform().localPosition = {0, 0};  // the counter's layout places its icons
        Tint(icon, activeColor);
        iconList.emplace_back(icon);
    }
}

// Repaints the whole list from val alone, so a lower val turns used icons back: with 5 icons and
// val 2, icons 0 and 1 become deactiveColor and 2 to 4 activeColor.
void KnifeCounter::setHitedKnife(int val) {
    for (int i = 0; i < static_cast<int>(iconList.size()); ++i)
        Tint(iconList[static_cast<std::size_t>(i)].get(), i < val ? deactiveColor : activeColor);
}

} // namespace skewer
