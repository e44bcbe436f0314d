/*
 * Builds screen elements from code, with their components and child objects wired together.
 * CreateCanvas makes a root; the other builders go through CreateElement, which returns null
 * without a parent, and they pass that null on to the caller. Composite widgets add their own
 * components first, then build children with the same functions and keep references to them.
 * Starting values are set through the calls that do not notify, so building a widget raises no
 * change event.
 */
#include <algorithm>

#include "engine/App.hpp"
#include "types/Log.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

// Dark text on light fills, light text on dark ones.
Color LabelColorOn(Color fill) {
    // Green weighs most, as it looks brightest: pure green gives 0.587, just under the limit, and
    // gets white text, while yellow gives 0.886 and gets dark text.
    const float luminance = 0.299f * fill.r + 0.587f * fill.g + 0.114f * fill.b;
    return luminance > 0.6f ? Color::Hex(0x202020) : Color::White();
}

} // namespace

Canvas* Ui::CreateCanvas(App& app, std::string name, Vec2 referenceSize, float match, int sortingOrder) {
    Object* o = app.CreateObject(std::move(name));
    UiRect::Of(o)->Stretch();
    auto* canvas = o->AddComponent<Canvas>();
    canvas->referenceResolution = referenceSize;
    canvas->matchWidthOrHeight = match;
    canvas->sortingOrder = sortingOrder;
    return canvas;
}

UiRect* Ui::CreateElement(UiParent parent, std::string name, Vec2 size) {
    if (!parent.object) {
        Log::Error("a UI element needs a parent: " + name);
        return nullptr;
    }
    Object* o = parent.object->app().CreateObject(std::move(name), parent.object);
    UiRect* rect = UiRect::Of(o);
    rect->SetSize(size);
    return rect;
}

UiImage* Ui::CreatePanel(UiParent parent, std::string name, Color color) {
    UiRect* rect = CreateElement(parent, std::move(name));
    if (!rect) return nullptr;
    rect->Stretch();
    auto* image = rect->object().AddComponent<UiImage>();
    image->color = color;
    image->raycastTarget = true;
    return image;
}

UiImage* Ui::CreateImage(UiParent parent, std::string name, SpriteRef sprite, Vec2 size, Color color) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    auto* image = rect->object().AddComponent<UiImage>();
    // A null sprite gives a solid rectangle, which is how the checkmark, the fill and the handle
    // are made.
    image->sprite = std::move(sprite);
    image->color = color;
    return image;
}

Text* Ui::CreateText(UiParent parent, std::string name, std::string text, int fontSize, Color color, Vec2 size) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    auto* label = rect->object().AddComponent<Text>();
    label->text = std::move(text);
    label->fontSize = fontSize;
    label->color = color;
    return label;
}

Button* Ui::CreateButton(UiParent parent, std::string name, std::string label, Vec2 size, Color color,
                         std::function<void()> onClick) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    Object& o = rect->object();
    o.AddComponent<UiImage>()->color = color;
    auto* button = o.AddComponent<Button>();
    // Two fifths of the height, but at least 12: a button 120 high gets 48, and one 20 high gets
    // 12 instead of 8.
    const int fontSize = std::max(12, static_cast<int>(size.y * 0.4f));
    // Text leaves raycastTarget off, so the label does not take presses in front of the button's
    // image.
    if (Text* text = CreateText(&o, "Label", std::move(label), fontSize, LabelColorOn(color)))
        UiRect::Of(&text->object())->Stretch(8);
    // An empty std::function throws when called, so it is not added.
    if (onClick) button->onClick += std::move(onClick);
    return button;
}

Toggle* Ui::CreateToggle(UiParent parent, std::string name, bool isOn, Vec2 size) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    Object& o = rect->object();
    o.AddComponent<UiImage>()->color = Color::White();
    auto* toggle = o.AddComponent<Toggle>();
    if (UiImage* check = CreateImage(&o, "Checkmark", nullptr, size, Color::Hex(0x2E9E48))) {
        // The inset is a fifth of the shorter side: a box of 80 by 80 keeps 16 free at each edge,
        // for a mark of 48 by 48.
        UiRect::Of(&check->object())->Stretch(std::min(size.x, size.y) * 0.2f);
        check->raycastTarget = false;
        toggle->graphic = &check->object();
    }
    // Must follow the assignment of graphic: SyncGraphics shows or hides the mark here, and an
    // earlier call would find nothing to switch.
    toggle->SetIsOnWithoutNotify(isOn);
    return toggle;
}

Slider* Ui::CreateSlider(UiParent parent, std::string name, float minValue, float maxValue, float value, Vec2 size) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    Object& o = rect->object();
    o.AddComponent<UiImage>()->color = Color::Hex(0x555555);
    auto* slider = o.AddComponent<Slider>();
    slider->minValue = minValue;
    slider->maxValue = maxValue;
    // With a size of 0 the fill covers just the anchor box that Slider::OnLayout gives it, from
    // the left edge to the value at full height.
    if (UiImage* fill = CreateImage(&o, "Fill", nullptr, {0, 0}, Color::Hex(0x2E9E48))) {
        fill->raycastTarget = false;
        slider->fillRect = UiRect::Of(&fill->object());
    }
    // Slider::OnLayout gives the handle anchors that share one x but span the full height, so the
    // second number adds to the bar's height: in a bar 60 high the handle is 60 wide and 60 + 24 =
    // 84 high.
    if (UiImage* handle = CreateImage(&o, "Handle", nullptr, {size.y, size.y * 0.4f}, Color::White())) {
        slider->handleRect = UiRect::Of(&handle->object());
    }
    // Must follow the limits, since the value is clamped to them: the default range of 0 to 1
    // would cut a 5 down to 1. wholeNumbers is still off here, so a caller that turns it on later
    // keeps the unrounded value_ until the next set.
    slider->SetValueWithoutNotify(value);
    return slider;
}

InputField* Ui::CreateInputField(UiParent parent, std::string name, std::string placeholder, Vec2 size, int fontSize) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    Object& o = rect->object();
    o.AddComponent<UiImage>()->color = Color::White();
    auto* field = o.AddComponent<InputField>();
    // The words sit in an area inside the box's margin that clips them: a long text scrolls there.
    UiRect* area = CreateElement(&o, "TextArea");
    // CreateElement returns null only for a missing parent, and o exists, so area is used without
    // a check.
    area->Stretch(20);
    area->object().AddComponent<Mask>()->showMaskGraphic = false;
    if (Text* text = CreateText(area, "Text", "", fontSize, Color::Hex(0x202020))) {
        UiRect::Of(&text->object())->Stretch();
        text->alignment = TextAlign::Left;
        field->textComponent = text;
    }
    if (Text* hint = CreateText(area, "Placeholder", std::move(placeholder), fontSize, Color::Hex(0x909090))) {
        UiRect::Of(&hint->object())->Stretch();
        hint->alignment = TextAlign::Left;
        field->placeholder = hint;
    }
    return field;
}

ScrollView* Ui::CreateScrollView(UiParent parent, std::string name, Vec2 size, Color background) {
    UiRect* rect = CreateElement(parent, std::move(name), size);
    if (!rect) return nullptr;
    Object& o = rect->object();
    o.AddComponent<UiImage>()->color = background;
    auto* view = o.AddComponent<ScrollView>();
    if (UiRect* content = CreateElement(&o, "Content", {0, 0})) {
        // The anchors span the view's top edge, so a size of 0 makes the content as wide as the
        // view. With the pivot at the top centre the top edge stays in place, and the fitted list
        // grows downwards as children are added.
        content->SetAnchors({0, 1}, {1, 1});
        content->pivot = {0.5f, 1};
        content->object().AddComponent<VerticalLayout>()->fitContent = true;
        view->content = content;
    }
    return view;
}

} // namespace skewer
