#pragma once
// The user interface: screen-space canvases whose elements are objects with a UiRect (anchors,
// pivot, size) and element components: text, images, buttons, sliders, toggles, input fields,
// opacity groups, masks, list and grid layouts and scroll views. Presses go to the top-most element
// under the pointer; a shown panel blocks what lies under it. Everything works headless: layout,
// text measuring, hit testing and the draw list.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/DrawList.hpp"
#include "engine/Event.hpp"
#include "engine/Input.hpp"
#include "types/Math.hpp"
#include "engine/Object.hpp"

namespace skewer {

class App;
class Canvas;
class InputField;
class LayoutGroup;
class ScrollView;
class Selectable;

// A rectangle on the screen in pixels, origin bottom-left (as the pointer's position).
struct ScreenRect {
    Vec2 min{0, 0};
    Vec2 max{0, 0};
    Vec2 size() const { return max - min; }
    Vec2 center() const { return (min + max) * 0.5f; }
    bool Empty() const { return max.x <= min.x || max.y <= min.y; }
    bool Contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    ScreenRect Intersect(const ScreenRect& o) const;
};

// Where an element sits in its parent's rectangle, in the canvas's reference units:
//  - anchorMin / anchorMax: corners of the anchor box, as fractions of the parent from its
//    bottom-left. Equal anchors pin a point; different ones stretch with the parent.
//  - sizeDelta: the size beyond the anchor box (the whole size when the anchors are one point).
//  - anchoredPosition: where the pivot sits, relative to the pivot's place in the anchor box.
//  - pivot: the point of the rectangle (fraction from its bottom-left) that is placed, and about
//    which the transform's local scale scales the element and everything under it.
// The transform's local position adds to anchoredPosition (so position tweens move UI too); its
// angle turns an image (and the images under it) about the image's centre, as a spinner turns;
// layout and presses ignore it. An object under a canvas without a UiRect fills its parent.
class UiRect : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    bool ignoreLayout = false;  // layout groups leave this element alone

    // The object's rect, added when it has none.
    static UiRect* Of(Object* object);

    UiRect& SetAnchors(Vec2 min, Vec2 max);
    // Fills the parent, `inset` reference units in from every edge.
    UiRect& Stretch(float inset = 0);
    UiRect& SetSize(Vec2 size);
    UiRect& SetPosition(Vec2 position);
    // Anchors and pivot at `anchor` (for example {0.5, 1} for the top centre), then position and size.
    UiRect& Place(Vec2 anchor, Vec2 position, Vec2 size);

    // Results of the last layout.
    const ScreenRect& rect() const { return rect_; }
    // The centre in screen pixels, origin bottom-left, ready for a scripted tap.
    Vec2 ScreenCenter() const { return rect_.center(); }
    // Screen pixels per reference unit, every local scale above included.
    Vec2 scale() const { return scale_; }
    // The size in reference units.
    Vec2 size() const;

private:
    friend class UiSystem;
    ScreenRect rect_;
    Vec2 scale_{1, 1};
};

// The root of a screen-space UI tree. It fills the window and scales its reference resolution to
// the window: by width (match 0), by height (match 1), or a geometric blend in between. Canvases
// paint in sortingOrder (higher in front), then creation order. A canvas under another canvas is
// laid out as a plain element of the outer one.
class Canvas : public Component {
public:
    Vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;
    // Lays out in the main camera's stage (Camera::stageAspect) rather than the whole screen, so
    // the screen keeps its shape in a window of any other shape.
    bool fitStage = false;
    // With fitStage: the canvas reaches the window's top and bottom edges in a window taller than
    // the stage (its scale stays the stage's), so a top bar sits at the window's top.
    bool reachWindowEdges = false;

    float scaleFactor() const { return scaleFactor_; }  // as of the last layout
    static float ScaleFactorFor(Vec2 screen, Vec2 reference, float match);

protected:
    void OnCreate() override;

private:
    friend class UiSystem;
    float scaleFactor_ = 1;
    std::uint64_t order_ = 0;
};

// Something drawn: a colour tint (the object's worldOpacity() multiplies into alpha) and whether
// it takes presses.
class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;

protected:
    Graphic() = default;
};

// A picture (or a solid rectangle without a sprite) filling the element, optionally partly shown:
// horizontal, vertical or radial fill of `fillAmount` (the countdown ring is a radial fill).
// The UI's image element; `Image` itself is the picture a sprite carries.
class UiImage : public Graphic {
public:
    SpriteRef sprite;
    FillMode fillMode = FillMode::None;
    float fillAmount = 1;
    bool fillClockwise = true;
    bool preserveAspect = false;  // fit the sprite's proportions inside the rectangle
    // A sprite with a border draws sliced: its corners keep their painted size (`sliceScale`
    // reference units per picture pixel) however large the element, so rounded buttons and
    // bordered panels are never stretched.
    float sliceScale = 1;
};

enum class TextVAlign { Top, Middle, Bottom };

// A label in the body face (DejaVu Sans) or the display face. fontSize is in reference units. Without wrap, lines break only at "\n"
// and long lines overflow; with wrap they also break between words to fit the width. Texts take no
// presses unless raycastTarget is set.
class Text : public Graphic {
public:
    Text() { raycastTarget = false; }

    std::string text;
    int fontSize = 36;
    TextAlign alignment = TextAlign::Center;
    TextVAlign verticalAlignment = TextVAlign::Middle;
    bool bold = false;
    bool wrap = false;
    FontFace face = FontFace::Body;
    // In reference units: an outline around the glyphs and a soft shadow under them; a clear
    // colour draws neither.
    float outline = 0;
    Color outlineColor = Color::Clear();
    Vec2 shadowOffset{0, 0};  // x right, y down
    Color shadowColor = Color::Clear();
    // Every digit takes the cell of the widest digit, centred in it, so that a counting number
    // (a countdown, a score) keeps its width and its digits their places.
    bool fixedDigits = false;

    void SetText(std::string value) { text = std::move(value); }
    // The pixel size the face is drawn at under `scale` screen pixels per reference unit: never
    // under 10 pixels in the smallest window (but a face growing in from nothing stays tiny).
    static int PixelsAt(int fontSize, float scale);
    // In reference units: the widest line without wrapping, and the height as drawn at the
    // current width (wrapped when wrap is set).
    float preferredWidth() const;
    float preferredHeight() const;
    // The lines as laid out at a font size in pixels and a width in pixels, with their widths.
    struct Lines {
        std::vector<std::string> text;
        std::vector<float> widths;
    };
    const Lines& LinesFor(int pixelSize, float widthPixels) const;
    // The width of one line in pixels at a font size in pixels (with fixedDigits, as the cells
    // add up), and the width of the cell of its character at `offset`.
    float LineWidth(const std::string& line, int pixelSize) const;
    float CellWidth(const std::string& line, std::size_t offset, std::size_t length, int pixelSize) const;

private:
    mutable Lines lines_;
    mutable std::string cachedText_;
    mutable int cachedSize_ = -1;
    mutable float cachedWidth_ = -1;
    mutable bool cachedWrap_ = false;
    mutable bool cachedBold_ = false;
    mutable FontFace cachedFace_ = FontFace::Body;
    mutable bool cachedFixedDigits_ = false;
};

// Something that takes presses: interactable unless switched off here or by an OpacityGroup
// above it. Its target graphic (by default the image on its object) is tinted while pressed and
// while not interactable.
class Selectable : public Component {
public:
    bool interactable = true;
    Ref<Graphic> targetGraphic;
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    bool IsInteractable() const;
    bool isPressed() const { return pressed_; }
    // The tint for a graphic of this object: white unless pressed or not interactable.
    Color TintFor(const Graphic* graphic) const;

protected:
    friend class UiSystem;
    virtual void OnPointerDown(Vec2) {}
    virtual void OnPointerDrag(Vec2) {}
    // A press and release over this element.
    virtual void OnPointerClick() {}
    // Before its children are laid out.
    virtual void OnLayout() {}
    // Keeps the pointer while it moves (a scroll view around it does not take over).
    virtual bool keepsDrag() const { return false; }

private:
    bool pressed_ = false;
};

// Fires onClick when the pointer goes down and comes up over it.
class Button : public Selectable {
public:
    Event<> onClick;

protected:
    void OnPointerClick() override;
};

// An on/off switch that flips on click. `graphic` is shown while on, `offGraphic` while off.
class Toggle : public Selectable {
public:
    Event<bool> onValueChanged;
    Ref<Object> graphic;
    Ref<Object> offGraphic;

    bool isOn() const { return isOn_; }
    // Notifies onValueChanged when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);

protected:
    void OnCreate() override;
    void OnPointerClick() override;

private:
    void SyncGraphics();
    bool isOn_ = true;
};

// A value between minValue and maxValue set by pressing or dragging along its width (left is
// min). fillRect is stretched from the left edge to the value; handleRect is centred on it (in its
// own parent's width, so a handle can be kept inside the bar). A slider of whole numbers over one
// step (0 and 1) is a switch: a tap anywhere on it flips it, a drag sets it where it is let go.
class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    Ref<UiRect> fillRect;
    Ref<UiRect> handleRect;

    float value() const { return value_; }
    // Clamped to the range (and rounded with wholeNumbers); notifies when the value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float normalizedValue() const;
    bool isSwitch() const;

protected:
    void OnPointerDown(Vec2 screen) override;
    void OnPointerDrag(Vec2 screen) override;
    void OnPointerClick() override;
    void OnLayout() override;
    bool keepsDrag() const override { return true; }

private:
    float Clamp(float v) const;
    void SetFromPointer(Vec2 screen);
    float value_ = 0;
    Vec2 downAt_{0, 0};
    bool dragged_ = false;
};

enum class ContentType { Standard, Email, Number };

// A one-line text field. A press focuses it (the backend starts text input); typed text is
// filtered by the content type (Email: no spaces; Number: digits only) and cut at the character
// limit (in characters; 0: none). Backspace removes the last character; Paste types the
// clipboard. SelectAll selects the whole text: typing or pasting then replaces it and Backspace
// clears it. Enter, or a press elsewhere, ends editing (onEndEdit); Enter then also raises
// onSubmit. The text shows in textComponent, as asterisks for a password; the placeholder shows
// while the text is empty. Text longer than the field scrolls sideways inside it (its parent clips
// it when that has a Mask): while editing its end stays in view with the caret, otherwise its start.
class InputField : public Selectable {
public:
    Ref<Text> textComponent;
    Ref<Text> placeholder;
    ContentType contentType = ContentType::Standard;
    bool password = false;
    int characterLimit = 0;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    Event<const std::string&> onSubmit;

    const std::string& text() const { return text_; }
    // The whole text is selected (Ctrl+A while editing).
    bool allSelected() const { return allSelected_; }
    // Selects the whole text, as Ctrl+A does: what is typed or pasted next replaces it. Editing
    // that ends drops the selection.
    void SelectAll() { allSelected_ = !text_.empty(); }
    // Filtered and limited like typing; notifies onValueChanged when the text changes.
    void SetText(std::string value);
    void SetTextWithoutNotify(std::string value);
    bool isFocused() const;
    void ActivateInputField();
    // Ends editing: stops text input and raises onEndEdit.
    void DeactivateInputField();

    // What typing `typed` into `current` gives under these rules.
    std::string Accept(const std::string& current, const std::string& typed) const;

protected:
    friend class UiSystem;
    void OnPointerDown(Vec2 screen) override;
    void OnLayout() override;
    void OnDisable() override;

private:
    void Type(const std::string& typed);
    void Backspace();
    // Moves the shown text sideways so the part that matters is inside the field.
    void ScrollText(Text& shown);
    std::string text_;
    bool allSelected_ = false;
};

// Multiplies its alpha (the object's opacity) into everything below it, and can make everything
// below it not interactable, or let presses pass through it.
class OpacityGroup : public Component {
public:
    bool interactable = true;
    bool blocksRaycasts = true;
    float alpha() const { return object().opacity; }
    void SetAlpha(float a) { object().opacity = a; }
};

// Clips everything below it to its rectangle, for drawing and for presses.
class Mask : public Component {
public:
    bool showMaskGraphic = true;  // draw the mask's own image
};

enum class ChildAlignment { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

struct Padding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

// Places the shown children of its object (those with a UiRect that do not ignore layout), in
// reference units, by setting their anchors to its top-left corner, their position and size.
// With fitContent its own size along its axis (the height for grids) follows the children; its
// anchors should not stretch along that axis.
class LayoutGroup : public Component {
public:
    Padding padding;
    ChildAlignment childAlignment = ChildAlignment::UpperLeft;
    bool fitContent = false;

protected:
    friend class UiSystem;
    LayoutGroup() = default;
    struct Slot {
        UiRect* rect;
        Vec2 size;  // wanted size (fitted groups report their fitted size)
    };
    // Child rectangles (x right, y down from the inner top-left corner), given the inner size.
    virtual void Arrange(std::vector<Slot>& slots, Vec2 inner, std::vector<ScreenRect>& out) const = 0;
    // The content size including padding; only the fitted axis is used.
    virtual Vec2 ContentSize(const std::vector<Slot>& slots, Vec2 ownSize) const = 0;
    virtual bool FitsHeight() const { return true; }
    // Where free space goes: 0 all after the children, 0.5 split, 1 all before them.
    float AlignX() const { return static_cast<float>(static_cast<int>(childAlignment) % 3) * 0.5f; }
    float AlignY() const { return static_cast<float>(static_cast<int>(childAlignment) / 3) * 0.5f; }
};

// A row or column of children with spacing. Force-expand along the axis shares the free length
// equally; across the axis it makes every child as wide (or tall) as the group.
class LinearLayout : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

protected:
    explicit LinearLayout(bool vertical) : vertical_(vertical) {}
    void Arrange(std::vector<Slot>& slots, Vec2 inner, std::vector<ScreenRect>& out) const override;
    Vec2 ContentSize(const std::vector<Slot>& slots, Vec2 ownSize) const override;
    bool FitsHeight() const override { return vertical_; }

private:
    bool vertical_;
};

class VerticalLayout : public LinearLayout {
public:
    VerticalLayout() : LinearLayout(true) { childForceExpandWidth = true; }
};

class HorizontalLayout : public LinearLayout {
public:
    HorizontalLayout() : LinearLayout(false) { childForceExpandHeight = true; }
};

// Cells of one size, row by row from the top-left; constraintColumns fixes the column count
// (0: as many as fit the width).
class GridLayout : public LayoutGroup {
public:
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    int constraintColumns = 0;

protected:
    void Arrange(std::vector<Slot>& slots, Vec2 inner, std::vector<ScreenRect>& out) const override;
    Vec2 ContentSize(const std::vector<Slot>& slots, Vec2 ownSize) const override;

private:
    int Columns(float innerWidth, std::size_t count) const;
};

// A window onto `content` (a descendant, usually a fitted list): it clips everything below it to
// its rectangle, keeps the content's top-left edge at its own, moved by the scroll offset, and
// scrolls when the pointer is dragged inside it (a press that turns into a drag clicks nothing).
// The offset is clamped to the content's overflow.
class ScrollView : public Component {
public:
    Ref<UiRect> content;
    bool vertical = true;
    bool horizontal = false;

    // Vertical: 1 at the top, 0 at the bottom. Horizontal: 0 at the left, 1 at the right.
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float position);
    // Reference units scrolled: down (y) and right (x) from the start; clamped at layout.
    Vec2 scrollOffset() const { return offset_; }
    void SetScrollOffset(Vec2 offset);
    // The largest offset the content allows, as of the last layout.
    Vec2 maxScrollOffset() const { return maxOffset_; }

private:
    friend class UiSystem;
    void DragBy(Vec2 screenDelta, Vec2 scale);
    Vec2 offset_{0, 0};
    Vec2 maxOffset_{0, 0};
    float pendingVertical_ = -1;
    float pendingHorizontal_ = -1;
};

// The app's UI: lays out every canvas, routes the pointer and typed text, and paints.
class UiSystem {
public:
    explicit UiSystem(App& app);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;

    // Routes this frame's input events to the elements, in order (before Update). Click handlers
    // run inside, synchronously. Presses hit the last layout (what the last frame showed); it is
    // made afresh first only when it cannot be what shows: none yet, a new scene, a new screen
    // size, or a handler that ran since.
    void ProcessInput(const std::vector<InputEvent>& events, const InputState& state);
    // Lays out every shown canvas for the current screen size. The frame does so once, before it
    // draws; call it after changing elements outside a frame.
    void Layout();
    // The pointer's top-most hit (as of the last ProcessInput) is a UI element, or this frame's
    // press went to one.
    bool IsPointerOverUi() const { return pointerOverUi_; }
    // A key of this frame went to a field or to the button with the keyboard focus.
    bool IsKeyTaken() const { return keyTaken_; }
    // The element that Enter presses: moved by Tab and the arrow keys, drawn with a frame, and
    // dropped when the pointer goes down or the element stops taking presses.
    Selectable* keyboardFocus() const { return keyFocus_.get(); }
    // Appends every visible element of the last layout in painting order (after the world's
    // commands).
    void AppendDrawCommands(DrawList& out);

    // The top-most element under a screen point (origin bottom-left) that takes presses, by the
    // last layout; null when none.
    Object* Raycast(Vec2 screen) const;
    InputField* focusedField() const { return focused_.get(); }

private:
    friend class Canvas;
    friend class InputField;
    struct Item {
        Ref<Object> object;
        ScreenRect rect;
        Vec2 scale;
        ScreenRect clip;
        bool hasClip;
        bool blocksRaycasts;
    };
    struct Walk {
        ScreenRect clip;
        bool hasClip;
        bool blocksRaycasts;
    };
    struct Scrolling {
        ScrollView* view;
        ScreenRect rect;
        Vec2 scale;
    };
    void Register(Canvas* canvas);
    void LayoutObject(Object& object, const ScreenRect& parentRect, Vec2 parentScale, const Walk& walk,
                      const ScreenRect* forced);
    void LayoutChildren(Object& parent, const ScreenRect& rect, Vec2 scale, const Walk& walk, const LayoutGroup* layout);
    // Borrows the slot and cell lists of the next nesting level for one layout group.
    struct Scratch {
        explicit Scratch(UiSystem& ui);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        UiSystem& ui_;
        std::vector<LayoutGroup::Slot>* slots;
        std::vector<ScreenRect>* cells;
    };
    void CollectSlots(const Object& parent, std::vector<LayoutGroup::Slot>& out);
    Vec2 FittedSize(const Object& object, const UiRect& rect, const LayoutGroup& layout);
    Object* Hit(Vec2 screen);
    void PressKey(skewer::Key key);
    void FocusNextField(InputField* from);
    // Moves the keyboard focus one pressable element on (or back), in painting order.
    void MoveKeyFocus(int step);
    bool Pressable(Selectable& s) const;
    void AppendKeyFocus(DrawList& out) const;
    void PointerDown(Vec2 position, Object* hit);
    void PointerMove(Vec2 position);
    void PointerUp(Vec2 position);
    void Focus(InputField* field);
    void Unfocus(InputField* field, bool endEdit);
    void AppendImage(const Item& item, const UiImage* image, const Selectable* selectable, float opacity,
                     DrawList& out) const;
    void AppendText(const Item& item, const Text& text, Color tint, DrawList& out) const;
    void AppendCaret(const Item& item, const InputField& field, DrawList& out) const;

    App& app_;
    std::vector<Ref<Canvas>> canvases_;
    std::uint64_t nextCanvasOrder_ = 1;
    std::vector<Item> items_;  // painting order, rebuilt by every layout
    std::vector<Scrolling> scrollStack_;
    std::vector<Canvas*> rootScratch_;
    // Deques: a deeper level added while an outer one holds its lists must not move them.
    std::deque<std::vector<LayoutGroup::Slot>> slotPool_;
    std::deque<std::vector<ScreenRect>> cellPool_;
    std::size_t scratchDepth_ = 0;
    float screenWidth_ = 0;
    float screenHeight_ = 0;
    bool stale_ = true;  // the last layout may not be what shows
    bool pressTaken_ = false;
    Event<const std::string&, int>::Subscription sceneLoads_;

    Ref<Selectable> pressed_;
    Ref<ScrollView> dragScroll_;
    bool tracking_ = false;
    bool dragging_ = false;
    Vec2 downPosition_{0, 0};
    Vec2 lastPosition_{0, 0};
    Ref<InputField> focused_;
    bool pointerOverUi_ = false;
    bool keyTaken_ = false;
    Ref<Selectable> keyFocus_;
};

// Building screens from code. A parent is an object or any component of one.
struct UiParent {
    UiParent(Object* o) : object(o) {}
    UiParent(const Component* c) : object(c ? &c->object() : nullptr) {}
    Object* object;
};

class Ui {
public:
    // A root canvas (with a UiRect) of the given reference size and width-or-height match.
    static Canvas* CreateCanvas(App& app, std::string name, Vec2 referenceSize = {1080, 1920}, float match = 0.5f,
                                int sortingOrder = 0);
    // An element with only a UiRect, centred, of the given size.
    static UiRect* CreateElement(UiParent parent, std::string name, Vec2 size = {100, 100});
    // A full-size image that blocks presses to everything under it.
    static UiImage* CreatePanel(UiParent parent, std::string name, Color color);
    static UiImage* CreateImage(UiParent parent, std::string name, SpriteRef sprite, Vec2 size, Color color = Color::White());
    static Text* CreateText(UiParent parent, std::string name, std::string text, int fontSize,
                            Color color = Color::White(), Vec2 size = {600, 100});
    // An image with a Button and a full-size label child named "Label".
    static Button* CreateButton(UiParent parent, std::string name, std::string label, Vec2 size = {400, 120},
                                Color color = Color::White(), std::function<void()> onClick = {});
    // A box with a "Checkmark" child shown while on.
    static Toggle* CreateToggle(UiParent parent, std::string name, bool isOn, Vec2 size = {80, 80});
    // A bar with "Fill" and "Handle" children.
    static Slider* CreateSlider(UiParent parent, std::string name, float minValue, float maxValue, float value,
                                Vec2 size = {500, 60});
    // A box with a clipping "TextArea" child holding "Text" and "Placeholder".
    static InputField* CreateInputField(UiParent parent, std::string name, std::string placeholder,
                                        Vec2 size = {700, 110}, int fontSize = 40);
    // A clipped view with a "Content" child: top-stretched, a fitted vertical list.
    static ScrollView* CreateScrollView(UiParent parent, std::string name, Vec2 size, Color background = Color::Clear());
};

} // namespace skewer
