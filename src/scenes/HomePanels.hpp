#pragma once
#include <functional>
#include <string>

#include "engine/App.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {

// Scene data that both scenes carry: the persistent root object (apple counter, back key, screen
// fader), the object of the maker's services, the toasts, the knife shop and the knife game's
// settings panel.
namespace HomePanels {

// Canvas sorting orders, back to front.
constexpr int SHOP_ORDER = 20;
constexpr int APPLES_ORDER = 25;  // over the shop, which spends them, and the settings; under the other screens
constexpr int SCREEN_ORDER = 30;
constexpr int CONNECTIVITY_ORDER = 950;
constexpr int TOAST_ORDER = 1100;
constexpr int FADER_ORDER = 2000;

const Color BACKDROP = Color::Hex(0x1B1F33);
const Color ACCENT = Color::Hex(0xFFC93C);
const Color GREEN = Color::Hex(0x3DBE5A);
const Color BLUE = Color::Hex(0x4A90E2);
const Color GREY = Color::Hex(0x4A4F6A);
const Color DIM = Color::Hex(0x0B0D18, 0.86f);
const Color CARD = Color::Hex(0x262B47);
const Vec2 REFERENCE{1080, 1920};

// UI building blocks in the game's look.
Text* Label(UiParent parent, const std::string& name, const std::string& text, int size, Color color, Vec2 anchor,
            Vec2 pos, Vec2 box = {900, 120}, bool bold = true);
Button* MakeButton(UiParent parent, const std::string& name, const std::string& label, Vec2 pos, Vec2 size, Color color,
                   std::function<void()> onClick, int fontSize = 0);
// A titled card on a dimmed full-screen panel, hidden; returns the card.
UiImage* MakeCard(UiParent canvas, const std::string& panelName, const std::string& title, Vec2 size,
                  Object** panelOut);

// Adds the scene controller that makes the root object, the services object and the shared
// panels. `home` selects the home scene's controller.
void BuildShared(App& app, bool home);

} // namespace HomePanels
} // namespace skewer
