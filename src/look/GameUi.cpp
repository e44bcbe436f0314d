/*
 * Builds the styled widgets of the game's screens: the builders create plain elements through Ui,
 * dress them in pictures from UiArt and place them. Looks that change after building are left to
 * small components. PressedLook follows a button's state, LoadingRing animates a fill and
 * WholeInWindow refits a canvas every frame; they hold their targets in Ref fields that the
 * builder sets right after AddComponent, and they test those before use. PressGuard works on its
 * own object and is driven by being enabled and disabled. The label offsets here follow the face
 * as UiArt draws it, so the two must change together.
 */
#include "look/GameUi.hpp"

#include <algorithm>
#include <cmath>

#include "look/UiArt.hpp"
#include "engine/App.hpp"
#include "engine/Time.hpp"

namespace skewer::GameUi {
namespace {

// The builders use the result unchecked, so `c` must be a live component on an element that has a
// UiRect.
UiRect* Rect(Component* c) { return UiRect::Of(&c->object()); }

Color Darker(Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// The face sits above the lip: its centre is this far above the button's centre.
constexpr float FACE_RAISE = 6;

} // namespace

// Outline and drop grow with the font size but have a floor: at size 64 both are 4.48, at size 40
// the 2.8 is raised to 3 for the outline and 4 for the shadow. The size is read once, so a later
// change of fontSize needs another call.
void StyleTitle(Text& text, Color outline) {
    text.face = FontFace::Display;
    const float size = static_cast<float>(text.fontSize);
    text.outline = std::max(3.0f, size * 0.07f);
    text.outlineColor = outline;
    text.shadowOffset = {0, std::max(4.0f, size * 0.07f)};
    text.shadowColor = Color{0, 0, 0, 0.55f};
}

Text* Title(UiParent parent, const char* name, std::string text, int size, Color color, Vec2 anchor, Vec2 pos, Vec2 box) {
    Text* t = Ui::CreateText(parent, name, std::move(text), size, color, box);
    StyleTitle(*t);
    Rect(t)->Place(anchor, pos, box);
    return t;
}

Text* Body(UiParent parent, const char* name, std::string text, int size, Color color, Vec2 anchor, Vec2 pos, Vec2 box,
           bool bold) {
    Text* t = Ui::CreateText(parent, name, std::move(text), size, color, box);
    t->bold = bold;
    Rect(t)->Place(anchor, pos, box);
    return t;
}

Button* MakeButton(UiParent parent, const char* name, const char* label, Vec2 pos, Vec2 size, Color color,
                   std::function<void()> onClick) {
    Button* b = Ui::CreateButton(parent, name, label, size, color, std::move(onClick));
    b->pressedColor = Color{0.92f, 0.92f, 0.92f, 1};
    auto* image = b->object().GetComponent<UiImage>();
    image->sprite = UiArt::Button();
    Object* l = b->object().FindChild("Label");
    if (l) {
        if (Text* t = l->GetComponent<Text>()) {
            // 42% of the button's height, cut to a whole number: a height of 100 gives 42, and
            // from about 153 up the cap of 64 holds. It must be set before StyleTitle, which
            // derives the outline from it.
            t->fontSize = static_cast<int>(std::min(size.y * 0.42f, 64.0f));
            StyleTitle(*t, Darker(color, 0.45f));
            // The softer shadow replaces the one StyleTitle has just set, so these two lines have
            // to stay after that call.
            t->shadowColor = Color{0, 0, 0, 0.25f};
            t->shadowOffset = {0, 3};
        }
        // The button picture is 108 high with its face in the upper 96, so the face's centre (48
        // from the top) lies 6 above the picture's centre (54).
        l->transform().localPosition = {0, FACE_RAISE};
    }
    // The starting state is the normal picture and the raised label set above, which matches
    // PressedLook's initial "not pressed"; it changes nothing until the first press.
    auto* look = b->object().AddComponent<PressedLook>();
    look->button = b;
    look->image = image;
    look->label = l;
    look->normal = UiArt::Button();
    look->pressed = UiArt::ButtonPressed();
    Rect(b)->SetPosition(pos);
    return b;
}

void AddVideoMark(Button* button) {
    Object* l = button->object().FindChild("Label");
    if (!l) return;
    // The mark keeps the left end (27..97); the label is centred in what is left (110 to the
    // right end less 20), so a long label never runs under the mark.
    UiRect::Of(l)->Stretch();
    // On a button 400 wide the label becomes 270 wide with its centre at 200 + 45 = 245, so it
    // spans 110 to 380.
    UiRect::Of(l)->sizeDelta = {-130, 0};
    UiRect::Of(l)->anchoredPosition = {45, 0};
    UiImage* mark = Ui::CreateImage(button, "VideoMark", UiArt::VideoMark(), {70, 70}, Color::Hex(0xFFFFFF));
    mark->raycastTarget = false;
    // The 6 upwards equals FACE_RAISE, which centres the mark on the face and not on face and lip
    // together.
    Rect(mark)->Place({0, 0.5f}, {62, 6}, {70, 70});
}

Button* SecondaryButton(UiParent parent, const char* name, const char* label, Vec2 pos, Vec2 size,
                        std::function<void()> onClick) {
    return MakeButton(parent, name, label, pos, size, MUTED, std::move(onClick));
}

namespace {

// The knob of a switch, a white disc with a soft lip, inside `parent` at the given side.
UiImage* Knob(UiParent parent, const char* name, float diameter) {
    UiImage* knob = Ui::CreateImage(parent, name, UiArt::Pill(), {diameter, diameter}, Color::White());
    knob->raycastTarget = false;
    return knob;
}

} // namespace

Toggle* Switch(UiParent parent, const char* name, bool isOn, Vec2 pos, Vec2 size) {
    UiImage* track = Ui::CreateImage(parent, name, UiArt::Pill(), size, MUTED);
    auto* toggle = track->object().AddComponent<Toggle>();
    const float knob = size.y - 16;
    UiImage* on = Ui::CreateImage(track, "On", UiArt::Pill(), size, GREEN);
    // Presses must reach the track underneath, because that is the object carrying the Toggle.
    on->raycastTarget = false;
    Rect(on)->Stretch();
    Rect(Knob(on, "Knob", knob))->Place({1, 0.5f}, {-8, 0}, {knob, knob});
    UiRect* off = Ui::CreateElement(track, "Off");
    off->Stretch();
    Rect(Knob(off, "Knob", knob))->Place({0, 0.5f}, {8, 0}, {knob, knob});
    // The two states are separate elements, each with its own knob. The off one needs no bar of
    // its own, since the muted track shows behind it.
    toggle->graphic = &on->object();
    toggle->offGraphic = &off->object();
    // Set once both graphics are known, and without notifying, so that building a screen does not
    // look like the player flipping the switch.
    toggle->SetIsOnWithoutNotify(isOn);
    Rect(track)->SetPosition(pos);
    return toggle;
}

Slider* SwitchSlider(UiParent parent, const char* name, bool isOn, Vec2 pos, Vec2 size) {
    UiImage* track = Ui::CreateImage(parent, name, UiArt::Pill(), size, MUTED);
    auto* slider = track->object().AddComponent<Slider>();
    slider->minValue = 0;
    slider->maxValue = 1;
    slider->wholeNumbers = true;
    UiImage* fill = Ui::CreateImage(track, "Fill", UiArt::Pill(), {0, 0}, GREEN);
    fill->raycastTarget = false;
    slider->fillRect = Rect(fill);
    // The knob travels between the two round ends, never past them.
    const float knob = size.y - 16;
    UiRect* travel = Ui::CreateElement(track, "HandleArea");
    travel->SetAnchors({0, 0}, {1, 1});
    // For a track of 190 by 100 the knob is 84 and the travel 190 - 100 = 90 wide. The knob's
    // centre then runs from 50 to 140 and its edges stay 8 inside the track at both ends.
    travel->sizeDelta = {-(knob + 16), 0};
    UiImage* handle = Knob(travel, "Handle", knob);
    Rect(handle)->sizeDelta = {knob, -16};
    slider->handleRect = Rect(handle);
    // Comes after the range and both rects are set, and raises no change event for the initial
    // value.
    slider->SetValueWithoutNotify(isOn ? 1 : 0);
    Rect(track)->SetPosition(pos);
    return slider;
}

// The text area ends up 68 narrower and 24 lower than the field: a field of 500 by 100 leaves 432
// by 76 for the text.
InputField* Field(UiParent parent, const char* name, const std::string& placeholder, Vec2 size, int fontSize) {
    InputField* field = Ui::CreateInputField(parent, name, placeholder, size, fontSize);
    auto* box = field->object().GetComponent<UiImage>();
    box->sprite = UiArt::Pill();
    box->color = FIELD;
    // The rounded ends take more of the width than a square box's margin.
    if (Object* area = field->object().FindChild("TextArea")) UiRect::Of(area)->Stretch(0).sizeDelta = {-68, -24};
    return field;
}

UiImage* Card(UiParent parent, const char* name, Vec2 pos, Vec2 size) {
    UiImage* card = Ui::CreateImage(parent, name, UiArt::Card(), size);
    card->raycastTarget = false;
    Rect(card)->SetPosition(pos);
    return card;
}

namespace {

class LoadingRing : public Component {
public:
    Ref<UiImage> ring;

protected:
    void Update() override {
        if (UiImage* r = ring.get()) {
            // The remainder is taken in double and only then narrowed, so the motion stays smooth
            // however long the program has run.
            const float t = static_cast<float>(std::fmod(Time::unscaledTime(), 1.0));
            r->fillAmount = 0.15f + 0.7f * (t < 0.5f ? t * 2 : 2 - t * 2);
        }
    }
};

} // namespace

UiImage* LoadingMark(UiParent parent, const char* name, Vec2 size, Color color) {
    UiImage* ring = Ui::CreateImage(parent, name, UiArt::Ring(), size, color);
    // fillAmount, which LoadingRing changes, needs a fill mode to have a visible effect.
    ring->fillMode = FillMode::Radial360;
    ring->raycastTarget = false;
    ring->object().AddComponent<LoadingRing>()->ring = ring;
    return ring;
}

// Callers get the panel and not the backdrop, so their content is laid out against the parent's
// area and not against the 4000 units of overhang.
UiRect* ModalPanel(UiParent parent, const char* name, Color backdrop) {
    UiRect* panel = Ui::CreateElement(parent, name);
    panel->Stretch();
    UiImage* dim = Ui::CreateImage(panel, "Backdrop", nullptr, {100, 100}, backdrop);
    // Far past the stage: the bars of a window of another shape are dimmed as well.
    UiRect::Of(&dim->object())->Stretch(-4000);
    return panel;
}

Canvas* WholeScreenCanvas(App& app, std::string name, int sortingOrder) {
    Canvas* canvas = Ui::CreateCanvas(app, std::move(name), REFERENCE, 0.5f, sortingOrder);
    auto* fit = canvas->object().AddComponent<WholeInWindow>();
    fit->canvas = canvas;
    // Fitted at once, so the canvas has the right scale before its first Update.
    fit->Fit();
    return canvas;
}

// The reference ratio is 1080 / 1920 = 0.5625. A 1920 by 1080 window (1.78) matches by height, a
// 1080 by 2400 one (0.45) by width. With equal ratios both give the same scale, so the choice of 0
// does not matter. A window without a size leaves the last match in place and avoids a division by
// zero.
void WholeInWindow::Fit() {
    Canvas* c = canvas.get();
    const int w = app().backend().ScreenWidth(), h = app().backend().ScreenHeight();
    if (!c || w <= 0 || h <= 0) return;
    const float window = static_cast<float>(w) / static_cast<float>(h);
    const float reference = c->referenceResolution.x / c->referenceResolution.y;
    // Wider than the reference: its height is what must fit; narrower: its width.
    c->matchWidthOrHeight = window > reference ? 1.0f : 0.0f;
}

// Adds the OpacityGroup on first use, so a panel need not bring one; an existing group has its
// interactable flag overwritten.
void PressGuard::SetGuard(bool on) {
    guarding_ = on;
    OpacityGroup* group = object().GetComponent<OpacityGroup>();
    if (!group) group = object().AddComponent<OpacityGroup>();
    group->interactable = !on;
}

// Each showing starts a full wait. Shown at 0 s, hidden at 0.3 and shown again at 0.5, the panel
// is guarded until 1.3; a leftover call from the first showing would have released it at 0.8.
// `seconds` is read here, so a change counts from the next showing.
void PressGuard::OnEnable() {
    SetGuard(true);
    CancelInvoke(release_);
    release_ = Invoke([this] { SetGuard(false); }, seconds);
}

void PressGuard::OnDisable() {
    CancelInvoke(release_);
    SetGuard(false);
}

// Acts only when the pressed state changes; a button that is gone counts as released.
void PressedLook::LateUpdate() {
    const Button* b = button.get();
    const bool pressed = b && b->isPressed();
    if (pressed == shownPressed_) return;
    shownPressed_ = pressed;
    if (UiImage* i = image.get()) i->sprite = pressed ? this->pressed : normal;
    // With the default sink the label goes from 6 to 6 - 9 = -3. The 9 is also the sink that
    // UiArt::ButtonPressed paints with, which keeps the label centred on the face.
    if (Object* l = label.get()) l->transform().localPosition = {0, FACE_RAISE - (pressed ? sink : 0)};
}

} // namespace skewer::GameUi
