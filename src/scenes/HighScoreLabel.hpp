#pragma once
#include "engine/Object.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// Shows "BEST " and the stored high score while its screen is shown.
class HighScoreLabel : public Component {
public:
    Ref<Text> label;

protected:
    void LateUpdate() override;
};

} // namespace skewer
