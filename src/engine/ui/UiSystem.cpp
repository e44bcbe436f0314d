/*
 * Lays out canvases, sends input to their elements and turns them into draw commands. Layout walks
 * each root canvas from parent to child and records the elements in painting order in items_; hit
 * tests read that list backwards, key focus and painting read it forwards. Handlers that may
 * change the tree mark the layout stale, and the next press or focus move makes it afresh before
 * using positions. Rectangles are kept with y up from the bottom of the screen and are flipped
 * when draw commands are built.
 */
#include <algorithm>
#include <cmath>

#include "engine/App.hpp"
#include "engine/ui/Fonts.hpp"
#include "engine/Time.hpp"
#include "engine/render/Render.hpp"
#include "engine/ui/Ui.hpp"

namespace skewer {
namespace {

// Screen pixels the pointer moves before a press inside a scroll view becomes a drag.
constexpr float DRAG_THRESHOLD = 10;

// The UI components of one object that steer layout, clipping and presses (enabled ones only).
// Object lookups are remembered per object, so this compares a few pointers.
struct Parts {
    UiRect* rect = nullptr;
    LayoutGroup* layout = nullptr;
    Selectable* selectable = nullptr;
    ScrollView* scroll = nullptr;
    Mask* mask = nullptr;
    OpacityGroup* group = nullptr;
};

// Null passes through, so a missing component and a disabled one look the same to callers.
template <class T>
T* Enabled(T* c) {
    return c && c->enabled() ? c : nullptr;
}

Parts PartsOf(const Object& o) {
    Parts p;
    // Taken as found, without the enabled check the other parts get.
    p.rect = o.GetComponent<UiRect>();
    p.layout = Enabled(o.GetComponent<LayoutGroup>());
    p.selectable = Enabled(o.GetComponent<Selectable>());
    p.scroll = Enabled(o.GetComponent<ScrollView>());
    p.mask = Enabled(o.GetComponent<Mask>());
    p.group = Enabled(o.GetComponent<OpacityGroup>());
    return p;
}

// Starts at the parent, so a canvas does not count itself. Layout uses this to leave out nested
// canvases, which their parent's walk reaches anyway; as roots too they would be laid out twice.
bool HasCanvasAbove(const Object& o) {
    for (const Object* p = o.transform().parent(); p; p = p->transform().parent())
        if (p->GetComponent<Canvas>()) return true;
    return false;
}

// Turning raycastTarget off is not enough to let presses through: an enabled Selectable or
// ScrollView on the same object still takes them.
bool TakesPresses(const Object& o) {
    if (const Graphic* g = Enabled(o.GetComponent<Graphic>()); g && g->raycastTarget) return true;
    return Enabled(o.GetComponent<Selectable>()) || Enabled(o.GetComponent<ScrollView>());
}

// The nearest element at or above `hit`, up to its canvas, that has a component of type T.
template <class T>
T* NearestAbove(Object& hit) {
    // The canvas object is tested before the walk stops, so a component on the canvas itself is
    // found, but nothing beyond it. Disabled components are passed over and the search goes on
    // upwards.
    for (Object* o = &hit; o; o = o->transform().parent()) {
        if (T* t = Enabled(o->GetComponent<T>())) return t;
        if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// The element that handles a press on `hit`; a handler that is not interactable swallows it.
Selectable* PressHandlerOf(Object& hit) {
    Selectable* s = NearestAbove<Selectable>(hit);
    return s && s->IsInteractable() ? s : nullptr;
}

int TextPixels(int fontSize, float scale) { return Text::PixelsAt(fontSize, scale); }

// The turn of a UI element: its own angle and those of the elements above it, up to its canvas.
float UiAngle(const Object& o) {
    // Angles add up: an element at 10 inside a parent at 20 is drawn at 30. Layout leaves angles
    // out, so the rect and its hit area stay upright.
    float angle = 0;
    for (const Object* p = &o; p; p = p->transform().parent()) {
        angle += p->transform().localAngle;
        if (p->GetComponent<Canvas>()) break;
    }
    return angle;
}

Color Multiply(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// A negative size, as from a negative local scale, still ends with min below max: min 10 and size
// -4 give 6..10.
ScreenRect Normalized(Vec2 min, Vec2 size) {
    ScreenRect r{min, min + size};
    if (r.max.x < r.min.x) std::swap(r.max.x, r.min.x);
    if (r.max.y < r.min.y) std::swap(r.max.y, r.min.y);
    return r;
}

// The share of the spare height that goes above the text. With 60 to spare, Top leaves 0 above it,
// Middle 30 and Bottom 60. The last return covers values outside the enum.
float VerticalFraction(TextVAlign a) {
    switch (a) {
        case TextVAlign::Top: return 0;
        case TextVAlign::Middle: return 0.5f;
        case TextVAlign::Bottom: return 1;
    }
    return 0.5f;
}

} // namespace

UiSystem::UiSystem(App& app) : app_(app) {
    // A new scene was never laid out, so presses in its first frame need a layout of their own.
    sceneLoads_ = app_.sceneLoaded += [this](const std::string&, int) { stale_ = true; };
}

// The handler captures this, so it must be removed before the system goes; app_ therefore has to
// outlive it.
UiSystem::~UiSystem() { app_.sceneLoaded -= sceneLoads_; }

// A canvas already in the list keeps its number and place. The number decides between canvases of
// equal sortingOrder in Layout.
void UiSystem::Register(Canvas* canvas) {
    for (const auto& c : canvases_)
        if (c.get() == canvas) return;
    canvas->order_ = nextCanvasOrder_++;
    canvases_.emplace_back(canvas);
}

// ---- layout ----

void UiSystem::CollectSlots(const Object& parent, std::vector<LayoutGroup::Slot>& out) {
    // Inactive children, those without a UiRect and those that ignore layout get no slot, so a
    // slot's index is not the child's index.
    for (Object* child : parent.transform().children()) {
        if (!child->activeSelf()) continue;
        const Parts p = PartsOf(*child);
        if (!p.rect || p.rect->ignoreLayout) continue;
        Vec2 size = p.rect->sizeDelta;
        if (p.layout && p.layout->fitContent) {
            // A child that fits its own content is measured from its children first, so the parent
            // arranges it by the size it is about to have, not by last frame's sizeDelta. This
            // recurses through nested groups, one Scratch per level.
            const Vec2 fitted = FittedSize(*child, *p.rect, *p.layout);
            (p.layout->FitsHeight() ? size.y : size.x) = p.layout->FitsHeight() ? fitted.y : fitted.x;
        }
        out.push_back({p.rect, size});
    }
}

// Slot and cell lists for the layout groups being laid out, one pair per nesting level, kept from
// frame to frame so that a steady layout allocates nothing.
UiSystem::Scratch::Scratch(UiSystem& ui) : ui_(ui) {
    // The pools grow only when the nesting goes deeper than before; otherwise the pair at this
    // depth is cleared and used again.
    if (ui_.scratchDepth_ == ui_.slotPool_.size()) {
        ui_.slotPool_.emplace_back();
        ui_.cellPool_.emplace_back();
    }
    const std::size_t depth = ui_.scratchDepth_++;
    slots = &ui_.slotPool_[depth];
    cells = &ui_.cellPool_[depth];
    slots->clear();
    cells->clear();
}

// Gives the level back, so scratches must end in the reverse order of their making. Keeping them
// as locals ensures that.
UiSystem::Scratch::~Scratch() { --ui_.scratchDepth_; }

Vec2 UiSystem::FittedSize(const Object& object, const UiRect& rect, const LayoutGroup& layout) {
    Scratch scratch(*this);
    CollectSlots(object, *scratch.slots);
    // An empty rect, as before the first layout, says nothing about the element's size, so
    // sizeDelta stands in for it.
    const Vec2 own = rect.rect().Empty() ? rect.sizeDelta : rect.size();
    return layout.ContentSize(*scratch.slots, own);
}

void UiSystem::Layout() {
    // Cleared before the walk, so that a mark set by a hook while the walk runs is kept for the
    // next check.
    stale_ = false;
    items_.clear();
    scrollStack_.clear();
    // Empty refs go here, which is why the loop below uses its canvases without a null check.
    std::erase_if(canvases_, [](const Ref<Canvas>& c) { return !c; });
    const float width = static_cast<float>(app_.backend().ScreenWidth());
    const float height = static_cast<float>(app_.backend().ScreenHeight());
    screenHeight_ = height;
    screenWidth_ = width;

    std::vector<Canvas*>& roots = rootScratch_;
    roots.clear();
    for (const auto& ref : canvases_) {
        Canvas* c = ref.get();
        if (c->isActiveAndEnabled() && !c->object().destroyRequested() && !HasCanvasAbove(c->object()))
            roots.push_back(c);
    }
    // Creation order breaks ties, so a plain sort is stable (std::stable_sort would take a buffer
    // from the heap every frame).
    std::sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder != b->sortingOrder ? a->sortingOrder < b->sortingOrder : a->order_ < b->order_;
    });
    const ScreenRect screen{{0, 0}, {width, height}};
    const Camera* camera = Camera::main();
    // Without a main camera, a canvas that fits the stage gets the whole screen.
    const ScreenRect stage = camera ? ScreenRect{camera->stageMin(), camera->stageMax()} : screen;
    for (Canvas* canvas : roots) {
        ScreenRect area = canvas->fitStage ? stage : screen;
        const float s = Canvas::ScaleFactorFor(area.size(), canvas->referenceResolution, canvas->matchWidthOrHeight);
        canvas->scaleFactor_ = s;
        // Only the height grows, and only after the scale is fixed, so elements gain room but keep
        // their size. A stage 900 high in a window 1000 high gives an area 1000 high with the
        // scale worked out for 900.
        if (canvas->fitStage && canvas->reachWindowEdges) {
            area.min.y = screen.min.y;
            area.max.y = screen.max.y;
        }
        // The canvas gets its rect forced on it, so its own anchors, position and local scale play
        // no part.
        LayoutObject(canvas->object(), area, {s, s}, Walk{screen, false, true}, &area);
    }
}

// Settles one element's rect and scale, records it in items_ and goes on to its children. The
// parent is recorded before its children, so it is painted under them and a hit test meets it
// after them. An object without a UiRect hands its parent's rect and scale on unchanged.
void UiSystem::LayoutObject(Object& o, const ScreenRect& parentRect, Vec2 parentScale, const Walk& walk,
                            const ScreenRect* forced) {
    const Parts p = PartsOf(o);
    Walk own = walk;
    // Once a group turns raycasts off, nothing below it can turn them on again.
    if (p.group && !p.group->blocksRaycasts) own.blocksRaycasts = false;

    ScreenRect rect = parentRect;
    Vec2 scale = parentScale;
    if (forced) {
        rect = *forced;
    } else if (p.rect) {
        UiRect& r = *p.rect;
        const Vec2 parentSize = parentRect.size();
        if (p.layout && p.layout->fitContent) {
            // The element's own size along the group's axis follows its children. Under a parent
            // scaled to nothing (a panel about to grow in) a stretched span cannot be measured;
            // the size is left as it was.
            const bool height = p.layout->FitsHeight();
            const float fitted = height ? FittedSize(o, r, *p.layout).y : FittedSize(o, r, *p.layout).x;
            const float span = height ? r.anchorMax.y - r.anchorMin.y : r.anchorMax.x - r.anchorMin.x;
            const float along = height ? parentScale.y : parentScale.x;
            const float parentAlong = height ? parentSize.y : parentSize.x;
            // The size below comes out as parent * span + sizeDelta * scale, so a stretched
            // element solves that for sizeDelta. With a parent of 200 pixels at scale 2, a span of
            // 0.5 and a fitted size of 80, sizeDelta is 80 - 200 * 0.5 / 2 = 30, and the size 100
            // + 30 * 2 = 160 pixels, which is 80 units.
            if (span == 0)
                (height ? r.sizeDelta.y : r.sizeDelta.x) = fitted;
            else if (along != 0)
                (height ? r.sizeDelta.y : r.sizeDelta.x) = fitted - parentAlong * span / along;
        }
        const Vec2 local = o.transform().localScale;
        const Vec2 anchorMin = parentRect.min + parentSize.Scaled(r.anchorMin);
        const Vec2 anchorBox = parentSize.Scaled(r.anchorMax - r.anchorMin);
        // A layout group overwrites anchoredPosition but leaves the transform's localPosition
        // alone, so a shift made there survives inside a group.
        const Vec2 offset = r.anchoredPosition + o.transform().localPosition;
        // The local scale goes into the size but not into this point, so an element grows around
        // its pivot. In a parent 0..400 at scale 1, with anchors and pivot at 0.5, an offset of
        // 20, a sizeDelta of 100 and a local scale of 2, the pivot is at 220 and the rect spans
        // 120..320.
        const Vec2 pivotAt = anchorMin + anchorBox.Scaled(r.pivot) + offset.Scaled(parentScale);
        const Vec2 size = (anchorBox + r.sizeDelta.Scaled(parentScale)).Scaled(local);
        scale = parentScale.Scaled(local);
        rect = Normalized(pivotAt - size.Scaled(r.pivot), size);
        // A view stays on the stack while everything below it is laid out, so its content is
        // recognised however deep it sits. This must come before the rect is stored and the
        // children are walked, or they would miss the scroll shift.
        for (const Scrolling& s : scrollStack_) {
            ScrollView& view = *s.view;
            if (view.content.get() != &r) continue;
            const Vec2 overflow = rect.size() - s.rect.size();
            // Offsets are kept in the view's own units, not pixels: content 900 pixels high in a
            // view of 300 at scale 2 can scroll by 300. Content smaller than the view cannot
            // scroll at all.
            view.maxOffset_ = {view.horizontal && s.scale.x > 0 ? std::max(0.0f, overflow.x / s.scale.x) : 0,
                               view.vertical && s.scale.y > 0 ? std::max(0.0f, overflow.y / s.scale.y) : 0};
            // A requested position waits until here because the range is unknown before the
            // content has its size. Vertically 1 is the top and 0 the bottom, hence the 1 - x: a
            // request of 1 gives offset 0. A negative value means that nothing is pending.
            if (view.pendingVertical_ >= 0) view.offset_.y = (1 - view.pendingVertical_) * view.maxOffset_.y;
            if (view.pendingHorizontal_ >= 0) view.offset_.x = view.pendingHorizontal_ * view.maxOffset_.x;
            view.pendingVertical_ = view.pendingHorizontal_ = -1;
            // Repeated at each layout, since content that has shrunk may leave the old offset out
            // of range.
            view.offset_ = {std::clamp(view.offset_.x, 0.0f, view.maxOffset_.x),
                            std::clamp(view.offset_.y, 0.0f, view.maxOffset_.y)};
            // The content's top-left edge follows the view's, moved by the offset.
            Vec2 shift{0, 0};
            // With y up, a larger offset raises the content and brings its lower part into view.
            // An axis that does not scroll keeps the place its anchors gave it.
            if (view.vertical) shift.y = s.rect.max.y + view.offset_.y * s.scale.y - rect.max.y;
            if (view.horizontal) shift.x = s.rect.min.x - view.offset_.x * s.scale.x - rect.min.x;
            rect.min += shift;
            rect.max += shift;
        }
        r.rect_ = rect;
        r.scale_ = scale;
    }
    // A forced rect skips the branch above, so it is stored here for those who ask the UiRect.
    if (p.rect && forced) {
        p.rect->rect_ = rect;
        p.rect->scale_ = scale;
    }
    items_.push_back({Ref<Object>(&o), rect, scale, own.clip, own.hasClip, own.blocksRaycasts});
    // Runs once this element's rect is stored and before its children are visited, so the hook can
    // read the new size and its changes to the children count in this same pass.
    if (p.selectable) p.selectable->OnLayout();

    Walk inner = own;
    if (p.mask || p.scroll) {
        // The narrower clip goes to the children alone; the element itself was recorded with the
        // clip from above. Nested clips intersect, so an inner mask cannot show what an outer one
        // hides.
        inner.clip = own.hasClip ? own.clip.Intersect(rect) : rect;
        inner.hasClip = true;
    }
    if (p.scroll) scrollStack_.push_back({p.scroll, rect, scale});
    LayoutChildren(o, rect, scale, inner, p.layout);
    if (p.scroll) scrollStack_.pop_back();
}

void UiSystem::LayoutChildren(Object& parent, const ScreenRect& rect, Vec2 scale, const Walk& walk,
                              const LayoutGroup* layout) {
    // A zero scale cannot be divided out to get layout units, so the children then keep the
    // anchors and sizes they had.
    if (layout && scale.x != 0 && scale.y != 0) {
        Scratch scratch(*this);
        std::vector<LayoutGroup::Slot>& slots = *scratch.slots;
        std::vector<ScreenRect>& cells = *scratch.cells;
        CollectSlots(parent, slots);
        const Padding& pad = layout->padding;
        const Vec2 own{rect.size().x / scale.x, rect.size().y / scale.y};
        const Vec2 inner{own.x - pad.left - pad.right, own.y - pad.top - pad.bottom};
        layout->Arrange(slots, inner, cells);
        // Ends with the shorter list; slots without a cell are left as they were.
        for (std::size_t i = 0; i < slots.size() && i < cells.size(); ++i) {
            UiRect& child = *slots[i].rect;
            const Vec2 at{pad.left + cells[i].min.x, pad.top + cells[i].min.y};  // from the top-left, y down
            const Vec2 size = cells[i].size();
            // Pins the child to the parent's top-left corner and turns the cell, with y down, into
            // an offset with y up to the child's pivot. Without padding, a cell at (10, 20) of 100
            // by 40 and a centred pivot give (60, -40): the cell spans 20..60 downwards and its
            // middle is at 40.
            child.anchorMin = child.anchorMax = {0, 1};
            child.sizeDelta = size;
            child.anchoredPosition = {at.x + size.x * child.pivot.x, -(at.y + size.y) + size.y * child.pivot.y};
        }
    }
    // Hooks that run during layout may change the tree: the list is read afresh at every step.
    for (std::size_t i = 0; i < parent.transform().children().size(); ++i) {
        Object* child = parent.transform().children()[i];
        if (child->activeSelf() && !child->destroyRequested()) LayoutObject(*child, rect, scale, walk, nullptr);
    }
}

// ---- presses ----

Object* UiSystem::Raycast(Vec2 screen) const {
    // From the last painted to the first, so what shows on top is hit first. Each object is
    // checked again because it may have gone or been switched off since the layout.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        Object* o = it->object.get();
        if (!o || !it->blocksRaycasts || !o->activeInHierarchy() || o->destroyRequested()) continue;
        if (it->hasClip && !it->clip.Contains(screen)) continue;
        if (!it->rect.Contains(screen)) continue;
        // An element that takes no presses lets them through to what lies beneath it.
        if (TakesPresses(*o)) return o;
    }
    return nullptr;
}

void UiSystem::ProcessInput(const std::vector<InputEvent>& events, const InputState& state) {
    // Both flags speak for this batch of events alone.
    pressTaken_ = false;
    keyTaken_ = false;
    // Key focus is dropped when its element can no longer be pressed, for instance because a panel
    // now covers it.
    if (Selectable* s = keyFocus_.get(); s && !Pressable(*s)) keyFocus_ = nullptr;
    for (const InputEvent& e : events) {
        switch (e.kind) {
            case InputEvent::Kind::PointerDown: {
                keyFocus_ = nullptr;  // a finger or a mouse took over
                Object* hit = Hit(e.position);
                // One press on the UI marks the whole batch, even if a later press in it hits
                // nothing.
                pressTaken_ = pressTaken_ || hit;
                PointerDown(e.position, hit);
                break;
            }
            case InputEvent::Kind::PointerMove:
                if (tracking_) PointerMove(e.position);
                break;
            case InputEvent::Kind::PointerUp:
                // The pointer may have moved since its last event: a drag ends where it is let go.
                if (tracking_ && e.position != lastPosition_) PointerMove(e.position);
                PointerUp(e.position);
                break;
            case InputEvent::Kind::Key: PressKey(e.key); break;
            case InputEvent::Kind::Text:
                if (InputField* field = focused_.get(); field && field->isActiveAndEnabled()) {
                    field->Type(e.text);
                    stale_ = true;
                }
                break;
        }
    }
    // A field switched off while being edited gives up text input without an end-edit event.
    if (InputField* field = focused_.get(); field && !field->isActiveAndEnabled()) Unfocus(field, false);
    // Where the pointer rests, by what shows: no layout of its own.
    pointerOverUi_ = pressTaken_ || Raycast(state.pointerPosition) != nullptr;
}

Object* UiSystem::Hit(Vec2 screen) {
    // Presses hit what the last frame showed; the layout is made afresh only when it cannot be
    // what shows (none yet, a new scene, a new screen size, a handler that ran since).
    const float width = static_cast<float>(app_.backend().ScreenWidth());
    const float height = static_cast<float>(app_.backend().ScreenHeight());
    if (stale_ || width != screenWidth_ || height != screenHeight_) Layout();
    return Raycast(screen);
}

// Without an active field, keys move the key focus or press the focused element. While a field is
// being edited, keys go to it and count as taken, including those the second switch ignores.
void UiSystem::PressKey(skewer::Key key) {
    InputField* field = focused_.get();
    if (!field || !field->isActiveAndEnabled()) {
        switch (key) {
            case Key::Tab:
            case Key::Down:
            case Key::Right: MoveKeyFocus(1); break;
            case Key::Up:
            case Key::Left: MoveKeyFocus(-1); break;
            case Key::Enter:
                if (Selectable* s = keyFocus_.get(); s && Pressable(*s)) {
                    // Both flags are set before the click, and nothing reads s after it, since the
                    // handler may have destroyed the element.
                    keyTaken_ = true;
                    stale_ = true;
                    if (auto* f = dynamic_cast<InputField*>(s))
                        Focus(f);
                    else
                        s->OnPointerClick();  // may destroy anything
                }
                break;
            default: break;
        }
        return;
    }
    keyTaken_ = true;
    switch (key) {
        case Key::Backspace: field->Backspace(); break;
        case Key::Enter: {
            // Unfocus runs the end-edit handlers, which may destroy the field. The Ref tells
            // whether it is still there for onSubmit, which therefore comes second.
            Ref<InputField> submitted(field);
            Unfocus(field, true);
            if (InputField* f = submitted.get()) f->onSubmit.Invoke(f->text());
            break;
        }
        case Key::Tab: FocusNextField(field); break;
        case Key::Paste: field->Type(app_.backend().GetClipboard()); break;
        case Key::SelectAll: field->allSelected_ = !field->text().empty(); break;
        // Returns early because nothing changed that would call for a new layout; the key still
        // counts as taken.
        case Key::Back: return;
        case Key::Space:
        case Key::Up:
        case Key::Down:
        case Key::Left:
        case Key::Right: break;
    }
    stale_ = true;
}

bool UiSystem::Pressable(Selectable& s) const {
    if (!s.isActiveAndEnabled() || !s.IsInteractable() || s.object().destroyRequested()) return false;
    const UiRect* rect = s.object().GetComponent<UiRect>();
    if (!rect || rect->rect().Empty()) return false;
    // Reachable: a press at its centre comes to it, not to what lies over it (a modal panel).
    Object* hit = Raycast(rect->rect().center());
    // The element's own label or icon may lie at the centre: the search climbs from what was hit
    // to the nearest Selectable.
    return hit && PressHandlerOf(*hit) == &s;
}

void UiSystem::MoveKeyFocus(int step) {
    // Pressable relies on the recorded items and rects, so these have to be fresh before the order
    // is gathered.
    if (stale_) Layout();
    std::vector<Selectable*> order;
    for (const Item& item : items_) {
        Object* o = item.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        Selectable* s = Enabled(o->GetComponent<Selectable>());
        if (s && Pressable(*s)) order.push_back(s);
    }
    keyTaken_ = true;
    if (order.empty()) {
        keyFocus_ = nullptr;
        return;
    }
    const auto at = std::find(order.begin(), order.end(), keyFocus_.get());
    const int n = static_cast<int>(order.size());
    // With no focus yet, or one that is no longer in the list, a step forward starts at the first
    // element and a step back at the last.
    int index = step > 0 ? 0 : n - 1;
    // Adding n keeps the index from going negative, as % can: from index 0 of 5, a step of -1
    // gives (-1 + 5) % 5 = 4.
    if (at != order.end()) index = ((static_cast<int>(at - order.begin()) + step) % n + n) % n;
    keyFocus_ = order[static_cast<std::size_t>(index)];
}

void UiSystem::AppendKeyFocus(DrawList& out) const {
    const Selectable* s = keyFocus_.get();
    if (!s || !s->object().activeInHierarchy()) return;
    const UiRect* rect = s->object().GetComponent<UiRect>();
    if (!rect || rect->rect().Empty()) return;
    // A frame just outside the element, over everything, in the game's highlight colour.
    const ScreenRect r = rect->rect();
    // Six units at the element's scale but at least 3 pixels: a scale of 0.4 would give 2.4, so 3
    // is used.
    const float w = std::max(3.0f, 6 * rect->scale().y);
    const float h = screenHeight_;
    // The top and bottom bars take in the corners and the side bars fit between them, so the bars
    // do not overlap.
    const ScreenRect sides[] = {{{r.min.x - w, r.max.y}, {r.max.x + w, r.max.y + w}},
                                {{r.min.x - w, r.min.y - w}, {r.max.x + w, r.min.y}},
                                {{r.min.x - w, r.min.y}, {r.min.x, r.max.y}},
                                {{r.max.x, r.min.y}, {r.max.x + w, r.max.y}}};
    for (const ScreenRect& side : sides) {
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Rect;
        // Draw commands count y from the top: on a screen 1080 high, a centre at y 1000 becomes
        // 80.
        cmd.center = {side.center().x, h - side.center().y};
        cmd.size = side.size();
        cmd.color = Color{1.0f, 0.79f, 0.24f, 1};
        out.push_back(std::move(cmd));
    }
}

void UiSystem::FocusNextField(InputField* from) {
    // The next field in painting order (top to bottom as built), round to the first.
    InputField* first = nullptr;
    bool passed = false;
    for (const Item& item : items_) {
        Object* o = item.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        InputField* f = Enabled(o->GetComponent<InputField>());
        if (!f || !f->IsInteractable()) continue;
        if (passed) {
            Focus(f);
            return;
        }
        // Set after the test above, so the starting field is not picked as its own successor.
        if (f == from) passed = true;
        if (!first) first = f;
    }
    // Reached when the starting field was the last one or is not in the list. If it is the only
    // field, it keeps the focus.
    if (first && first != from) Focus(first);
}

void UiSystem::PointerDown(Vec2 position, Object* hit) {
    // Lets go of an element still held from an earlier press that saw no release.
    if (Selectable* old = pressed_.get()) old->pressed_ = false;
    tracking_ = true;
    dragging_ = false;
    downPosition_ = lastPosition_ = position;
    Selectable* press = hit ? PressHandlerOf(*hit) : nullptr;
    pressed_ = press;
    // Both the pressed element and the scroll view around it are remembered; PointerMove settles
    // which of them the gesture belongs to.
    dragScroll_ = hit ? NearestAbove<ScrollView>(*hit) : nullptr;
    if (press) press->pressed_ = true;
    // A press anywhere but on the field being edited ends its editing.
    if (InputField* field = focused_.get(); field && field != press) Unfocus(field, true);
    // Read from the ref again instead of using press, because the end-edit handlers just run may
    // have destroyed that element.
    if (Selectable* s = pressed_.get()) {
        s->OnPointerDown(position);
        stale_ = true;
    }
}

void UiSystem::PointerMove(Vec2 position) {
    Vec2 delta = position - lastPosition_;
    lastPosition_ = position;
    Selectable* press = pressed_.get();
    // An element that keeps its drag gets the moves itself, and a scroll view around it stays
    // still.
    if (press && press->keepsDrag()) {
        press->OnPointerDrag(position);
        stale_ = true;
        return;
    }
    ScrollView* view = dragScroll_.get();
    if (!view) return;
    if (!dragging_) {
        if (Distance(position, downPosition_) < DRAG_THRESHOLD) return;
        // The press became a drag: it clicks nothing, and the content follows from the start.
        dragging_ = true;
        if (press) press->pressed_ = false;
        pressed_ = nullptr;
        // Moves below the threshold were held back, so the first drag covers the whole way from
        // the press: three moves of 4 pixels in one direction give nothing, nothing, then 12.
        // Later moves pass on their own step.
        delta = position - downPosition_;
    }
    const UiRect* rect = view->object().GetComponent<UiRect>();
    view->DragBy(delta, rect ? rect->scale() : Vec2{1, 1});
}

void UiSystem::PointerUp(Vec2 position) {
    // A release without a press before it does nothing.
    if (!tracking_) return;
    tracking_ = false;
    dragging_ = false;
    dragScroll_ = nullptr;
    Selectable* press = pressed_.get();
    // Cleared before the click, so that its handler finds no press in progress.
    pressed_ = nullptr;
    if (!press) return;
    press->pressed_ = false;
    Object* over = Raycast(position);
    // A click needs the release to reach the same handler as the press, so sliding off a button
    // before letting go cancels it.
    if (over && PressHandlerOf(*over) == press) {
        stale_ = true;
        press->OnPointerClick();  // may destroy anything
    }
}

void UiSystem::Focus(InputField* field) {
    if (!field || focused_.get() == field) return;
    // The old field ends its editing first, so that its StopTextInput comes before the
    // StartTextInput for the new one.
    if (InputField* old = focused_.get()) Unfocus(old, true);
    focused_ = field;
    app_.backend().StartTextInput();
}

void UiSystem::Unfocus(InputField* field, bool endEdit) {
    if (!field || focused_.get() != field) return;
    // Cleared before the event is sent: a handler that looks finds no focused field, and a second
    // Unfocus for this one returns at once.
    focused_ = nullptr;
    field->allSelected_ = false;
    app_.backend().StopTextInput();
    stale_ = true;
    if (endEdit) {
        // A copy, since a handler may change the field or destroy it while the text is still being
        // passed on.
        const std::string text = field->text();
        field->onEndEdit.Invoke(text);
    }
}

// ---- painting ----

void UiSystem::AppendDrawCommands(DrawList& out) {
    // Goes in recorded order, so later elements cover earlier ones. Objects are checked again
    // because handlers may have run since the layout.
    for (const Item& item : items_) {
        Object* o = item.object.get();
        if (!o || !o->activeInHierarchy()) continue;
        if (item.hasClip && item.clip.Empty()) continue;
        const float opacity = o->worldOpacity();
        if (opacity <= 0) continue;
        const Parts p = PartsOf(*o);
        // Image, then text, then the caret: an element paints its background under its words.
        if (const UiImage* image = Enabled(o->GetComponent<UiImage>()); image && !(p.mask && !p.mask->showMaskGraphic))
            AppendImage(item, image, p.selectable, opacity, out);
        if (const Text* text = Enabled(o->GetComponent<Text>())) {
            Color tint = p.selectable ? p.selectable->TintFor(text) : Color::White();
            // Opacity goes into the tint because AppendText applies its alpha to the outline and
            // the shadow as well as to the letters.
            tint.a *= opacity;
            AppendText(item, *text, tint, out);
        }
        if (const InputField* field = Enabled(o->GetComponent<InputField>()); field && field->isFocused())
            AppendCaret(item, *field, out);
    }
    AppendKeyFocus(out);
}

void UiSystem::AppendImage(const Item& item, const UiImage* image, const Selectable* selectable, float opacity,
                           DrawList& out) const {
    const float h = screenHeight_;
    Color color = image->color;
    if (selectable) color = Multiply(color, selectable->TintFor(image));
    color.a *= opacity;
    const ScreenRect& r = item.rect;
    if (color.a <= 0 || r.Empty()) return;
    if (item.hasClip && r.Intersect(item.clip).Empty()) return;
    DrawCommand cmd;
    cmd.kind = image->sprite ? DrawCommand::Kind::Image : DrawCommand::Kind::Rect;
    cmd.sprite = image->sprite;
    Vec2 size = r.size();
    if (image->preserveAspect && image->sprite && image->sprite->image && image->sprite->image->height > 0 &&
        size.y > 0) {
        // Shrinks one side so that the sprite fits inside the rect, around the same centre: a 200
        // by 100 sprite in a 300 by 300 rect is drawn at 300 by 150.
        const float aspect = static_cast<float>(image->sprite->image->width) /
                             static_cast<float>(image->sprite->image->height);
        if (size.x / size.y > aspect)
            size.x = size.y * aspect;
        else
            size.y = size.x / aspect;
    }
    cmd.center = {r.center().x, h - r.center().y};
    cmd.size = size;
    cmd.color = color;
    if (const Object* o = item.object.get()) cmd.angle = UiAngle(*o);
    cmd.fill = image->fillMode;
    cmd.fillAmount = Clamp01(image->fillAmount);
    cmd.fillClockwise = image->fillClockwise;
    if (image->sprite && image->sprite->border.any() && image->fillMode == FillMode::None) {
        cmd.slice = image->sprite->border;
        // Corners never overlap: a small element shrinks them together.
        const SpriteBorder& b = cmd.slice;
        float k = std::max(image->sliceScale, 0.0f) * item.scale.y;
        // Two borders of 20 in an image 30 wide lower k from 1 to 30 / 40 = 0.75, so each corner
        // takes 15. One factor serves both axes, which keeps the corners in proportion.
        if (b.left + b.right > 0) k = std::min(k, size.x / (b.left + b.right));
        if (b.top + b.bottom > 0) k = std::min(k, size.y / (b.top + b.bottom));
        cmd.sliceScale = k;
    }
    if (item.hasClip) {
        // Flipping y also swaps the ends: on a screen 1000 high, a clip from 200 to 700 becomes
        // 300 to 800.
        cmd.clipMin = {item.clip.min.x, h - item.clip.max.y};
        cmd.clipMax = {item.clip.max.x, h - item.clip.min.y};
    }
    out.push_back(std::move(cmd));
}

void UiSystem::AppendText(const Item& item, const Text& text, Color tint, DrawList& out) const {
    if (text.text.empty()) return;
    const Color color = Multiply(text.color, tint);
    if (color.a <= 0) return;
    const ScreenRect& r = item.rect;
    const int px = TextPixels(text.fontSize, item.scale.y);
    if (px < 1) return;
    const Text::Lines& lines = text.LinesFor(px, r.size().x);
    const float lineHeight = Fonts::LineHeight(px, text.bold, text.face);
    const float block = lineHeight * static_cast<float>(lines.text.size());
    // The top of the first line. In a rect 100 high, a block of 40 set to Middle starts 30 below
    // the upper edge; a block of 140 starts 20 above it and overflows equally at both ends.
    const float top = r.max.y - (r.size().y - block) * VerticalFraction(text.verticalAlignment);
    const float h = screenHeight_;
    for (std::size_t i = 0; i < lines.text.size(); ++i) {
        // An empty line draws nothing but keeps its row, since each line's height on screen
        // follows from its index.
        if (lines.text[i].empty()) continue;
        const float centerY = top - lineHeight * (static_cast<float>(i) + 0.5f);
        // A line wider than the element overflows from its aligned edge: the box grows to fit it, so
        // that the renderer never breaks it.
        float boxWidth = r.size().x, boxCenter = r.center().x;
        if (lines.widths[i] + 1 > boxWidth) {
            const float grown = lines.widths[i] + 2;
            // Centred text needs no case of its own: it keeps the rect's centre and overflows
            // equally on both sides.
            if (text.alignment == TextAlign::Left) boxCenter = r.min.x + grown / 2;
            if (text.alignment == TextAlign::Right) boxCenter = r.max.x - grown / 2;
            boxWidth = grown;
        }
        const ScreenRect line{{boxCenter - boxWidth / 2, centerY - lineHeight / 2}, {boxCenter + boxWidth / 2, centerY + lineHeight / 2}};
        if (item.hasClip && line.Intersect(item.clip).Empty()) continue;
        DrawCommand cmd;
        cmd.kind = DrawCommand::Kind::Text;
        cmd.text = lines.text[i];
        cmd.fontSize = px;
        cmd.align = text.alignment;
        cmd.bold = text.bold;
        cmd.face = text.face;
        cmd.color = color;
        if (text.outline > 0 && text.outlineColor.a > 0) {
            // At least one pixel, so an outline does not vanish at small scales: 2 at scale 0.2
            // rounds to 0 and is drawn as 1.
            cmd.outline = std::max(1.0f, std::round(text.outline * item.scale.y));
            cmd.outlineColor = text.outlineColor;
            cmd.outlineColor.a *= tint.a;
        }
        if (text.shadowColor.a > 0) {
            cmd.shadowOffset = text.shadowOffset * item.scale.y;
            cmd.shadowColor = text.shadowColor;
            cmd.shadowColor.a *= tint.a;
        }
        cmd.center = {boxCenter, h - centerY};
        cmd.size = {boxWidth, lineHeight};
        if (item.hasClip) {
            cmd.clipMin = {item.clip.min.x, h - item.clip.max.y};
            cmd.clipMax = {item.clip.max.x, h - item.clip.min.y};
        }
        if (!text.fixedDigits) {
            out.push_back(std::move(cmd));
            continue;
        }
        // One command per character, centred in its cell, the cells side by side from the aligned edge.
        const std::string& chars = lines.text[i];
        float x = text.alignment == TextAlign::Left    ? boxCenter - boxWidth / 2
                  : text.alignment == TextAlign::Right ? boxCenter + boxWidth / 2 - lines.widths[i]
                                                       : boxCenter - lines.widths[i] / 2;
        for (std::size_t at = 0; at < chars.size();) {
            // UTF-8 continuation bytes have 10 as their top bits, so skipping them keeps a
            // character whole: for one of three bytes, next ends at at + 3.
            std::size_t next = at + 1;
            while (next < chars.size() && (static_cast<unsigned char>(chars[next]) & 0xC0) == 0x80) ++next;
            const float cell = text.CellWidth(chars, at, next - at, px);
            // The copy keeps the line's colours, outline, clip and height; the text, alignment,
            // horizontal place and width are set per character.
            DrawCommand glyph = cmd;
            glyph.text = chars.substr(at, next - at);
            glyph.align = TextAlign::Center;
            glyph.center.x = x + cell / 2;
            glyph.size.x = cell + 2;  // a glyph as wide as its cell is never broken by the renderer
            out.push_back(std::move(glyph));
            x += cell;
            at = next;
        }
    }
}

void UiSystem::AppendCaret(const Item& item, const InputField& field, DrawList& out) const {
    // A selection shows steadily; the caret blinks twice a second on the real-time clock.
    if (!field.allSelected() && std::fmod(Time::unscaledTime(), 1.0f) >= 0.5f) return;
    // The caret is placed by the field's text component, with that component's rect and scale
    // where it has them.
    const Text* text = field.textComponent.get();
    if (!text || !text->isActiveAndEnabled()) return;
    const UiRect* rect = text->object().GetComponent<UiRect>();
    const ScreenRect r = rect ? rect->rect() : item.rect;
    const Vec2 scale = rect ? rect->scale() : item.scale;
    const int px = TextPixels(text->fontSize, scale.y);
    if (px < 1 || r.Empty()) return;
    const Text::Lines& lines = text->LinesFor(px, r.size().x);
    // At least one row, so that a text without lines still gives the caret a place, at width 0.
    const std::size_t count = std::max<std::size_t>(lines.text.size(), 1);
    const float lineHeight = Fonts::LineHeight(px, text->bold, text->face);
    const float width = lines.widths.empty() ? 0 : lines.widths.back();
    // The same sum as in AppendText; the two must change together, or the caret leaves its line.
    const float top = r.max.y - (r.size().y - lineHeight * static_cast<float>(count)) * VerticalFraction(text->verticalAlignment);
    float x = r.min.x + width;
    if (text->alignment == TextAlign::Center) x = r.center().x + width / 2;
    if (text->alignment == TextAlign::Right) x = r.max.x;
    // The middle of the last row: with three lines, 2.5 line heights below the top.
    const float centerY = top - lineHeight * (static_cast<float>(count) - 0.5f);
    DrawCommand cmd;
    cmd.kind = DrawCommand::Kind::Rect;
    cmd.center = {x + 1, screenHeight_ - centerY};
    cmd.size = {std::max(2.0f, 3 * scale.x), lineHeight * 0.8f};
    cmd.color = text->color;
    cmd.color.a *= text->object().worldOpacity();
    if (field.allSelected()) {
        // The selected text under a translucent band, ending where the caret would stand.
        cmd.center = {x - width / 2, screenHeight_ - centerY};
        cmd.size = {std::max(width, 2.0f), lineHeight};
        cmd.color = Color{0.35f, 0.6f, 1.0f, 0.45f * text->object().worldOpacity()};
    }
    // The caret and the selection stay inside the clip of the text they mark.
    ScreenRect clip = item.clip;
    bool hasClip = item.hasClip;
    // The field's item does not carry a clip set by a mask further down, between the field and its
    // text, so a mask on the text's parent is added here.
    if (const Object* area = text->object().transform().parent(); area && area != &field.object() && Enabled(area->GetComponent<Mask>()))
        if (const UiRect* areaRect = area->GetComponent<UiRect>()) {
            clip = hasClip ? clip.Intersect(areaRect->rect()) : areaRect->rect();
            hasClip = true;
        }
    if (hasClip) {
        if (clip.Empty()) return;
        cmd.clipMin = {clip.min.x, screenHeight_ - clip.max.y};
        cmd.clipMax = {clip.max.x, screenHeight_ - clip.min.y};
    }
    out.push_back(std::move(cmd));
}

} // namespace skewer
