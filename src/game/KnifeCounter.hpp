#pragma once
#include <vector>

#include "engine/App.hpp"
#include "types/Math.hpp"
#include "engine/Instance.hpp"
#include "engine/Object.hpp"

namespace skewer {

// The column of knife icons that shows how many knives of the current wheel are left: one icon
// per knife, first knife first, tinted active (still to throw) or deactive (used).
class KnifeCounter : public Component {
public:
    static Instance<KnifeCounter> intance;

    Template knifeIcon;  // one icon; its image (or sprite) is tinted
    Color activeColor = Color::White();
    Color deactiveColor = Color::Hex(0x333333);
    std::vector<Ref<Object>> iconList;

    // Replaces the icons by `totalKnife` active ones; zero or less leaves the counter empty.
    void setUpCounter(int totalKnife);
    // The first `val` icons show as used, the rest as still to throw.
    void setHitedKnife(int val);

protected:
    void OnCreate() override;
};

} // namespace skewer
