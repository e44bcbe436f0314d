/*
 * Builds one popup in code and reuses it for each message, with its faces and icon frame painted
 * on first use. Build creates the card with every part a popup type may need, wires the buttons
 * and returns the manager. ShowPopup then hides those parts, replaces the callbacks, turns on what
 * the type calls for and shows the panel last. A button hides the panel before its callback runs,
 * so the callback can open the next popup on the same parts.
 */
#include "shell/PopupManager.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "engine/App.hpp"
#include "engine/render/Art.hpp"
#include "engine/Device.hpp"
#include "types/Log.hpp"
#include "engine/ui/Fonts.hpp"
#include "engine/ui/Ui.hpp"
#include "api_client/BrimoGamesConstants.hpp"
#include "look/GameUi.hpp"
#include "look/UiArt.hpp"

namespace skewer {

Instance<PopupManager> PopupManager::instance;

namespace {
// In front of the scene's own canvases when the popup brings its canvas.
constexpr int OWN_CANVAS_SORTING_ORDER = 1000;

constexpr Color BODY_INK = Color::Hex(0xE4E6F2);
constexpr Color FACE_INK = Color::Hex(0x3B2A14);

constexpr float CARD_WIDTH = 920;
// The card's width less its side padding: 920 - 2 * 60 = 800. BlockHeight wraps text at this
// width, so the card, the padding and this value must change together.
constexpr float CONTENT_WIDTH = 800;
constexpr Vec2 ICON_FRAME_SIZE{240, 240};
// A face of radius 96 fits inside the frame's inner disc of radius 108, which leaves the accent
// ring in view.
constexpr Vec2 ICON_SIZE{200, 200};
// One primary action per popup, wide and in colour; the other way out under it, smaller and muted.
constexpr Vec2 PRIMARY_SIZE{600, 140};
constexpr Vec2 SECONDARY_SIZE{440, 110};
constexpr int TITLE_SIZE = 62;
constexpr int BODY_SIZE = 42;

// A band of `width` pixels along a polyline, as one polygon.
std::vector<Vec2> Stroke(const std::vector<Vec2>& line, float width) {
    std::vector<Vec2> left, right;
    // The direction at a point runs from its previous to its next neighbour, which smooths the
    // corners; an end point uses itself for the neighbour it lacks. For the line (0,0) to (10,0)
    // and a width of 4, the normal is (0,1), so the left side lies at y = 2 and the right side at
    // y = -2.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const Vec2 from = line[i == 0 ? 0 : i - 1];
        const Vec2 to = line[i + 1 < line.size() ? i + 1 : i];
        const Vec2 d = to - from;
        const float len = std::sqrt(d.x * d.x + d.y * d.y);
        // Neighbours that coincide give no direction; the zero normal avoids a division by zero
        // and narrows the band to a point there.
        const Vec2 n = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 0};
        left.push_back(line[i] + n * (width / 2));
        right.push_back(line[i] - n * (width / 2));
    }
    // The right side is added backwards so that the outline runs round the band: (0,2), (10,2),
    // (10,-2), (0,-2). In forward order it would cross itself.
    left.insert(left.end(), right.rbegin(), right.rend());
    return left;
}

// Points on a circle from `fromDeg` to `toDeg` (image pixels, y down: positive angles go down).
std::vector<Vec2> Arc(Vec2 center, float radius, float fromDeg, float toDeg) {
    std::vector<Vec2> points;
    constexpr int STEPS = 24;
    // Both ends are included, so 24 steps give 25 points. From 25 to 155 degrees, a step is 130 /
    // 24, about 5.4 degrees.
    for (int i = 0; i <= STEPS; ++i) {
        const float a = (fromDeg + (toDeg - fromDeg) * static_cast<float>(i) / STEPS) * std::numbers::pi_v<float> / 180;
        points.push_back(center + Vec2{std::cos(a), std::sin(a)} * radius);
    }
    return points;
}

constexpr int FACE_PIXELS = 200;
constexpr Vec2 FACE_CENTER{FACE_PIXELS / 2.0f, FACE_PIXELS / 2.0f};

// A round yellow face with its eyes; the mood is painted over it.
Image FaceBase() {
    Image img = Art::NewImage(FACE_PIXELS, FACE_PIXELS);
    // The darker disc of radius 96 stays visible as a rim of 7 pixels round the disc of radius 89
    // painted over it. The gradient's centre is moved up and to the left, so the light seems to
    // come from there.
    Art::FillCircle(img, FACE_CENTER, 96, Color::Hex(0xE0A21C));
    Art::FillCircle(img, FACE_CENTER, 89,
                    Art::RadialGradient(FACE_CENTER + Vec2{-28, -32}, 130, Color::Hex(0xFFE680), Color::Hex(0xF7B733)));
    Art::FillEllipse(img, {70, 82}, {11, 16}, FACE_INK);
    Art::FillEllipse(img, {130, 82}, {11, 16}, FACE_INK);
    return img;
}

SpriteRef HappyFace() {
    // Painted on the first call and kept in a function-local static, so later calls return the
    // same sprite. The other pictures below work the same way.
    static const SpriteRef sprite = [] {
        Image img = FaceBase();
        // With y pointing down, the arc passes 90 degrees at the bottom of its circle, which makes
        // a smile; its lowest point is at y = 100 + 48 = 148.
        Art::FillPolygon(img, Stroke(Arc({100, 100}, 48, 25, 155), 11), FACE_INK);
        return Art::MakeSprite(std::move(img), "happy face");
    }();
    return sprite;
}

SpriteRef ConfusedFace() {
    static const SpriteRef sprite = [] {
        Image img = FaceBase();
        // A wavy mouth and one raised brow.
        std::vector<Vec2> mouth;
        for (int i = 0; i <= 24; ++i) {
            const float t = static_cast<float>(i) / 24;
            // One full sine wave: x runs from 64 to 136, while y starts and ends at 142 and swings
            // 7 pixels to either side.
            mouth.push_back({64 + 72 * t, 142 + 7 * std::sin(t * 2 * std::numbers::pi_v<float>)});
        }
        Art::FillPolygon(img, Stroke(mouth, 10), FACE_INK);
        Art::FillPolygon(img, Stroke({{114, 56}, {130, 48}, {148, 52}}, 8), FACE_INK);
        return Art::MakeSprite(std::move(img), "confused face");
    }();
    return sprite;
}

SpriteRef SadFace() {
    static const SpriteRef sprite = [] {
        Image img = FaceBase();
        // The arc passes 270 degrees, the top of its circle, so the mouth bends downwards at the
        // ends. The centre lies low, at y = 178, to bring the top of the mouth to 178 - 44 = 134.
        Art::FillPolygon(img, Stroke(Arc({100, 178}, 44, 215, 325), 11), FACE_INK);
        Art::FillEllipse(img, {138, 112}, {7, 11}, Color::Hex(0x5DADE2));
        return Art::MakeSprite(std::move(img), "sad face");
    }();
    return sprite;
}

SpriteRef IconFrame() {
    static const SpriteRef sprite = [] {
        Image img = Art::NewImage(240, 240);
        // The ink disc covers all but the outer 10 pixels of the accent disc, which leaves a ring.
        Art::FillCircle(img, {120, 120}, 118, GameUi::ACCENT);
        Art::FillCircle(img, {120, 120}, 108, GameUi::INK);
        return Art::MakeSprite(std::move(img), "popup icon frame");
    }();
    return sprite;
}

// The position is zero because the button stack places its children, and the click action is null
// because Build binds the handlers afterwards. `color` reaches the primary button only; a
// secondary one ignores it.
Object* MakeButton(UiParent parent, const char* name, const char* label, bool primary, Color color) {
    Button* b = primary ? GameUi::MakeButton(parent, name, label, {0, 0}, PRIMARY_SIZE, color, nullptr)
                        : GameUi::SecondaryButton(parent, name, label, {0, 0}, SECONDARY_SIZE, nullptr);
    return &b->object();
}

// The height that a block of wrapped text needs at the content width, within bounds.
float BlockHeight(const Text& text, float least, float most) {
    // The text must be set before this is called, as the height comes from the lines it wraps to.
    // If a line were 50 high, three lines would need 3 * 50 + 16 = 166, and seven lines would need
    // 366, which a limit of 260 cuts to 260.
    const Text::Lines& lines = text.LinesFor(text.fontSize, CONTENT_WIDTH);
    const float height = Fonts::LineHeight(text.fontSize, text.bold, text.face) * static_cast<float>(lines.text.size());
    return std::clamp(height + 16, least, most);
}

Object* MakeIcon(UiParent frame, const char* name, SpriteRef sprite) {
    UiImage* icon = Ui::CreateImage(frame, name, std::move(sprite), ICON_SIZE);
    icon->raycastTarget = false;
    icon->preserveAspect = true;
    return &icon->object();
}

void Show(const Ref<Object>& element, bool shown) {
    // An empty reference is skipped, so callers can pass a part without checking it.
    if (element) element->SetActive(shown);
}

} // namespace

PopupManager* PopupManager::Build(App& app, Object* canvas) {
    // Created once wired, so that it finds its panel to hide.
    App::BuildScope scope(app);
    if (!canvas) canvas = &Ui::CreateCanvas(app, "PopupCanvas", {1080, 1920}, 0.5f, OWN_CANVAS_SORTING_ORDER)->object();

    UiRect* holder = Ui::CreateElement(canvas, "PopupManager");
    holder->Stretch();
    auto* pm = holder->object().AddComponent<PopupManager>();

    UiRect* dim = GameUi::ModalPanel(holder, "Popup");
    pm->panel = &dim->object();

    // The card grows with what it shows: an icon, the title, a body or the rating, the buttons.
    UiImage* card = GameUi::Card(dim, "Card", {0, 0}, {CARD_WIDTH, 600});
    auto* column = card->object().AddComponent<VerticalLayout>();
    column->childAlignment = ChildAlignment::MiddleCenter;
    column->childForceExpandWidth = false;
    column->fitContent = true;
    column->spacing = 36;
    column->padding = {60, 60, 70, 70};

    // The three faces share this frame, and SetIcon shows at most one of them at a time.
    UiImage* frame = Ui::CreateImage(card, "ICON_PANEL", IconFrame(), ICON_FRAME_SIZE);
    frame->raycastTarget = false;
    pm->ICON_PANEL = &frame->object();
    pm->ICON_HAPPY = MakeIcon(frame, "ICON_HAPPY", HappyFace());
    pm->ICON_CONFUSED = MakeIcon(frame, "ICON_CONFUSED", ConfusedFace());
    pm->ICON_SAD = MakeIcon(frame, "ICON_SAD", SadFace());

    UiRect* titleBlock = Ui::CreateElement(card, "POPUP_TITLE_OBJECT", {CONTENT_WIDTH, 90});
    pm->POPUP_TITLE_OBJECT = &titleBlock->object();
    Text* title = GameUi::Title(titleBlock, "Title", "", TITLE_SIZE, GameUi::ACCENT, {0.5f, 0.5f}, {0, 0}, {CONTENT_WIDTH, 90});
    // The text fills its block, so FitBlock has to resize only the block. The body below is set up
    // the same way.
    UiRect::Of(&title->object())->Stretch();
    title->wrap = true;
    pm->POPUP_TITLE = title;

    UiRect* bodyBlock = Ui::CreateElement(card, "POPUP_BODY_OBJECT", {CONTENT_WIDTH, 120});
    pm->POPUP_BODY_OBJECT = &bodyBlock->object();
    Text* body = GameUi::Body(bodyBlock, "Body", "", BODY_SIZE, BODY_INK, {0.5f, 0.5f}, {0, 0}, {CONTENT_WIDTH, 120});
    UiRect::Of(&body->object())->Stretch();
    body->wrap = true;
    pm->POPUP_BODY = body;

    // Five steps, as stars would have; a tap on the bar moves it there.
    UiRect* rating = Ui::CreateElement(card, "RATING", {CONTENT_WIDTH, 120});
    pm->RATING = &rating->object();
    Slider* slider = Ui::CreateSlider(rating, "RATING_SLIDER", 0, 5, 0, {640, 56});
    slider->wholeNumbers = true;
    auto* track = slider->object().GetComponent<UiImage>();
    track->sprite = UiArt::Pill();
    track->color = GameUi::MUTED;
    if (slider->fillRect) {
        auto* fill = slider->fillRect->object().GetComponent<UiImage>();
        fill->sprite = UiArt::Pill();
        fill->color = GameUi::ACCENT;
    }
    if (slider->handleRect) {
        slider->handleRect->sizeDelta = {84, 28};
        slider->handleRect->object().GetComponent<UiImage>()->sprite = UiArt::Pill();
    }
    pm->RATING_SLIDER = slider;

    // The primary action first, the muted way out under it.
    UiRect* buttons = Ui::CreateElement(card, "Buttons", {CONTENT_WIDTH, 0});
    auto* stack = buttons->object().AddComponent<VerticalLayout>();
    stack->childAlignment = ChildAlignment::UpperCenter;
    stack->childForceExpandWidth = false;
    stack->fitContent = true;
    stack->spacing = 26;
    // All five buttons exist from the start; each popup type shows one primary and one secondary
    // button of them.
    pm->BUTTON_OK = MakeButton(buttons, "BUTTON_OK", "OK", true, GameUi::GREEN);
    pm->BUTTON_RATE_IT = MakeButton(buttons, "BUTTON_RATE_IT", "RATE IT", true, GameUi::GREEN);
    pm->BUTTON_NO = MakeButton(buttons, "BUTTON_NO", "NO", false, GameUi::MUTED);
    pm->BUTTON_CLOSE = MakeButton(buttons, "BUTTON_CLOSE", "CLOSE", false, GameUi::MUTED);
    pm->BUTTON_LATER = MakeButton(buttons, "BUTTON_LATER", "LATER", false, GameUi::MUTED);

    // The click handlers hold a Ref and look it up at each tap, so a tap after the manager is gone
    // does nothing. `bind` may capture `self` by reference because it is used only within this
    // call, while the handler it adds keeps its own copy.
    const Ref<PopupManager> self(pm);
    const auto bind = [&self](const Ref<Object>& button, void (PopupManager::*handler)()) {
        button->GetComponent<Button>()->onClick += [self, handler] {
            if (PopupManager* p = self.get()) (p->*handler)();
        };
    };
    bind(pm->BUTTON_OK, &PopupManager::Action_OK);
    bind(pm->BUTTON_NO, &PopupManager::Action_NO);
    bind(pm->BUTTON_LATER, &PopupManager::Action_LATER);
    bind(pm->BUTTON_CLOSE, &PopupManager::Action_CLOSE);
    bind(pm->BUTTON_RATE_IT, &PopupManager::Action_RATE_IT);
    return pm;
}

void PopupManager::OnCreate() {
    // The popup created last becomes the shared instance, and it stays hidden until ShowPopup is
    // called.
    instance = this;
    Hide();
}

bool PopupManager::IsShown() const { return panel && panel->activeSelf(); }

void PopupManager::Hide() { Show(panel, false); }

// The old parts and callbacks are cleared first, each text is set before its block is measured,
// and the panel appears only when all is in place. The callbacks are taken whatever the type, but
// only those of the buttons shown can be reached. A Rating popup does not use BODY.
void PopupManager::ShowPopup(PopupType type, const std::string& TITLE, const std::string& BODY, Action OK, Action NO,
                             Action LATER, Action CLOSE, Action RATE_IT, IconStyle iconStyle) {
    DisableAllAssets();
    // SetDelegates adds to the events, so without this flush a button would also run the callbacks
    // of the previous popup.
    FlushDelegates();
    SetDelegates(std::move(OK), std::move(NO), std::move(LATER), std::move(CLOSE), std::move(RATE_IT));

    Show(POPUP_TITLE_OBJECT, true);
    if (POPUP_TITLE) POPUP_TITLE->SetText(TITLE);
    // Long titles grow the block up to 260; the card's layout then follows the new height.
    FitBlock(POPUP_TITLE_OBJECT, POPUP_TITLE.get(), 90, 260);

    // A type of no layout would show no button, and the panel could never be closed.
    if (type != PopupType::Rating && type != PopupType::Info && type != PopupType::Question) {
        Log::Error("ShowPopup: no layout for popup type " + std::to_string(static_cast<int>(type)) +
                   "; it is shown as Info");
        type = PopupType::Info;
    }
    switch (type) {
    case PopupType::Rating:
        Show(RATING, true);
        Show(BUTTON_LATER, true);
        Show(BUTTON_RATE_IT, true);
        break;
    case PopupType::Info:
        Show(POPUP_BODY_OBJECT, true);
        if (POPUP_BODY) POPUP_BODY->SetText(BODY);
        FitBlock(POPUP_BODY_OBJECT, POPUP_BODY.get(), 60, 760);
        Show(BUTTON_OK, true);
        Show(BUTTON_CLOSE, true);
        break;
    case PopupType::Question:
        Show(POPUP_BODY_OBJECT, true);
        if (POPUP_BODY) POPUP_BODY->SetText(BODY);
        FitBlock(POPUP_BODY_OBJECT, POPUP_BODY.get(), 60, 760);
        Show(BUTTON_OK, true);
        Show(BUTTON_NO, true);
        break;
    }

    // Runs after DisableAllAssets, which has hidden the icon frame; SetIcon turns it on again only
    // when the style has a face.
    SetIcon(iconStyle);

    // Above whatever the scene put on the same canvas after the popup was built.
    Transform& t = transform();
    // A popup without a parent has no siblings to be placed above.
    if (t.parent()) t.SetSiblingIndex(t.parent()->transform().childCount());
    Show(panel, true);
}

void PopupManager::FitBlock(const Ref<Object>& block, const Text* text, float least, float most) {
    if (!block || !text) return;
    // Only the height changes; the width stays at the content width for which the lines were
    // counted.
    UiRect::Of(block.get())->sizeDelta.y = BlockHeight(*text, least, most);
}

void PopupManager::DisableAllAssets() {
    Show(BUTTON_OK, false);
    Show(BUTTON_NO, false);
    Show(BUTTON_LATER, false);
    Show(BUTTON_CLOSE, false);
    Show(BUTTON_RATE_IT, false);
    // Hiding the frame is enough here, since the faces are its children; SetIcon resets each face
    // itself.
    Show(ICON_PANEL, false);
    Show(RATING, false);
    // The slider is shared by all popups, so a rating chosen earlier would otherwise still be set
    // the next time.
    if (RATING_SLIDER) RATING_SLIDER->SetValue(0);
    Show(POPUP_TITLE_OBJECT, false);
    Show(POPUP_BODY_OBJECT, false);
}

void PopupManager::FlushDelegates() {
    OnButtonOK.Reset();
    OnButtonNO.Reset();
    OnButtonLATER.Reset();
    OnButtonCLOSE.Reset();
    OnButtonRATE_IT.Reset();
}

void PopupManager::SetDelegates(Action OK, Action NO, Action LATER, Action CLOSE, Action RATE_IT) {
    // An empty callback is not added, so its button is left with nothing to invoke and only closes
    // the popup.
    if (OK) OnButtonOK += std::move(OK);
    if (NO) OnButtonNO += std::move(NO);
    if (LATER) OnButtonLATER += std::move(LATER);
    if (CLOSE) OnButtonCLOSE += std::move(CLOSE);
    if (RATE_IT) OnButtonRATE_IT += std::move(RATE_IT);
}

void PopupManager::SetIcon(IconStyle chosenStyle) {
    Show(ICON_PANEL, false);
    Show(ICON_CONFUSED, false);
    Show(ICON_HAPPY, false);
    Show(ICON_SAD, false);
    // Stays null for NONE, and the frame then remains hidden along with the faces.
    const Ref<Object>* icon = nullptr;
    switch (chosenStyle) {
    case IconStyle::HAPPY: icon = &ICON_HAPPY; break;
    case IconStyle::CONFUSED: icon = &ICON_CONFUSED; break;
    case IconStyle::SAD: icon = &ICON_SAD; break;
    case IconStyle::NONE: break;
    }
    if (!icon) return;
    Show(ICON_PANEL, true);
    // A face is visible only when both it and its frame are shown.
    Show(*icon, true);
}

// The panel closes before the callbacks run: a callback that opens the next popup (a question
// leading to a message) must not have it hidden by this button's closing.
void PopupManager::Action_OK() {
    Hide();
    OnButtonOK.Invoke();
}

void PopupManager::Action_NO() {
    Hide();
    OnButtonNO.Invoke();
}

void PopupManager::Action_LATER() {
    Hide();
    OnButtonLATER.Invoke();
}

void PopupManager::Action_CLOSE() {
    Hide();
    OnButtonCLOSE.Invoke();
}

void PopupManager::Action_RATE_IT() {
    // The store page is opened after the callbacks, even when the caller gave none for this
    // button.
    Hide();
    OnButtonRATE_IT.Invoke();
    // Nothing of this popup from here on: a callback may have loaded a scene and freed it.
    LinkUserToStore();
}

void PopupManager::LinkUserToStore() {
    const std::string url = STORE_URL_PREFIX + BrimoGamesConstants::IDENTIFIER();
    // A false result means that the page could not be opened; it is written to the log, and the
    // player sees no further popup from here.
    if (Device::OpenURL(url)) return;
    Log::Info("Something went wrong with the link to store function:");
    Log::Error("no handler could open the store page " + url);
}

} // namespace skewer
