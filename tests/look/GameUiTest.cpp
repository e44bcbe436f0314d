#include <gtest/gtest.h>

#include "engine/ui/UiFixture.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"

namespace skewer {
namespace {

using testing::UiFixture;

class GameUiTest : public UiFixture {};

// A game button shows its pressed picture, with its label sunk, while the pointer holds it, and
// its raised one again after the click.
TEST_F(GameUiTest, AButtonSinksWhilePressed) {
    int clicks = 0;
    Button* b = GameUi::MakeButton(canvas, "B", "GO", {0, -600}, {400, 140}, GameUi::GREEN, [&] { ++clicks; });
    auto* image = b->object().GetComponent<UiImage>();
    Object* label = b->object().FindChild("Label");
    app.AdvanceFrames(1);
    EXPECT_EQ(image->sprite, UiArt::Button());
    EXPECT_TRUE(image->sprite->border.any());
    const float raised = label->transform().localPosition.y;
    const Vec2 at = UiRect::Of(&b->object())->ScreenCenter();
    backend->PointerDown(at);
    app.AdvanceFrames(2);
    EXPECT_EQ(image->sprite, UiArt::ButtonPressed());
    EXPECT_LT(label->transform().localPosition.y, raised);
    backend->PointerUp(at);
    app.AdvanceFrames(2);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image->sprite, UiArt::Button());
    EXPECT_FLOAT_EQ(label->transform().localPosition.y, raised);
}

} // namespace
} // namespace skewer
