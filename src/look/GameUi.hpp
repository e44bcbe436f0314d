#pragma once
#include <functional>
#include <string>

#include "engine/ui/Ui.hpp"

namespace skewer {

// The look of the game's screens in one place: titles and numbers in the display face with an
// outline and a soft shadow, body text in the reading face, raised sliced buttons that sink when
// pressed, bordered cards, and modal panels whose dimmed backdrop reaches past the stage into the
// bars of any window shape.
namespace GameUi {

const Color INK = Color::Hex(0x12152A);  // outlines and shadows
const Color ACCENT = Color::Hex(0xFFC93C);
const Color GREEN = Color::Hex(0x3DBE5A);
const Color BLUE = Color::Hex(0x4A90E2);
const Color MUTED = Color::Hex(0x5A6188);
const Color DIM = Color::Hex(0x0B0D18, 0.82f);
const Color FIELD = Color::Hex(0xF4F1E8);  // the box of a text field, under dark text
const Vec2 REFERENCE{1080, 1920};

// Display face, outlined and shadowed, for titles, numbers and button labels.
Text* Title(UiParent parent, const char* name, std::string text, int size, Color color, Vec2 anchor, Vec2 pos,
            Vec2 box = {900, 120});
// Reading face for captions and sentences.
Text* Body(UiParent parent, const char* name, std::string text, int size, Color color, Vec2 anchor, Vec2 pos,
           Vec2 box = {900, 80}, bool bold = false);
// Outline and shadow of the display style on any label.
void StyleTitle(Text& text, Color outline = INK);

// A raised button of `color` with a display-face label; it sinks while pressed.
Button* MakeButton(UiParent parent, const char* name, const char* label, Vec2 pos, Vec2 size, Color color,
                   std::function<void()> onClick);
// The video mark on the left of a button that plays a video; the label makes room for it.
void AddVideoMark(Button* button);
// The way to a second choice beside a screen's one primary action: smaller, in the muted colour.
Button* SecondaryButton(UiParent parent, const char* name, const char* label, Vec2 pos, Vec2 size,
                        std::function<void()> onClick);
// An on/off switch: a rounded track, green with its knob on the right while on, muted with its
// knob on the left while off; a tap flips it.
Toggle* Switch(UiParent parent, const char* name, bool isOn, Vec2 pos, Vec2 size = {190, 100});
// The same look on a slider of 0 and 1 (a tap flips it, a drag slides the knob).
Slider* SwitchSlider(UiParent parent, const char* name, bool isOn, Vec2 pos, Vec2 size = {190, 100});
// A one-line text field in the game's look: a light rounded box with dark text.
InputField* Field(UiParent parent, const char* name, const std::string& placeholder, Vec2 size, int fontSize = 42);
// A bordered card of the given size, centred at `pos`; takes no presses.
UiImage* Card(UiParent parent, const char* name, Vec2 pos, Vec2 size);
// A full-stage element whose dimmed backdrop covers the whole window and blocks presses to what
// lies under it.
UiRect* ModalPanel(UiParent parent, const char* name, Color backdrop = DIM);
// A radial ring that fills and empties once a second while shown: the sign that something is
// being processed.
UiImage* LoadingMark(UiParent parent, const char* name, Vec2 size, Color color = ACCENT);

// A canvas of the reference size that keeps the whole reference rectangle inside the window of
// any shape: it scales by the window's width or height, whichever is shorter for it. Screens that
// place their parts by fixed offsets (the stand-ins of outside services) stay whole and in view.
Canvas* WholeScreenCanvas(App& app, std::string name, int sortingOrder);

class WholeInWindow : public Component {
public:
    Ref<Canvas> canvas;
    void Fit();

protected:
    void Update() override { Fit(); }
};

// Keeps a result panel from taking presses for its first `seconds` after it shows: a tap meant
// as a throw in the instant a run ends must not press the panel's buttons. The panel's buttons
// show dimmed until then.
class PressGuard : public Component {
public:
    static constexpr float SECONDS = 0.8f;
    float seconds = SECONDS;

    bool guarding() const { return guarding_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void SetGuard(bool on);
    bool guarding_ = false;
    CallHandle release_;
};

// Swaps a button's picture for its pressed one and moves its label down with the face.
class PressedLook : public Component {
public:
    Ref<Button> button;
    Ref<UiImage> image;
    Ref<Object> label;
    SpriteRef normal;
    SpriteRef pressed;
    float sink = 9;  // reference units the face moves down

protected:
    void LateUpdate() override;

private:
    bool shownPressed_ = false;
};

} // namespace GameUi
} // namespace skewer
